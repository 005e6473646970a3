// What a user's hands or a damaged file can give the window, and the window keeps working: a
// named pipe or a device named as a circuit is refused at once with its name, a drawn circuit
// whose saved window place is garbage opens in sight, the pause keys resume the run they paused,
// and the frame's Windows menu still switches windows in probe mode.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "journey.h"

namespace kq5::journey {
namespace {
namespace untrusted_input_journey {

const std::filesystem::path kExamples = std::filesystem::path(KQ5_SOURCE_DIR) / "examples";
constexpr std::uint32_t kActiveCaption = 0x000080;
// Where a message box stands: the middle of the screen, below every document window's caption.
constexpr int kBoxLeft = 300, kBoxTop = 300, kBoxRight = 960, kBoxBottom = 700;
// Below the tool bars, where the documents begin (the frame maximised, as it starts).
constexpr int kDocumentsTop = 84;

bool BoxShown(const Shot& shot) { return shot.Count(kBoxLeft, kBoxTop, kBoxRight, kBoxBottom, kActiveCaption) > 1000; }

std::string Example(const std::string& name)
{
    std::ifstream in(kExamples / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The text with its first `from` replaced; empty when it has none.
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    if (at == std::string::npos) return {};
    return text.replace(at, from.size(), to);
}

// A named pipe given as a circuit on the command line held the frame half drawn in open() for
// ever, deaf to a termination signal; a link to /dev/zero opened by File > Open read gigabytes
// until the memory ran out. Each is refused at once with a message naming it, and the program
// goes on.
TEST(UntrustedInputJourney, APipeOrADeviceNamedAsACircuitIsRefusedAtOnce)
{
    Journey journey("not_a_circuit_file");
    ASSERT_EQ(::mkfifo((journey.Root() / "pipe.cir").c_str(), 0644), 0);
    std::filesystem::create_symlink("/dev/zero", journey.Root() / "zero.cir");
    ASSERT_TRUE(journey.Start({"pipe.cir"})) << journey.Output();
    journey.Settle(10);
    EXPECT_TRUE(BoxShown(journey.Capture("not_a_circuit_pipe"))) << "no message for the named pipe";
    journey.Press("Return");
    EXPECT_FALSE(BoxShown(journey.Capture()));

    journey.Open("zero.cir");
    journey.Settle(10);
    EXPECT_TRUE(BoxShown(journey.Capture("not_a_circuit_device"))) << "no message for the device";
    journey.Press("Return");
    // The program still answers, and ends when it is told to.
    ASSERT_TRUE(journey.Running());
    journey.Signal(SIGTERM);
    EXPECT_TRUE(journey.WaitForExit(10)) << "the program did not end on SIGTERM";
}

// A stimulus file that is a named pipe held the frame in open() at the start of the run, deaf to
// a termination signal. It is refused at once with a message, and the program ends when told to.
TEST(UntrustedInputJourney, AStimulusFileThatIsAPipeIsRefusedAtOnce)
{
    Journey journey("stimulus_pipe");
    const std::filesystem::path pipe = journey.Root() / "pipe.stm";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    std::ofstream(journey.Root() / "stim.ckt") << "* stimulus from a pipe\n"
                                                  "U1 FSTIM(1) $G_DPWR $G_DGND A IO_STM FILE=pipe.stm\nR1 A 0 1K\n"
                                                  ".MODEL IO_STM UIO (DRVH=50 DRVL=50)\n.TRAN 1N 1U\n.END\n";
    ASSERT_TRUE(journey.Start({"stim.ckt"})) << journey.Output();
    journey.Key("alt+1");
    journey.Settle(10);
    const bool shown = BoxShown(journey.Capture("stimulus_pipe"));
    journey.Signal(SIGTERM);
    const bool ended = journey.WaitForExit(15);
    std::filesystem::remove(pipe);
    EXPECT_TRUE(shown) << "no message for the named pipe";
    EXPECT_TRUE(ended) << "the program did not end on SIGTERM";
}

// A drawn circuit whose saved window place holds the extremes of its numbers opened its window
// out of sight (the place overflowed when it was fitted into the frame). It opens in sight.
TEST(UntrustedInputJourney, AGarbledWindowPlaceOpensTheCircuitInSight)
{
    Journey journey("garbled_place");
    const std::string circuit =
        Replaced(Example("rc_step.cir"), "Circuit=0,1, -1,-1, -1,-1, 0,0,948,654",
                 "Circuit=0,1, -1,-1, -1,-1, -2147483648,-2147483648,2147483647,2147483647");
    ASSERT_FALSE(circuit.empty());
    std::ofstream(journey.Root() / "garbled.cir", std::ios::binary) << circuit;
    ASSERT_TRUE(journey.Start()) << journey.Output();
    journey.Open("garbled.cir");
    const Shot shot = journey.Capture("garbled_place_opened");
    const ColourRun caption = FindLongRun(shot, kDocumentsTop, kActiveCaption);
    EXPECT_GT(caption.length, 400) << "the circuit's window is not to be seen";
    EXPECT_GE(caption.x, 0);
    EXPECT_FALSE(BoxShown(shot));
    EXPECT_TRUE(journey.Running());
}

// The plot area of the analysis window beside the circuit (the frame maximised).
constexpr int kPlotLeft = 0, kPlotTop = kDocumentsTop, kPlotRight = 1280, kPlotBottom = 930;

// Whether the run's picture moves within the time: two captures that far apart differ.
bool Moving(Journey& journey, double seconds)
{
    const Shot before = journey.Capture();
    usleep(static_cast<useconds_t>(seconds * 1e6));
    return !journey.Capture().SameAs(before, kPlotLeft, kPlotTop, kPlotRight, kPlotBottom);
}

// P paused a run and nothing but Esc got it going again: P again, Shift+P and the Pause key all
// left it held. Each pause key now resumes a run that any of them paused.
TEST(UntrustedInputJourney, ThePauseKeysResumeTheRunTheyPaused)
{
    Journey journey("pause_keys");
    // rc_step.cir over 20 s in 1 us steps: minutes of work, its curve growing all the while.
    std::string circuit = Replaced(Example("rc_step.cir"), "TRange=5m", "TRange=20");
    circuit = Replaced(circuit, "TStep=0", "TStep=1u");
    ASSERT_FALSE(circuit.empty());
    std::ofstream(journey.Root() / "long.cir", std::ios::binary) << circuit;
    ASSERT_TRUE(journey.Start()) << journey.Output();
    journey.Open("long.cir");
    // The limits dialog closed, so that the keys go to the analysis window.
    journey.Press("alt+1");
    journey.Press("Escape");
    journey.Key("F2");
    ASSERT_TRUE(journey.WaitUntil([&] { return Moving(journey, 0.5); }, 30)) << "the run did not start";
    struct Step {
        const char* pause;
        const char* resume;
    };
    for (const Step step : {Step{"p", "p"}, Step{"shift+p", "Pause"}, Step{"Pause", "shift+p"}}) {
        journey.Key(step.pause);
        usleep(1000000);
        EXPECT_FALSE(Moving(journey, 1.5)) << "'" << step.pause << "' did not pause the run";
        journey.Capture(std::string("pause_keys_held_") + step.pause);
        journey.Key(step.resume);
        EXPECT_TRUE(journey.WaitUntil([&] { return Moving(journey, 0.5); }, 10))
            << "'" << step.resume << "' did not resume the run paused by '" << step.pause << "'";
    }
    journey.Key("Escape");
    journey.Settle(10);
    EXPECT_TRUE(journey.Running());
}

// Places on the program's screen, read from its captures: the Analysis menu and its Probe
// Transient Analysis entry, the Windows menu of probe mode.
constexpr int kAnalysisMenuX = 354, kMenuBarY = 28, kProbeTransientX = 412, kProbeTransientY = 115;
// Probe mode's tiling of three windows: the plot's window on the left, below its caption (the
// part that the Windows menu covers and more).
constexpr int kProbePlotLeft = 4, kProbePlotTop = 108, kProbePlotRight = 412, kProbePlotBottom = 940;
constexpr std::uint32_t kCurveColour = 0x0000FF;

bool SamePlot(const Shot& shot, const Shot& before)
{
    return shot.SameAs(before, kProbePlotLeft, kProbePlotTop, kProbePlotRight, kProbePlotBottom);
}

// In probe mode each entry of the Windows menu's list of windows answered "'10' is not available
// in this build" and switched nothing, while the probe's tiling hides the other circuits. The
// frame's commands work in probe mode as anywhere. The plot under the menu shows afterwards what
// it showed before: empty before the first probe curve (the axes of the run that started probe
// mode used to appear where the menu had been, and over the whole window at its next full
// repaint), and a curve whole. A double click on the empty plot offers Add Plot, as on a plot
// with curves.
TEST(UntrustedInputJourney, TheWindowsMenuSwitchesWindowsInProbeMode)
{
    Journey journey("probe_windows_menu");
    std::filesystem::copy_file(kExamples / "rc_step.cir", journey.Root() / "rc_step.cir");
    std::filesystem::copy_file(kExamples / "rc_filter.ckt", journey.Root() / "rc_filter.ckt");
    ASSERT_TRUE(journey.Start()) << journey.Output();
    journey.Open("rc_filter.ckt");
    journey.Open("rc_step.cir");
    journey.Click(kAnalysisMenuX, kMenuBarY);
    journey.Settle();
    journey.Click(kProbeTransientX, kProbeTransientY);
    journey.Settle(10);
    const Shot probe = journey.Capture("probe_windows_menu_probe");
    journey.Press("alt+w");
    journey.Capture("probe_windows_menu_open");
    // The list's second entry: the netlist, behind the circuit.
    journey.Press("2");
    const Shot chosen = journey.Capture("probe_windows_menu_chosen");
    EXPECT_FALSE(BoxShown(chosen)) << "a message instead of the window";
    EXPECT_FALSE(chosen.SameAs(probe)) << "the chosen window did not come to the front";
    if (BoxShown(chosen)) journey.Press("Return");
    EXPECT_TRUE(SamePlot(chosen, probe)) << "the empty plot shows something where the menu was";

    // A double click on the empty plot, Add Plot from its popup: the curve of V(2). The menu
    // opened over it and closed with Esc leaves it whole.
    journey.DoubleClick((kProbePlotLeft + kProbePlotRight) / 2, (kProbePlotTop + kProbePlotBottom) / 2);
    journey.Settle();
    journey.Capture("probe_windows_menu_popup");
    journey.Key("a");
    journey.Settle();
    journey.Type("V(2)");
    journey.Key("Tab Return");
    ASSERT_TRUE(journey.WaitUntil(
        [&] { return journey.Capture().Count(kProbePlotLeft, kProbePlotTop, kProbePlotRight, kProbePlotBottom, kCurveColour) > 300; }, 30))
        << "no curve from Add Plot on the empty plot";
    journey.Settle();
    const Shot curve = journey.Capture("probe_windows_menu_curve");
    journey.Press("alt+w");
    journey.Press("Escape");
    journey.Press("Escape");
    EXPECT_TRUE(SamePlot(journey.Capture("probe_windows_menu_curve_closed"), curve)) << "the curve is not whole where the menu was";
    EXPECT_TRUE(journey.Running());
}

// The width of a message box in the middle of the screen.
int BoxWidth(const Shot& shot) { return WidestRun(shot, kBoxTop, kBoxBottom, kActiveCaption); }

// Ctrl+S of a netlist on a full disk said "Error in writing file ..." and nothing of why. It says
// the reason now, as a drawn circuit's save does, in a box as wide as that longer text.
TEST(UntrustedInputJourney, ASaveOnAFullDiskSaysWhy)
{
    Journey journey("save_full_disk");
    std::ofstream(journey.Root() / "net.ckt", std::ios::binary) << "* net\nV1 1 0 1\nR1 1 0 1K\n.END\n";
    ASSERT_TRUE(journey.Start()) << journey.Output();
    journey.Open("net.ckt");
    // The file's place is now a device that is always full (the user's own link to it).
    std::filesystem::remove(journey.Root() / "net.ckt");
    std::filesystem::create_symlink("/dev/full", journey.Root() / "net.ckt");
    journey.Type("*");
    journey.Settle();
    journey.Press("ctrl+s");
    const Shot box = journey.Capture("save_full_disk");
    EXPECT_TRUE(BoxShown(box)) << "no message";
    // The old message, the file's name without a reason, made a box under 500 pixels wide.
    EXPECT_GT(BoxWidth(box), 540) << "the message gives no reason";
    journey.Press("Return");
    EXPECT_TRUE(journey.Running());
}

// A netlist too large for the reader said only "File too large", in a box that named no file, and
// a folder opened as a circuit was "File not found". Each box names the file and says what it is:
// wider than the box of a file that is missing under a name of the same length.
TEST(UntrustedInputJourney, AFileTooLargeOrAFolderIsNamedAndSaidToBeSo)
{
    // Each named on the command line, as a user starts the program on a file.
    const auto boxOf = [](const std::string& name, const std::string& png) {
        Journey journey(png);
        std::filesystem::create_directory(journey.Root() / "deck1");
        std::ofstream(journey.Root() / "huge.ckt").close();
        std::filesystem::resize_file(journey.Root() / "huge.ckt", 300u << 20);
        EXPECT_TRUE(journey.Start({name})) << journey.Output();
        journey.Settle(10);
        const Shot box = journey.Capture(png);
        EXPECT_TRUE(BoxShown(box)) << "no message for " << name;
        journey.Press("Return");
        EXPECT_TRUE(journey.Running());
        std::filesystem::remove(journey.Root() / "huge.ckt");
        return BoxWidth(box);
    };
    const int missing = boxOf("decks", "missing_file_box");
    const int folder = boxOf("deck1", "folder_box");
    const int huge = boxOf("huge.ckt", "too_large_box");
    EXPECT_GT(folder, missing + 60) << "the folder is said to be missing";
    // "File too large" alone made a narrow box; the file's whole name is more.
    EXPECT_GT(huge, missing + 60) << "the box names no file";
}

// Another user of the machine, to plant a link: made when missing (the journeys run as root, as
// CI does).
std::string PeerUser()
{
    const std::string user = "kq5peer";
    if (std::system(("id -u " + user + " > /dev/null 2>&1").c_str()) != 0)
        std::system(("useradd --system --no-create-home --shell /usr/sbin/nologin " + user + " > /dev/null 2>&1").c_str());
    return std::system(("id -u " + user + " > /dev/null 2>&1").c_str()) == 0 ? user : std::string();
}

// In a data folder shared by all (sticky, as /tmp), another user's link named kq5.lock to a file
// of the user's choosing: the window's start created that file through it. It is not followed, as
// the settings file kq5.dat is not written through such a link.
TEST(UntrustedInputJourney, AnotherUsersLinkIsNotTheLockOfASharedDataFolder)
{
    ASSERT_EQ(::geteuid(), 0u) << "this journey makes a second user and runs as root, as CI does";
    const std::string peer = PeerUser();
    ASSERT_FALSE(peer.empty()) << "useradd could not make a second user";
    Journey journey("shared_lock");
    const std::filesystem::path victim = journey.Root().parent_path() / "shared_lock_private" / "victim";
    std::filesystem::remove_all(victim.parent_path());
    std::filesystem::create_directory(victim.parent_path());
    ::chmod(victim.parent_path().c_str(), 0700);
    ::chmod(journey.Root().c_str(), 01777);
    const std::string plant = "runuser -u " + peer + " -- ln -s '" + victim.string() + "' '" +
                              (journey.Root() / "kq5.lock").string() + "'";
    ASSERT_EQ(std::system(plant.c_str()), 0) << plant;
    ASSERT_TRUE(journey.Start()) << journey.Output();
    EXPECT_FALSE(std::filesystem::exists(victim)) << "the lock was made through another user's link";
    EXPECT_TRUE(std::filesystem::is_symlink(journey.Root() / "kq5.lock"));
    EXPECT_TRUE(journey.Running());
    std::filesystem::remove_all(victim.parent_path());
}

}  // namespace untrusted_input_journey
}  // namespace
}  // namespace kq5::journey
