#include "journey.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "../app/screen_capture_support.h"

// Last: Xlib's headers define words such as None and Bool as macros.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace kq5::journey {
namespace {

using Clock = std::chrono::steady_clock;

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs a tool on the journey's display and waits for it; its standard output in *out. A journey
// runs tools many times a second: posix_spawn starts them without copying the test's (sanitizer-
// sized) address space as fork would.
bool RunTool(const std::string& display, const std::vector<std::string>& args, std::string* out)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "DISPLAY=", 8) != 0) environment.emplace_back(*e);
    environment.push_back("DISPLAY=" + display);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return false;
    }
    // A tool answers within moments; one held by a server that no longer answers is ended, and
    // the journey's error output says so.
    constexpr double kToolSeconds = 60;
    const Clock::time_point start = Clock::now();
    std::string text;
    char buffer[4096];
    pollfd ready{fds[0], POLLIN, 0};
    bool late = false;
    for (;;) {
        const int left = static_cast<int>((kToolSeconds - SecondsSince(start)) * 1000);
        if (left <= 0 || poll(&ready, 1, left) != 1) {
            late = true;
            break;
        }
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    while (!late && waitpid(pid, &status, WNOHANG) == 0) {
        if (SecondsSince(start) > kToolSeconds) late = true;
        else Pause(1);
    }
    if (late) {
        std::fprintf(stderr, "%s did not finish within %g s: killed\n", args.front().c_str(), kToolSeconds);
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return false;
    }
    if (out) *out = text;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string Number(int value) { return std::to_string(value); }

// What the threads of a process are doing: whether each of them sleeps waiting for something
// (not running, waiting for a processor or for the disk), and the processor time they have had so
// far, in nanoseconds. A process that is gone sleeps and has had none.
struct ThreadsLook {
    bool asleep = true;
    std::vector<unsigned long long> ran;
};

ThreadsLook LookAt(pid_t pid)
{
    ThreadsLook look;
    if (pid <= 0) return look;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream stat(task.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const std::size_t close = line.rfind(')');
        const char state = close != std::string::npos && close + 2 < line.size() ? line[close + 2] : 'S';
        if (state == 'R' || state == 'D') look.asleep = false;
        unsigned long long ran = 0;
        std::ifstream(task.path() / "schedstat") >> ran;
        look.ran.push_back(ran);
    }
    return look;
}

// True when the program and its X server both wait for input at one moment: every thread of
// both asleep, and none of them given a processor while they were looked at. Each looked at
// alone would not do: a program waiting for its server's answer sleeps, and so does the server
// once it has answered, though neither was idle and the program is about to go on.
bool BothIdle(pid_t program, pid_t server)
{
    const ThreadsLook programBefore = LookAt(program), serverBefore = LookAt(server);
    const ThreadsLook programAfter = LookAt(program), serverAfter = LookAt(server);
    return programBefore.asleep && serverBefore.asleep && programAfter.asleep && serverAfter.asleep &&
           programBefore.ran == programAfter.ran && serverBefore.ran == serverAfter.ran;
}

// A window gone between two captures (the program closed it, or ended) is an empty shot, not the
// end of the test, which is what Xlib's own handler would make of it.
int xErrors = 0;
int CountXError(Display*, XErrorEvent*)
{
    ++xErrors;
    return 0;
}

}  // namespace

// Captures are read straight from the X server through shared memory, into buffers kept from
// one capture to the next: a journey captures several times a second while it waits for the
// screen to settle, and a dump written by xwd and read back, or copied through the socket into
// fresh memory, cost more CPU than the program under test on a two-core machine.
struct Journey::Grabber {
    XShmSegmentInfo segment{};
    XImage* image = nullptr;

    void Release(::Display* connection)
    {
        if (!image) return;
        XShmDetach(connection, &segment);
        XSync(connection, False);
        XDestroyImage(image);
        shmdt(segment.shmaddr);
        image = nullptr;
    }
    // A segment the size of the window, made again when the window's size changes.
    bool Fit(::Display* connection, const XWindowAttributes& attributes)
    {
        if (image && image->width == attributes.width && image->height == attributes.height &&
            image->depth == attributes.depth)
            return true;
        Release(connection);
        image = XShmCreateImage(connection, attributes.visual, static_cast<unsigned>(attributes.depth), ZPixmap,
                                nullptr, &segment, static_cast<unsigned>(attributes.width),
                                static_cast<unsigned>(attributes.height));
        if (!image) return false;
        segment.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line) * image->height, IPC_CREAT | 0600);
        segment.shmaddr = segment.shmid >= 0 ? static_cast<char*>(shmat(segment.shmid, nullptr, 0)) : reinterpret_cast<char*>(-1);
        if (segment.shmid >= 0) shmctl(segment.shmid, IPC_RMID, nullptr);  // gone once both ends detach
        if (segment.shmaddr == reinterpret_cast<char*>(-1)) {
            XDestroyImage(image);
            image = nullptr;
            return false;
        }
        image->data = segment.shmaddr;
        segment.readOnly = False;
        XShmAttach(connection, &segment);
        XSync(connection, False);
        return true;
    }
};

std::string DrawnExampleWith(const std::string& statements,
                             const std::vector<std::pair<std::string, std::string>>& edits)
{
    std::string text = ReadAll(std::filesystem::path(KQ5_SOURCE_DIR) / "examples" / "rc_step.cir");
    const std::size_t len = text.find("Len=");
    const std::size_t body = text.find('\n', len) + 1;
    const std::size_t end = text.find("\r\n\r\n[Printer]", body);
    if (len == std::string::npos || end == std::string::npos) return {};
    text = text.substr(0, len) + "Len=" + std::to_string(statements.size()) + "\r\n" + statements + text.substr(end);
    for (const auto& [from, to] : edits) {
        const std::size_t at = text.find(from);
        if (at == std::string::npos) return {};
        text.replace(at, from.size(), to);
    }
    return text;
}

std::string MonteCarloExample(const std::string& runs)
{
    return DrawnExampleWith("* R1 within 10 %\r\n.MODEL RM RES (R=1 DEV=10%)",
                            {{"ONV=0,0,MODEL,\r\n", "ONV=0,0,MODEL,RM\r\n"},
                             {"Analysis=Transient\r\nStatus=Off\r\nDistribution=Normal\r\nNumber of Runs\r\n",
                              "Analysis=Transient\r\nStatus=On\r\nDistribution=Normal\r\nNumber of Runs=" + runs + "\r\n"}});
}

std::string SteppedExample()
{
    return DrawnExampleWith(
        "* R1 stepped from 1k to 3k",
        {{"Index=1\r\nStatus=Off\r\nMethod=Linear\r\nParameter Type=Component\r\n",
          "Index=1\r\nStatus=On\r\nMethod=Linear\r\nParameter Type=Component\r\nName=R1\r\nFrom=1K\r\nTo=3K\r\nValue=1K\r\n"}});
}

Shot PrintedPage(const std::filesystem::path& pdf, int width, int height)
{
    const std::string prefix = pdf.string() + ".page";
    const char* display = std::getenv("DISPLAY");
    Shot page;
    if (!RunTool(display ? display : "", {"pdftoppm", "-f", "1", "-l", "1", "-singlefile", "-aa", "no", "-aaVector", "no",
                                           "-scale-to-x", Number(width), "-scale-to-y", Number(height), pdf.string(), prefix},
                 nullptr))
        return page;
    std::ifstream ppm(prefix + ".ppm", std::ios::binary);
    std::string magic;
    int w = 0, h = 0, maxValue = 0;
    ppm >> magic >> w >> h >> maxValue;
    ppm.get();
    if (magic != "P6" || w != width || h != height || maxValue != 255) return page;
    std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * h * 3);
    ppm.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    if (!ppm) return page;
    page.width = w;
    page.height = h;
    page.pixels.resize(static_cast<std::size_t>(w) * h);
    for (std::size_t i = 0; i < page.pixels.size(); ++i)
        page.pixels[i] = (std::uint32_t{rgb[3 * i]} << 16) | (std::uint32_t{rgb[3 * i + 1]} << 8) | rgb[3 * i + 2];
    return page;
}

std::uint32_t Shot::At(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    return pixels[static_cast<std::size_t>(y) * width + x];
}

int Shot::Count(int x0, int y0, int x1, int y1, std::uint32_t rgb) const
{
    int count = 0;
    for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(width, x1); ++x) count += At(x, y) == rgb ? 1 : 0;
    return count;
}

ColourRun FindLongRun(const Shot& shot, int y0, std::uint32_t rgb)
{
    for (int y = std::max(y0, 0); y < shot.height; ++y) {
        int run = 0;
        for (int x = 0; x <= shot.width; ++x) {
            if (x < shot.width && shot.At(x, y) == rgb) {
                ++run;
                continue;
            }
            if (run > 100) return ColourRun{x - run, y, run};
            run = 0;
        }
    }
    return ColourRun{};
}

int WidestRun(const Shot& shot, int y0, int y1, std::uint32_t rgb)
{
    int widest = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, shot.height); ++y) {
        int run = 0;
        for (int x = 0; x < shot.width; ++x) {
            run = shot.At(x, y) == rgb ? run + 1 : 0;
            widest = std::max(widest, run);
        }
    }
    return widest;
}

bool Shot::SameAs(const Shot& other, int x0, int y0, int x1, int y1) const
{
    if (other.width != width || other.height != height) return false;
    if (x0 <= 0 && y0 <= 0 && x1 >= width && y1 >= height) return pixels == other.pixels;
    for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(width, x1); ++x)
            if (At(x, y) != other.At(x, y)) return false;
    return true;
}

bool Shot::Save(const std::string& name) const
{
    if (width <= 0 || height <= 0) return false;
    std::vector<std::uint32_t> copy = pixels;
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(copy.data()), CAIRO_FORMAT_RGB24, width, height, width * 4);
    const std::string path = (kq5::testing::ScreensDirectory() / ("journey_" + name + ".png")).string();
    const bool saved = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return saved;
}

Journey::Journey(const std::string& name) : name_(name)
{
    std::error_code error;
    build_ = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    root_ = build_ / "journeys" / name;
    program_ = build_;
    std::filesystem::remove_all(root_, error);
    std::filesystem::create_directories(root_, error);
    std::filesystem::remove(build_ / "journeys" / (name + ".out"), error);
    if (server_.Start()) display_ = server_.Display();
}

std::filesystem::path Journey::OwnProgramFolder()
{
    const std::filesystem::path folder = root_ / "program";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return {};
    for (const auto& entry : std::filesystem::directory_iterator(build_, error)) {
        if (!entry.is_regular_file()) continue;
        const std::string name = entry.path().filename().string();
        const std::filesystem::path to = folder / name;
        // The two programs find each other and their files beside the path they were started
        // by: links to them would lead back to the build's folder, so they are hard links (one
        // file system), and the files they read are copies the journey may change.
        if (name == "kq5" || name == "kq5-window")
            std::filesystem::create_hard_link(entry.path(), to, error);
        else if (name.ends_with(".kq5") || name.starts_with("NOM."))
            std::filesystem::copy_file(entry.path(), to, std::filesystem::copy_options::overwrite_existing, error);
        else
            continue;
        if (error) return {};
    }
    program_ = folder;
    return folder;
}

Journey::~Journey()
{
    CloseConnection();
    if (pid_ > 0 && exitStatus_ < 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

bool Journey::Start(const std::vector<std::string>& args)
{
    if (StartOnce(args)) return true;
    // Seen once in many runs on a loaded machine: the program runs its message loop but its
    // window never shows on the journey's display. A second start tells that apart from a
    // program that cannot start.
    if (!Running()) return false;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return StartOnce(args);
}

bool Journey::StartOnce(const std::vector<std::string>& args)
{
    if (display_.empty()) return false;
    // A second start is a new process: nothing of the first one's end or window carries over.
    exitStatus_ = -1;
    window_.clear();
    const std::string program = (program_ / "kq5").string();
    const std::string output = (build_ / "journeys" / (name_ + ".out")).string();
    pid_ = fork();
    if (pid_ == 0) {
        const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (out >= 0) {
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
        }
        const int null = open("/dev/null", O_RDONLY);
        if (null >= 0) dup2(null, STDIN_FILENO);
        if (chdir(root_.c_str()) != 0) _exit(126);
        setenv("DISPLAY", display_.c_str(), 1);
        std::vector<std::string> words{program, "/ROOT:" + root_.string()};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    if (pid_ < 0) return false;
    if (!FindWindow(60)) return false;
    // Without a window manager nobody gives the window the keyboard; a user's click would.
    Xdotool({"windowfocus", window_});
    Settle(10);
    return true;
}

bool Journey::FindWindow(double seconds)
{
    const auto start = Clock::now();
    while (SecondsSince(start) < seconds) {
        if (!Running()) return false;
        std::string out;
        if (Xdotool({"search", "--onlyvisible", "--pid", Number(pid_)}, &out)) {
            std::istringstream lines(out);
            std::string id;
            if (lines >> id) {
                window_ = id;
                return true;
            }
        }
        Pause(200);
    }
    return false;
}

bool Journey::Xdotool(const std::vector<std::string>& args, std::string* out)
{
    std::vector<std::string> words{"xdotool"};
    words.insert(words.end(), args.begin(), args.end());
    return RunTool(display_, words, out);
}

void Journey::KeepClicksApart()
{
    // A press within the program's double-click time of the last release would join it into a
    // double click; a user clicking, then dragging, leaves more time between the two.
    constexpr double kDoubleClickSeconds = 0.6;
    const double since = SecondsSince(lastRelease_);
    if (since < kDoubleClickSeconds) Pause(static_cast<int>((kDoubleClickSeconds - since) * 1000) + 1);
}

// One xdotool command moving the pointer to (x, y) of the window and resting there a moment. A
// click or a drag is one chain of such commands in one xdotool process: starting a process for
// every step of a drag cost a two-core machine more than the steps themselves.
std::vector<std::string> Journey::MoveTo(int x, int y) const
{
    return {"mousemove", "--window", window_, Number(x), Number(y), "sleep", "0.03"};
}

void Journey::Move(int x, int y)
{
    Xdotool(MoveTo(x, y));
}

void Journey::Click(int x, int y, int button)
{
    KeepClicksApart();
    std::vector<std::string> chain = MoveTo(x, y);
    chain.insert(chain.end(), {"click", Number(button)});
    Xdotool(chain);
    lastRelease_ = Clock::now();
    Pause(60);
}

void Journey::ShiftClick(int x, int y)
{
    KeepClicksApart();
    std::vector<std::string> chain = MoveTo(x, y);
    chain.insert(chain.end(), {"keydown", "shift", "click", "1", "keyup", "shift"});
    Xdotool(chain);
    lastRelease_ = Clock::now();
    Pause(60);
}

void Journey::DoubleClick(int x, int y)
{
    KeepClicksApart();
    std::vector<std::string> chain = MoveTo(x, y);
    chain.insert(chain.end(), {"click", "--repeat", "2", "--delay", "80", "1"});
    Xdotool(chain);
    lastRelease_ = Clock::now();
    Pause(60);
}

void Journey::Drag(int x0, int y0, int x1, int y1, int button)
{
    KeepClicksApart();
    std::vector<std::string> chain = MoveTo(x0, y0);
    chain.insert(chain.end(), {"mousedown", Number(button), "sleep", "0.06"});
    const int steps = 8;
    for (int i = 1; i <= steps; ++i) {
        const std::vector<std::string> step = MoveTo(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
        chain.insert(chain.end(), step.begin(), step.end());
    }
    chain.insert(chain.end(), {"mouseup", Number(button)});
    Xdotool(chain);
    lastRelease_ = Clock::now();
    Pause(60);
}

void Journey::Key(const std::string& keys)
{
    std::vector<std::string> args{"key", "--delay", "60"};
    std::istringstream words(keys);
    std::string word;
    while (words >> word) args.push_back(word);
    Xdotool(args);
    Pause(60);
}

void Journey::Type(const std::string& text)
{
    // "--" ends xdotool's options: a text such as "-3" is typed, not read as one.
    Xdotool({"type", "--delay", "40", "--", text});
    Pause(60);
}

void Journey::Retype(int x, int y, const std::string& text)
{
    Click(x, y);
    Key("End shift+Home");
    Type(text);
}

bool Journey::MapKeysyms(const std::vector<std::string>& keysyms)
{
    // Keycode 248 has nothing on it in the X server's own map.
    std::string line = "keycode 248 =";
    for (const std::string& k : keysyms) line += " " + k;
    return RunTool(display_, {"xmodmap", "-e", line}, nullptr);
}

bool Journey::Grab(unsigned long window, Shot& shot)
{
    shot.width = shot.height = 0;
    if (!Connected()) return false;
    const int errorsBefore = xErrors;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(connection_, window, &attributes) || xErrors != errorsBefore ||
        attributes.map_state != IsViewable || attributes.width <= 0 || attributes.height <= 0)
        return false;
    if (!grabber_) grabber_ = std::make_unique<Grabber>();
    XImage* image = grabber_->Fit(connection_, attributes) ? grabber_->image : nullptr;
    if (!image || !XShmGetImage(connection_, window, image, 0, 0, AllPlanes) || xErrors != errorsBefore) return false;
    // Xvfb's 24-bit screen: 32 bits a pixel, 0x00RRGGBB in the machine's order (the pad byte left
    // as the server has it). Another layout is not a journey's display.
    if (image->bits_per_pixel != 32 || image->byte_order != LSBFirst || image->red_mask != 0xFF0000 ||
        image->green_mask != 0xFF00 || image->blue_mask != 0xFF)
        return false;
    shot.width = image->width;
    shot.height = image->height;
    shot.pixels.resize(static_cast<std::size_t>(shot.width) * shot.height);
    for (int y = 0; y < shot.height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(image->data + static_cast<std::size_t>(y) * image->bytes_per_line);
        std::uint32_t* out = shot.pixels.data() + static_cast<std::size_t>(y) * shot.width;
        for (int x = 0; x < shot.width; ++x) out[x] = row[x] & 0xFFFFFF;
    }
    return true;
}

bool Journey::GrabWindow(Shot& shot)
{
    shot.width = shot.height = 0;
    return !window_.empty() && Grab(std::stoul(window_), shot);
}

Shot Journey::Capture(const std::string& pngName)
{
    Shot shot;
    GrabWindow(shot);
    if (!pngName.empty()) shot.Save(pngName);
    return shot;
}

Shot Journey::CaptureScreen(const std::string& pngName)
{
    Shot shot;
    if (Connected()) Grab(DefaultRootWindow(connection_), shot);
    if (!pngName.empty()) shot.Save(pngName);
    return shot;
}

void Journey::CloseConnection()
{
    if (!connection_) return;
    if (grabber_) grabber_->Release(connection_);
    XCloseDisplay(connection_);
    connection_ = nullptr;
}

bool Journey::Connected()
{
    if (!connection_ && !display_.empty()) {
        XSetErrorHandler(CountXError);
        connection_ = XOpenDisplay(display_.c_str());
        if (connection_ && !XShmQueryExtension(connection_)) CloseConnection();  // Xvfb has it
    }
    return connection_ != nullptr;
}

bool Journey::Settle(double maxSeconds)
{
    const auto start = Clock::now();
    // Two buffers kept by the journey and taken in turns: a capture is a few megabytes, and fresh
    // memory of that size costs more than the capture.
    Shot& last = settleShots_[0];
    Shot& now = settleShots_[1];
    GrabWindow(last);
    while (SecondsSince(start) < maxSeconds) {
        Pause(200);
        if (!GrabWindow(now)) continue;
        // The same pixels are not enough on a loaded machine, where the program may not yet have
        // had a turn to take the last key or click: it and its X server must also be waiting.
        if (now.SameAs(last) && BothIdle(pid_, server_.Pid())) return true;
        std::swap(last, now);
    }
    // Told, since a step taken on an unsettled screen is the usual cause of a journey failing
    // only on a loaded machine.
    std::fprintf(stderr, "journey: the screen did not settle within %g s\n", maxSeconds);
    return false;
}

std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

std::string CommandOutput(const std::string& command, int* status)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    const int ended = pclose(pipe);
    if (status) *status = ended;
    return output;
}

void Journey::Open(const std::string& name)
{
    Key("ctrl+o");
    Settle();
    Type(name);
    Key("Return");
    Settle();
}

bool Journey::OpenAndRunTransient(const std::string& name, double seconds)
{
    Open(name);
    Key("alt+1");
    Settle();
    Key("F2");
    const std::filesystem::path output = root_ / (std::filesystem::path(name).stem().string() + ".TNO");
    return WaitUntil([&] { return ReadAll(output).find("Transient Analysis of") != std::string::npos; }, seconds);
}

bool Journey::WaitUntil(const std::function<bool()>& done, double seconds)
{
    const auto start = Clock::now();
    while (!done()) {
        if (SecondsSince(start) >= seconds) return false;
        Pause(100);
    }
    return true;
}

bool Journey::Save(const std::filesystem::path& file)
{
    // Told by the file's time, since a save may write what the file already held.
    std::error_code error;
    const auto before = std::filesystem::last_write_time(file, error);
    const bool existed = !error;
    Key("ctrl+s");
    const bool written = WaitUntil([&] {
        std::error_code now;
        const auto at = std::filesystem::last_write_time(file, now);
        return !now && (!existed || at != before);
    }, 30);
    Settle();
    return written;
}

bool Journey::Running()
{
    if (pid_ <= 0 || exitStatus_ >= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exitStatus_ = status;
        return false;
    }
    return true;
}

bool Journey::WaitForExit(double seconds, int* status)
{
    const bool ended = WaitUntil([this] { return !Running(); }, seconds);
    if (ended && status) *status = exitStatus_;
    return ended;
}

void Journey::Signal(int sig)
{
    if (Running()) kill(pid_, sig);
}

void Journey::StopDisplay()
{
    // Xlib ends a process whose server went away under an open connection.
    CloseConnection();
    server_.Stop(SIGKILL);
}

std::string Journey::Output() const
{
    std::ifstream in(build_ / "journeys" / (name_ + ".out"), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace kq5::journey
