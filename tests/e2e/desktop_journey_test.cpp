// The frame's services where they meet the rest of the desktop: a picture copied to the clipboard
// reaches other programs, a printout comes on the paper the program's settings name, and the tool
// bar a user chose comes back at the next start.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "journey.h"
#include "../app/screen_capture_support.h"
#include "../platform/external_tool_support.h"

namespace kq5::journey {
namespace {
namespace desktop_journey {

const std::filesystem::path kExamples = std::filesystem::path(KQ5_SOURCE_DIR) / "examples";

// Edit > Copy to Clipboard and its first entry, "Copy the Visible Portion of Window in BMP Format".
// The inside of the Preferences list, up to its right edge.
constexpr int kPreferencesListRight = 584, kPreferencesListTop = 380, kPreferencesListBottom = 615;
// Windows > Tool Bar...
constexpr int kToolBarItemX = 167, kToolBarItemY = 237;
// A place on the docked main bar with no button, and where it is dragged to float.
constexpr int kBarFreeX = 600, kBarFreeY = 70, kFloatX = 500, kFloatY = 450;
constexpr int kCopyToClipboardX = 90, kCopyToClipboardY = 172, kVisiblePortionX = 330, kVisiblePortionY = 172;
// Its third entry, "Copy the Entire Window in WMF Format".
constexpr int kWmfFormatY = 210;

// What the X clipboard gives another program that asks for the target.
std::string Xclip(Journey& journey, const std::string& target)
{
    const std::filesystem::path file = journey.Root() / "clipboard.out";
    std::string said;
    win::testing::RunCommand("xclip -display " + journey.Display() + " -selection clipboard -t '" + target + "' -o > '" +
                                 file.string() + "'",
                             said);
    return ReadAll(file);
}

// Edit > Copy to Clipboard > Copy the Visible Portion of Window in BMP Format used to leave the X
// clipboard with empty text only: no other program got the picture. It is offered as a PNG now.
TEST(DesktopJourney, AWindowCopiedAsAPictureReachesOtherPrograms)
{
    ASSERT_TRUE(win::testing::ToolInstalled("xclip")) << "xclip is not installed (tools/setup.sh)";
    Journey journey("desktop_clipboard");
    std::filesystem::copy_file(kExamples / "rc_step.cir", journey.Root() / "rc_step.cir");
    ASSERT_TRUE(journey.Start({"rc_step.cir"})) << journey.Output();
    journey.Settle();
    journey.Key("alt+e");
    journey.Settle();
    journey.Click(kCopyToClipboardX, kCopyToClipboardY);
    journey.Settle();
    journey.Capture("desktop_clipboard_menu");
    journey.Click(kVisiblePortionX, kVisiblePortionY);
    journey.Settle();
    std::string targets;
    journey.WaitUntil([&] { return (targets = Xclip(journey, "TARGETS")).find("image/png") != std::string::npos; }, 5);
    EXPECT_NE(targets.find("image/png"), std::string::npos) << "the clipboard offers:\n" << targets;
    const std::string png = Xclip(journey, "image/png");
    ASSERT_GT(png.size(), 24u) << "no picture came";
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // The picture is the window's size: wider than high, as the maximised window is.
    const auto word = [&](std::size_t at) {
        return (static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16) |
               (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
    };
    EXPECT_GT(word(16), 600);
    EXPECT_GT(word(20), 300);
    const std::filesystem::path saved = kq5::testing::ScreensDirectory() / "journey_desktop_clipboard_picture.png";
    std::ofstream(saved, std::ios::binary) << png;
    // The menu that gave the command had closed: where it stood, the picture shows the drawing's
    // white, not the menu's grey.
    cairo_surface_t* picture = cairo_image_surface_create_from_png(saved.string().c_str());
    ASSERT_EQ(cairo_surface_status(picture), CAIRO_STATUS_SUCCESS);
    const unsigned char* data = cairo_image_surface_get_data(picture);
    const int stride = cairo_image_surface_get_stride(picture);
    int grey = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 30; x < 200; ++x)
            grey += (*reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4) & 0xFFFFFF) == 0xC0C0C0 ? 1 : 0;
    cairo_surface_destroy(picture);
    EXPECT_EQ(grey, 0) << "the picture shows the menu";

    // Copy the Entire Window in WMF Format: the metafile for programs that read one, and the same
    // picture drawn as a PNG for those that do not.
    journey.Key("alt+e");
    journey.Settle();
    journey.Click(kCopyToClipboardX, kCopyToClipboardY);
    journey.Settle();
    journey.Click(kVisiblePortionX, kWmfFormatY);
    journey.Settle();
    journey.WaitUntil([&] { return (targets = Xclip(journey, "TARGETS")).find("image/x-wmf") != std::string::npos; }, 5);
    EXPECT_NE(targets.find("image/x-wmf"), std::string::npos) << "the clipboard offers:\n" << targets;
    const std::string wmf = Xclip(journey, "image/x-wmf");
    ASSERT_GT(wmf.size(), 22u);
    EXPECT_EQ(wmf.substr(0, 4), std::string("\xD7\xCD\xC6\x9A", 4)) << "no placeable metafile";
    ASSERT_TRUE(win::testing::ToolInstalled("wmf2svg")) << "wmf2svg is not installed (tools/setup.sh)";
    const std::filesystem::path file = journey.Root() / "copied.wmf", svg = journey.Root() / "copied.svg";
    std::ofstream(file, std::ios::binary) << wmf;
    std::string log;
    EXPECT_EQ(win::testing::RunCommand("wmf2svg -o '" + svg.string() + "' '" + file.string() + "'", log), 0) << log;
    EXPECT_NE(ReadAll(svg).find("<svg"), std::string::npos) << "wmf2svg could not read the metafile";
    const std::string drawn = Xclip(journey, "image/png");
    EXPECT_EQ(drawn.substr(1, 3), "PNG");
    std::ofstream(kq5::testing::ScreensDirectory() / "journey_desktop_clipboard_metafile.png", std::ios::binary) << drawn;
    EXPECT_TRUE(journey.Running());
}

// What a first start prints and keeps: File > Print of a drawing comes on a landscape sheet, the
// orientation the program's settings start with (it came portrait); the Preferences list shows
// the drawing's entry whole enough to be read; a File-group button turned off
// in Windows > Tool Bar... stays off at the next start (the File group was never written); and the
// main tool bar dragged off its dock floats with each of its buttons once.
TEST(DesktopJourney, PrintOrientationAndToolBarChoicesOfAFirstStart)
{
    ASSERT_TRUE(win::testing::ToolInstalled("pdfinfo")) << win::testing::kPopplerMissing;
    Journey journey("desktop_first_start");
    std::filesystem::copy_file(kExamples / "rc_step.cir", journey.Root() / "rc_step.cir");
    ASSERT_TRUE(journey.Start({"rc_step.cir"})) << journey.Output();
    journey.Settle();

    // File > Print, the print dialog's OK and the file name proposed beside the circuit.
    journey.Press("ctrl+p");
    journey.Press("Return");
    journey.Key("Return");
    const std::filesystem::path pdf = journey.Root() / "rc_step.pdf";
    ASSERT_TRUE(journey.WaitUntil([&] { return std::filesystem::exists(pdf); }, 20)) << "nothing was printed";
    journey.Settle();
    std::string info;
    ASSERT_EQ(win::testing::RunCommand("pdfinfo '" + pdf.string() + "'", info), 0) << info;
    const std::size_t size = info.find("Page size:");
    ASSERT_NE(size, std::string::npos) << info;
    double width = 0, height = 0;
    ASSERT_EQ(std::sscanf(info.c_str() + size, "Page size: %lf x %lf", &width, &height), 2) << info;
    EXPECT_GT(width, height) << "the sheet is portrait: " << info.substr(size, 40);
    PrintedPage(pdf, 842, 595).Save("desktop_printed_drawing");

    // File > Preferences: the window's entry names it by its whole path; its end (the file's
    // name and " Circuit") used to be cut off at the list's edge.
    journey.Press("ctrl+shift+p");
    const Shot preferences = journey.Capture("desktop_preferences");
    EXPECT_EQ(preferences.Count(kPreferencesListRight - 5, kPreferencesListTop, kPreferencesListRight, kPreferencesListBottom, 0x000000), 0)
        << "an entry of the Preferences list runs into its edge";
    journey.Press("Escape");

    // The inside of the Preferences list, up to its right edge.
constexpr int kPreferencesListRight = 584, kPreferencesListTop = 380, kPreferencesListBottom = 615;
// Windows > Tool Bar...: the File group's second button, Save, off on the drawing's bar.
    journey.Press("alt+w");
    journey.Tap(kToolBarItemX, kToolBarItemY);
    journey.Capture("desktop_tool_bar_dialog");
    journey.Press("Tab Down");
    journey.Press("Tab space");
    journey.Capture("desktop_tool_bar_open_off");
    journey.Press("Return");
    journey.Capture("desktop_tool_bar_without_open");
    journey.Drag(kBarFreeX, kBarFreeY, kFloatX, kFloatY);
    journey.Settle();
    const Shot floating = journey.Capture("desktop_tool_bar_floating");
    // Hidden and shown again (Options > Tools, Ctrl+0, twice), the bar is painted afresh: it shows
    // what it showed, not pictures left over from where the buttons stood before.
    journey.Press("ctrl+0");
    journey.Press("ctrl+0");
    const Shot repainted = journey.Capture("desktop_tool_bar_floating_repainted");
    EXPECT_TRUE(floating.SameAs(repainted, kFloatX - 100, kFloatY - 150, kFloatX + 100, kFloatY + 150))
        << "the floating bar drew leftover pictures";
    journey.Key("alt+F4");
    journey.Settle();
    journey.Key("Return");  // "Quit Kestrion V?"
    ASSERT_TRUE(journey.WaitForExit(20)) << journey.Output();
    EXPECT_NE(ReadAll(journey.Root() / "kq5.dat").find("\nSAVEFILE=Schematic=Off"), std::string::npos)
        << ReadAll(journey.Root() / "kq5.dat");
}

}  // namespace desktop_journey
}  // namespace
}  // namespace kq5::journey
