// The SDL display and events driver on a real X server of its own (Xvfb): driven with xdotool
// and looked at with xwd, xwininfo and xprop, so what is checked is what a person at the
// screen would see.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/Host.h"
#include "platform/posix/PosixSystem.h"
#include "platform/sdl/SdlDisplay.h"
#include "tests/XvfbServer.h"

#include <SDL.h>

// Last: Xlib's macros (None, Bool, ...) must not meet the code above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

// For sanitizer builds: D-Bus, which SDL brings in, keeps a little memory until the process
// ends.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

namespace {

using platform::DriverError;
using platform::Event;
using platform::FrameView;
using platform::IconImage;
using platform::PixelFormat;
using platform::WindowDesc;
using platform::sdl::SdlDisplay;
using tests::Argv;
using tests::Child;
using tests::OnPath;
using tests::Xvfb;
using Path = SdlDisplay::PresentPath;
using namespace std::chrono_literals;

// How long the X server and its clients get to act on a request. Only a bound on waiting:
// nothing here is timed.
constexpr auto kPatience = 10s;

// ---------------------------------------------------------------------------------------
// Processes and the environment.

// Runs a program to its end and returns its exit status (-1 if it could not run or was
// killed); its standard output goes to *out.
int RunTool(const std::vector<std::string>& args, std::string* out = nullptr, bool quiet = false) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    if (quiet) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv = Argv(args);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string text;
    char buffer[1 << 16];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    if (spawned != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (out) *out = std::move(text);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ScopedEnv {
  public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv() {
        if (old_)
            setenv(name_.c_str(), old_->c_str(), 1);
        else
            unsetenv(name_.c_str());
    }

  private:
    std::string name_;
    std::optional<std::string> old_;
};

// ---------------------------------------------------------------------------------------
// Pixels: the frames presented and what the screen shows.

struct Rgb {
    int r = 0, g = 0, b = 0;
};

std::string Show(const Rgb& c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) +
           ")";
}

bool Near(const Rgb& a, const Rgb& b) {
    // Screens widen 5- and 6-bit channels to 8 bits with slightly different rounding.
    constexpr int kSlack = 3;
    return std::abs(a.r - b.r) <= kSlack && std::abs(a.g - b.g) <= kSlack &&
           std::abs(a.b - b.b) <= kSlack;
}

int Widen(std::uint32_t pixel, std::uint32_t mask) {
    const int bits = std::popcount(mask);
    const std::uint32_t top = (1u << bits) - 1;
    const std::uint32_t v = (pixel & mask) >> std::countr_zero(mask);
    return static_cast<int>((v * 255 + top / 2) / top);
}

Rgb Widen(std::uint16_t pixel, const PixelFormat& f) {
    return {Widen(pixel, f.redMask), Widen(pixel, f.greenMask), Widen(pixel, f.blueMask)};
}

std::uint16_t Pack(const PixelFormat& f, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    auto place = [](std::uint32_t v, std::uint32_t mask) {
        return (v << std::countr_zero(mask)) & mask;
    };
    return static_cast<std::uint16_t>(place(r, f.redMask) | place(g, f.greenMask) |
                                      place(b, f.blueMask));
}

// A frame whose neighbouring pixels all differ, in rows with padding after them so a
// pitch mistake shows. `seed` tells two frames apart.
struct Frame {
    int width = 640, height = 480, pitch = 640 + 9;
    PixelFormat format;
    std::vector<std::uint16_t> pixels;

    Frame(const PixelFormat& f, int seed) : format(f) {
        pixels.assign(static_cast<std::size_t>(pitch) * height, 0xFFFF);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels[static_cast<std::size_t>(y) * pitch + x] =
                    Pack(f, (x + 2 * y + seed) & 31, (3 * x + y) & 63, (x / 8 + y / 4 + seed) & 31);
    }
    Rgb At(int x, int y) const {
        return Widen(pixels[static_cast<std::size_t>(y) * pitch + x], format);
    }
};

FrameView View(const Frame& f) {
    return {f.pixels.data(), f.pitch, f.width, f.height};
}

struct Screenshot {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    Rgb At(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

std::optional<Screenshot> TakeScreenshot() {
    std::string ppm;
    if (RunTool({"sh", "-c", "xwd -root -silent | convert xwd:- -depth 8 ppm:-"}, &ppm) != 0)
        return std::nullopt;
    std::istringstream in(ppm);
    std::string magic;
    Screenshot shot;
    int maxValue = 0;
    // Header fields, each perhaps after a comment line (convert writes one).
    auto field = [&in](auto& value) {
        while (in >> std::ws && in.peek() == '#') in.ignore(1 << 20, '\n');
        in >> value;
    };
    field(magic);
    field(shot.width);
    field(shot.height);
    field(maxValue);
    in.get();
    if (magic != "P6" || maxValue != 255 || shot.width <= 0 || shot.height <= 0)
        return std::nullopt;
    shot.rgb.resize(static_cast<std::size_t>(shot.width) * shot.height * 3);
    in.read(reinterpret_cast<char*>(shot.rgb.data()),
            static_cast<std::streamsize>(shot.rgb.size()));
    if (in.gcount() != static_cast<std::streamsize>(shot.rgb.size())) return std::nullopt;
    return shot;
}

// What one screen pixel should show.
struct Expected {
    int x = 0, y = 0;
    Rgb colour;
};

::testing::AssertionResult Shows(const Screenshot& shot, const std::vector<Expected>& points) {
    int wrong = 0;
    std::string first;
    for (const Expected& p : points) {
        if (p.x >= shot.width || p.y >= shot.height)
            return ::testing::AssertionFailure() << "(" << p.x << ", " << p.y << ") is off a "
                                                 << shot.width << "x" << shot.height << " screen";
        const Rgb got = shot.At(p.x, p.y);
        if (Near(got, p.colour)) continue;
        if (wrong++ == 0)
            first = "at (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ") expected " +
                    Show(p.colour) + ", got " + Show(got);
    }
    if (wrong == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << wrong << " of " << points.size() << " pixels wrong; first " << first;
}

// The screen is drawn by other processes, so it is looked at until it shows the points.
::testing::AssertionResult ScreenShows(const std::vector<Expected>& points) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    ::testing::AssertionResult last = ::testing::AssertionFailure() << "no screenshot taken";
    do {
        if (std::optional<Screenshot> shot = TakeScreenshot()) {
            last = Shows(*shot, points);
            if (last) return last;
        }
        std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return last;
}

std::vector<Expected> WholeFrame(const Frame& frame) {
    std::vector<Expected> points;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) points.push_back({x, y, frame.At(x, y)});
    return points;
}

// Source pixels at the edges and inside, each looked at where its centre lands on a screen
// that shows the frame scaled by `scale` from (left, top).
std::vector<Expected> ScaledFrame(const Frame& frame, double scale, int left, int top) {
    std::vector<Expected> points;
    for (int sy : {0, 1, 2, 117, 240, 241, 477, 478, 479})
        for (int sx : {0, 1, 2, 5, 319, 320, 321, 637, 638, 639})
            points.push_back({left + static_cast<int>((sx + 0.5) * scale),
                              top + static_cast<int>((sy + 0.5) * scale), frame.At(sx, sy)});
    return points;
}

// ---------------------------------------------------------------------------------------
// Windows as the X server sees them.

struct WindowInfo {
    int x = -1, y = -1, width = -1, height = -1;
    std::string mapState;
};

std::optional<WindowInfo> Inspect(std::intptr_t handle) {
    std::string text;
    if (RunTool({"xwininfo", "-id", std::to_string(handle)}, &text, true) != 0) return std::nullopt;
    WindowInfo info;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        auto value = [&](const char* key) -> std::optional<std::string> {
            const auto at = line.find(key);
            if (at == std::string::npos) return std::nullopt;
            std::string v = line.substr(at + std::strlen(key));
            v.erase(0, v.find_first_not_of(' '));
            return v;
        };
        if (auto v = value("Absolute upper-left X:")) info.x = std::stoi(*v);
        if (auto v = value("Absolute upper-left Y:")) info.y = std::stoi(*v);
        if (auto v = value("Width:")) info.width = std::stoi(*v);
        if (auto v = value("Height:")) info.height = std::stoi(*v);
        if (auto v = value("Map State:")) info.mapState = *v;
    }
    return info;
}

std::string Line(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// Makes an atom exist, as a window manager would (the server keeps it: -noreset).
bool Intern(const std::string& display, const char* atom) {
    ::Display* x = XOpenDisplay(display.c_str());
    if (!x) return false;
    const bool made = XInternAtom(x, atom, False) != 0;
    XCloseDisplay(x);
    return made;
}

// Asks the window, as a window manager would, to close (WM_DELETE_WINDOW).
bool RequestClose(const std::string& display, std::intptr_t handle) {
    ::Display* x = XOpenDisplay(display.c_str());
    if (!x) return false;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = static_cast<::Window>(handle);
    e.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(x, static_cast<::Window>(handle), False, NoEventMask, &e) != 0;
    XSync(x, False);
    XCloseDisplay(x);
    return sent;
}

// ---------------------------------------------------------------------------------------
// The fixture: one X server, one driver on it, and the steps most tests share.

constexpr int kModeWidth = 640;
constexpr int kModeHeight = 480;

WindowDesc Desc(int left = 100, int top = 50, int width = 320, int height = 240) {
    WindowDesc desc;
    desc.caption = "Tarnavel under test";
    desc.left = left;
    desc.top = top;
    desc.width = width;
    desc.height = height;
    desc.borderless = true;
    return desc;
}

class SdlDisplayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool", "xwd", "convert", "xwininfo", "xprop", "xlogo"})
            if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed";
    }

    void StartServer(const std::string& screen, const std::vector<std::string>& more = {}) {
        driver_.reset();
        helper_.Stop();
        helperId_.clear();
        displayEnv_.reset();
        server_.reset();
        server_.emplace(screen, more);
        ASSERT_FALSE(server_->Display().empty()) << "Xvfb -screen 0 " << screen << " did not start";
        displayEnv_.emplace("DISPLAY", server_->Display());
    }

    SdlDisplay& NewDriver() { return driver_.emplace(); }
    SdlDisplay& Driver() { return *driver_; }
    void EndDriver() { driver_.reset(); }
    const std::string& Display() const { return server_->Display(); }
    std::string Id() { return std::to_string(driver_->WindowHandle()); }

    // What the program does at start: a hidden window, taken full screen at 640x480x16,
    // then shown. The window starts small and off the corner on purpose.
    void ShowExclusive() {
        SdlDisplay& b = NewDriver();
        ASSERT_NO_THROW(b.CreateWindow(Desc()));
        ASSERT_NO_THROW(b.SetExclusive(true));
        ASSERT_NO_THROW(b.SetDisplayMode(kModeWidth, kModeHeight, 16));
        ASSERT_NO_THROW(b.ShowWindow());
    }

    // With `changed`, only those rectangles differ from the frame presented before.
    void Present(const Frame& f, bool waitForRefresh = false,
                 std::optional<std::vector<platform::Rect>> changed = std::nullopt) {
        platform::PresentOptions options;
        options.waitForRefresh = waitForRefresh;
        options.partial = changed.has_value();
        if (changed) options.changed = *changed;
        ASSERT_NO_THROW(Driver().Present(View(f), options));
    }

    // Polls events until `done` holds; false if it never did.
    bool PumpUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        for (;;) {
            Drain();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(5ms);
        }
    }
    // Polls events for a while, so news that is still on its way arrives.
    void PumpFor(std::chrono::milliseconds span) {
        const auto end = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < end) {
            Drain();
            std::this_thread::sleep_for(5ms);
        }
    }
    void Drain() {
        for (Event e; Driver().Poll(e);) events_.push_back(e);
    }
    int Count(Event kind) const {
        return static_cast<int>(std::count(events_.begin(), events_.end(), kind));
    }
    void ForgetEvents() { events_.clear(); }

    // Another program's window, small and out of the way; xdotool's HELPER.
    const std::string& HelperId() const { return helperId_; }
    // The root window, to hand the focus to nobody's window.
    std::string RootId() {
        ::Display* x = XOpenDisplay(Display().c_str());
        if (!x) return "0";
        const std::string id = std::to_string(DefaultRootWindow(x));
        XCloseDisplay(x);
        return id;
    }
    void StartHelper() {
        ASSERT_TRUE(helper_.Start({"xlogo", "-geometry", "64x64+500+20"}, nullptr));
        ASSERT_EQ(RunTool({"xdotool", "search", "--sync", "--onlyvisible", "--class", "xlogo"},
                          &helperId_),
                  0);
        helperId_ = Line(helperId_.substr(0, helperId_.find('\n')));
    }

    void StopHelper() { helper_.Stop(); }

    // xdotool with `ID` standing for our window and `HELPER` for the helper's.
    int Xdotool(const std::string& actions) {
        std::vector<std::string> args{"xdotool"};
        std::istringstream words(actions);
        for (std::string w; words >> w;)
            args.push_back(w == "ID"       ? Id()
                           : w == "HELPER" ? helperId_
                           : w == "ROOT"   ? RootId()
                                           : w);
        return RunTool(args);
    }

  private:
    std::optional<Xvfb> server_;
    std::optional<ScopedEnv> displayEnv_;
    Child helper_;  // after the server: it goes first
    std::string helperId_;
    std::optional<SdlDisplay> driver_;  // after the server: it goes first
    std::vector<Event> events_;
};

// ---------------------------------------------------------------------------------------

TEST(SdlDisplayWithoutX, CreateWindowRefusesWithTheReason) {
    std::string unused;
    for (int n = 4242; n < 4342 && unused.empty(); ++n) {
        struct stat st {};
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
        const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
        if (stat(socket.c_str(), &st) != 0 && stat(lock.c_str(), &st) != 0)
            unused = ":" + std::to_string(n);
    }
    ASSERT_FALSE(unused.empty());

    struct Case {
        const char* name;
        std::optional<std::string> display;
    };
    const Case cases[] = {
        {"DISPLAY unset", std::nullopt},
        {"DISPLAY naming no server", unused},
        {"DISPLAY malformed", "not a display"},
    };
    // Nothing else may stand in for X: no Wayland, no driver chosen by hand.
    ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    ScopedEnv runtimeDir("XDG_RUNTIME_DIR", std::nullopt);
    ScopedEnv driver("SDL_VIDEODRIVER", std::nullopt);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv display("DISPLAY", c.display);
        SdlDisplay driver;
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                driver.CreateWindow(Desc());
                ADD_FAILURE() << "CreateWindow succeeded without a display";
            } catch (const DriverError& e) {
                const std::string what = e.what();
                EXPECT_EQ(what.rfind("cannot open the display: ", 0), 0u) << what;
                EXPECT_GT(what.size(), std::strlen("cannot open the display: ")) << what;
                EXPECT_EQ(what.find('\n'), std::string::npos) << what;
            }
        }
        // Without a window every call is refused or does nothing.
        EXPECT_EQ(driver.WindowHandle(), 0);
        EXPECT_FALSE(driver.Active());
        Event e{};
        EXPECT_FALSE(driver.Poll(e));
        driver.WaitForEvent(10);
        EXPECT_FALSE(driver.Poll(e));
        EXPECT_EQ(driver.RefreshRateHz(), 0);
        EXPECT_THROW(driver.ShowWindow(), DriverError);
        EXPECT_THROW(driver.SetExclusive(true), DriverError);
    }
}

TEST_F(SdlDisplayTest, WindowIsMadeAsDescribed) {
    ASSERT_NO_FATAL_FAILURE(StartServer("640x480x16"));
    // SDL marks a borderless window only through an atom a window manager would make.
    ASSERT_TRUE(Intern(Display(), "_MOTIF_WM_HINTS"));
    WindowDesc desc = Desc(30, 40, 200, 100);
    desc.icon.push_back({16, 16, std::vector<std::uint32_t>(16 * 16, 0xFF112233)});
    IconImage big{32, 32, std::vector<std::uint32_t>(32 * 32, 0x80FFFFFF)};
    big.argb[0] = 0xFF00FF00;
    desc.icon.push_back(big);  // the largest, though not first

    SdlDisplay& b = NewDriver();
    EXPECT_EQ(b.WindowHandle(), 0);
    EXPECT_FALSE(b.Active());
    ASSERT_NO_THROW(b.CreateWindow(desc));
    ASSERT_NE(b.WindowHandle(), 0);
    std::optional<WindowInfo> info = Inspect(b.WindowHandle());
    ASSERT_TRUE(info) << "the handle names no X window";
    EXPECT_EQ(info->mapState, "IsUnMapped") << "made visible before ShowWindow";
    EXPECT_FALSE(b.Active());

    ASSERT_NO_THROW(b.ShowWindow());
    EXPECT_TRUE(b.Active());
    info = Inspect(b.WindowHandle());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->mapState, "IsViewable");
    EXPECT_EQ(info->x, 30);
    EXPECT_EQ(info->y, 40);
    EXPECT_EQ(info->width, 200);
    EXPECT_EQ(info->height, 100);

    std::string out;
    EXPECT_EQ(RunTool({"xdotool", "getwindowname", Id()}, &out), 0);
    EXPECT_EQ(Line(out), desc.caption);
    EXPECT_EQ(RunTool({"xprop", "-id", Id(), "-notype", "-f", "_NET_WM_ICON", "32c", "=$0,$1,$2,$3",
                       "_NET_WM_ICON"},
                      &out),
              0);
    EXPECT_EQ(Line(out), "_NET_WM_ICON=32,32," + std::to_string(0xFF00FF00u) + "," +
                             std::to_string(0x80FFFFFFu));
    // The smaller image follows the larger: 2 + 32 x 32 values on.
    EXPECT_EQ(RunTool({"xprop", "-id", Id(), "-notype", "-f", "_NET_WM_ICON", "32c",
                       "=$1026,$1027,$1028,$1283", "_NET_WM_ICON"},
                      &out),
              0);
    EXPECT_EQ(Line(out), "_NET_WM_ICON=16,16," + std::to_string(0xFF112233u) + "," +
                             std::to_string(0xFF112233u));
    // Motif hints: flags, functions, decorations; no decorations at all.
    EXPECT_EQ(RunTool({"xprop", "-id", Id(), "-notype", "-f", "_MOTIF_WM_HINTS", "32c", "=$2",
                       "_MOTIF_WM_HINTS"},
                      &out),
              0);
    EXPECT_EQ(Line(out), "_MOTIF_WM_HINTS=0");
}

// Where no client has made _MOTIF_WM_HINTS yet, SDL marks a borderless window a transient of
// the root instead, and tiling managers float a transient over the window they tile.
TEST_F(SdlDisplayTest, TheWindowIsNobodysTransient) {
    ASSERT_NO_FATAL_FAILURE(StartServer("640x480x16"));
    SdlDisplay& b = NewDriver();
    ASSERT_NO_THROW(b.CreateWindow(Desc(0, 0, 200, 100)));
    ASSERT_NO_THROW(b.ShowWindow());
    std::string out;
    ASSERT_EQ(RunTool({"xprop", "-id", Id(), "WM_TRANSIENT_FOR", "WM_CLASS"}, &out), 0);
    EXPECT_NE(out.find("WM_CLASS"), std::string::npos) << "xprop read nothing: " << out;
    EXPECT_NE(out.find("WM_TRANSIENT_FOR:  not found."), std::string::npos) << out;
}

struct DirectCase {
    const char* screen;
    PixelFormat format;
};

void PrintTo(const DirectCase& c, std::ostream* os) {
    *os << c.screen;
}

class SdlDisplayDirect : public SdlDisplayTest, public ::testing::WithParamInterface<DirectCase> {};

// A 640x480 display of 16-bit depth (or 15, which is 5-5-5 in 16 bits) takes frames as
// they are: no renderer, every pixel where it was put.
TEST_P(SdlDisplayDirect, ModeShowsFramesThroughTheWindowSurface) {
    const DirectCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartServer(c.screen));
    ASSERT_NO_FATAL_FAILURE(ShowExclusive());
    EXPECT_EQ(Driver().Format(), c.format);
    EXPECT_EQ(Driver().CurrentPresentPath(), Path::WindowSurface);

    std::optional<WindowInfo> info = Inspect(Driver().WindowHandle());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->mapState, "IsViewable");
    EXPECT_EQ(info->x, 0);
    EXPECT_EQ(info->y, 0);
    EXPECT_EQ(info->width, kModeWidth);
    EXPECT_EQ(info->height, kModeHeight);

    for (int seed : {0, 7}) {
        SCOPED_TRACE("frame " + std::to_string(seed));
        const Frame frame(Driver().Format(), seed);
        ASSERT_NO_FATAL_FAILURE(Present(frame, seed != 0));
        EXPECT_EQ(Driver().CurrentPresentPath(), Path::WindowSurface);
        EXPECT_TRUE(ScreenShows(WholeFrame(frame)));
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, SdlDisplayDirect,
                         ::testing::Values(DirectCase{"640x480x16", platform::kRgb565},
                                           DirectCase{"640x480x15", platform::kRgb555}),
                         [](const auto& info) {
                             return std::string(info.param.screen).substr(8) + "bit";
                         });

struct ScaledCase {
    const char* screen;
    int width, height;  // of the screen
    double scale;       // of the picture
    int left, top;      // where the picture starts
};

void PrintTo(const ScaledCase& c, std::ostream* os) {
    *os << c.screen;
}

class SdlDisplayScaled : public SdlDisplayTest, public ::testing::WithParamInterface<ScaledCase> {};

// Where 640x480 cannot be had the desktop's mode stays, and the picture is scaled up with
// its aspect kept, sharp, between black bars: by the driver itself into the window's own
// surface, no renderer. A frame that changed in one rectangle shows whole once that is sent.
TEST_P(SdlDisplayScaled, ModeFallsBackToTheDesktopScaled) {
    const ScaledCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartServer(c.screen));
    ASSERT_NO_FATAL_FAILURE(ShowExclusive());
    EXPECT_EQ(Driver().Format(), platform::kRgb565);
    EXPECT_EQ(Driver().CurrentPresentPath(), Path::WindowSurface);

    std::optional<WindowInfo> info = Inspect(Driver().WindowHandle());
    ASSERT_TRUE(info) << "WindowHandle() names no window once the renderer is made";
    EXPECT_EQ(info->mapState, "IsViewable");
    EXPECT_EQ(info->x, 0);
    EXPECT_EQ(info->y, 0);
    EXPECT_EQ(info->width, c.width);
    EXPECT_EQ(info->height, c.height);

    const int pictureW = static_cast<int>(kModeWidth * c.scale + 0.5);
    const int pictureH = static_cast<int>(kModeHeight * c.scale + 0.5);
    Frame frame(Driver().Format(), 0);
    const platform::Rect strip{170, 225, 470, 255};
    for (int seed : {0, 7}) {
        SCOPED_TRACE("frame " + std::to_string(seed));
        if (seed == 0) {
            ASSERT_NO_FATAL_FAILURE(Present(frame));
        } else {
            const Frame other(Driver().Format(), seed);
            for (int y = strip.top; y < strip.bottom; ++y)
                std::copy_n(other.pixels.begin() + y * other.pitch + strip.left,
                            strip.right - strip.left,
                            frame.pixels.begin() + y * frame.pitch + strip.left);
            ASSERT_NO_FATAL_FAILURE(Present(frame, true, std::vector<platform::Rect>{strip}));
        }
        std::vector<Expected> points = ScaledFrame(frame, c.scale, c.left, c.top);
        for (int sy = strip.top; sy < strip.bottom; sy += 7)
            for (int sx = strip.left; sx < strip.right; sx += 37)
                points.push_back({c.left + static_cast<int>((sx + 0.5) * c.scale),
                                  c.top + static_cast<int>((sy + 0.5) * c.scale),
                                  frame.At(sx, sy)});
        // The picture's own corners.
        points.push_back({c.left, c.top, frame.At(0, 0)});
        points.push_back({c.left + pictureW - 1, c.top + pictureH - 1, frame.At(639, 479)});
        // The bars, along their whole length.
        const Rgb black{0, 0, 0};
        for (int x = 0; x < c.width; x += 3)
            for (int y : {0, c.top - 1, c.top + pictureH, c.height - 1})
                if (y >= 0 && y < c.height && (y < c.top || y >= c.top + pictureH))
                    points.push_back({x, y, black});
        for (int y = 0; y < c.height; y += 3)
            for (int x : {0, c.left - 1, c.left + pictureW, c.width - 1})
                if (x >= 0 && x < c.width && (x < c.left || x >= c.left + pictureW))
                    points.push_back({x, y, black});
        EXPECT_TRUE(ScreenShows(points));
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, SdlDisplayScaled,
                         ::testing::Values(ScaledCase{"1280x1024x24", 1280, 1024, 2.0, 0, 32},
                                           ScaledCase{"1024x768x24", 1024, 768, 1.6, 0, 0},
                                           ScaledCase{"1920x1080x24", 1920, 1080, 2.25, 240, 0},
                                           ScaledCase{"1024x600x16", 1024, 600, 1.25, 112, 0}),
                         [](const auto& info) {
                             std::string name = info.param.screen;
                             std::replace(name.begin(), name.end(), 'x', '_');
                             return name;
                         });

TEST_F(SdlDisplayTest, ClicksAreLeftPressAndReleaseOnTheWindow) {
    struct Case {
        const char* name;
        const char* actions;  // xdotool, ID for our window
        int clicks;
    };
    const Case cases[] = {
        {"a click", "mousemove 320 240 click 1", 1},
        {"two clicks", "mousemove 320 240 click --repeat 2 --delay 30 1", 2},
        {"other buttons", "mousemove 320 240 click 3 click 2", 0},
        {"a press alone", "mousemove 320 240 mousedown 1", 0},
        {"another button released while the left is held", "mousemove 320 240 mousedown 1 click 3",
         0},
        {"a release alone",
         "windowunmap --sync ID mousemove 320 240 mousedown 1 windowmap --sync ID mouseup 1", 0},
        {"a press, then a click", "mousemove 320 240 mousedown 3 click 1 mouseup 3", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(StartServer("640x480x16"));  // buttons start released
        ASSERT_NO_FATAL_FAILURE(ShowExclusive());
        ASSERT_EQ(Xdotool(c.actions), 0);
        // A close request, sent once xdotool is done, reaches the window after every
        // button event before it: the case ends there without waiting on a clock.
        ASSERT_TRUE(RequestClose(Display(), Driver().WindowHandle()));
        ASSERT_TRUE(PumpUntil([&] { return Count(Event::Close) >= 1; }));
        EXPECT_EQ(Count(Event::Click), c.clicks);
        EXPECT_EQ(Count(Event::Close), 1);
        ForgetEvents();
    }
}

TEST_F(SdlDisplayTest, ActiveFollowsFocusAndVisibility) {
    struct Case {
        const char* name;
        const char* lose;    // xdotool; HELPER is another program's window
        const char* regain;  // xdotool
    };
    const Case cases[] = {
        {"another window takes the focus", "windowfocus --sync HELPER", "windowfocus --sync ID"},
        {"the window is unmapped", "windowunmap --sync ID", "windowmap --sync ID"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(StartServer("640x480x16"));
        ASSERT_NO_FATAL_FAILURE(ShowExclusive());
        ASSERT_NO_FATAL_FAILURE(StartHelper());
        PumpFor(300ms);  // whatever the start brought has arrived
        ASSERT_TRUE(Driver().Active());
        EXPECT_FALSE(SDL_IsScreenSaverEnabled()) << "the screensaver may come over the banner";
        const std::uint32_t before = Driver().LossCount();

        for (std::uint32_t round = 1; round <= 2; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            ASSERT_EQ(Xdotool(c.lose), 0);
            ASSERT_TRUE(PumpUntil([&] { return !Driver().Active(); })) << "still active";
            PumpFor(500ms);  // late news of the same loss must not count twice
            EXPECT_FALSE(Driver().Active());
            EXPECT_TRUE(SDL_IsScreenSaverEnabled()) << "the screensaver is kept away while away";
            EXPECT_EQ(Driver().LossCount(), before + round);

            ASSERT_EQ(Xdotool(c.regain), 0);
            ASSERT_TRUE(PumpUntil([&] { return Driver().Active(); })) << "not active again";
            PumpFor(500ms);
            EXPECT_TRUE(Driver().Active());
            EXPECT_FALSE(SDL_IsScreenSaverEnabled());
            EXPECT_EQ(Driver().LossCount(), before + round);
        }
    }
}

TEST_F(SdlDisplayTest, LeavingExclusiveUseGivesTheDesktopBack) {
    ASSERT_NO_FATAL_FAILURE(StartServer("640x480x16"));
    ASSERT_NO_FATAL_FAILURE(ShowExclusive());
    SdlDisplay& b = Driver();
    ASSERT_NO_FATAL_FAILURE(Present(Frame(b.Format(), 0)));

    for (int twice = 0; twice < 2; ++twice) ASSERT_NO_THROW(b.RestoreDisplayMode());
    std::optional<WindowInfo> info = Inspect(b.WindowHandle());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->mapState, "IsViewable") << "exclusive use still covers the display";
    EXPECT_EQ(info->width, kModeWidth);

    for (int twice = 0; twice < 2; ++twice) ASSERT_NO_THROW(b.SetExclusive(false));
    EXPECT_FALSE(b.Active());
    info = Inspect(b.WindowHandle());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->mapState, "IsUnMapped");
    const WindowDesc desc = Desc();
    EXPECT_EQ(info->x, desc.left);
    EXPECT_EQ(info->y, desc.top);
    EXPECT_EQ(info->width, desc.width);
    EXPECT_EQ(info->height, desc.height);
    EXPECT_THROW(b.SetDisplayMode(kModeWidth, kModeHeight, 16), DriverError);

    // And the display can be taken again, as after a loss.
    ASSERT_NO_THROW(b.SetExclusive(true));
    ASSERT_NO_THROW(b.SetDisplayMode(kModeWidth, kModeHeight, 16));
    ASSERT_NO_THROW(b.ShowWindow());
    const Frame frame(b.Format(), 3);
    ASSERT_NO_FATAL_FAILURE(Present(frame));
    EXPECT_EQ(b.CurrentPresentPath(), Path::WindowSurface);
    EXPECT_TRUE(ScreenShows(WholeFrame(frame)));

    const std::intptr_t handle = b.WindowHandle();
    EndDriver();
    // Of a server that answers: a look that fails for want of one is no sign the window went.
    ASSERT_EQ(RunTool({"xwininfo", "-root"}, nullptr, true), 0);
    EXPECT_FALSE(Inspect(handle)) << "the window outlived the driver";
}

// Where a window manager keeps new windows from taking the focus, showing the window asks it
// for the activation an application may ask for: _NET_ACTIVE_WINDOW from source 1. The test
// plays a freedesktop window manager just far enough to hear the request.
TEST_F(SdlDisplayTest, ShowingAsksTheWindowManagerForActivation) {
    ASSERT_NO_FATAL_FAILURE(StartServer("640x480x16"));
    ::Display* x = XOpenDisplay(Display().c_str());
    ASSERT_NE(x, nullptr);
    const Window root = DefaultRootWindow(x);
    Window check = XCreateSimpleWindow(x, root, -10, -10, 1, 1, 0, 0, 0);
    const Atom supporting = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
    const Atom active = XInternAtom(x, "_NET_ACTIVE_WINDOW", False);
    for (Window w : {root, check})
        XChangeProperty(x, w, supporting, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&check), 1);
    XSelectInput(x, root, SubstructureNotifyMask);
    XSync(x, False);

    SdlDisplay& b = NewDriver();
    ASSERT_NO_THROW(b.CreateWindow(Desc()));
    ASSERT_NO_THROW(b.ShowWindow());
    std::vector<long> sources;  // of the requests for our window
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (std::chrono::steady_clock::now() < deadline) {
        while (XPending(x)) {
            XEvent e;
            XNextEvent(x, &e);
            if (e.type == ClientMessage && e.xclient.message_type == active &&
                static_cast<std::intptr_t>(e.xclient.window) == b.WindowHandle())
                sources.push_back(e.xclient.data.l[0]);
        }
        if (!sources.empty()) break;
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_NE(std::find(sources.begin(), sources.end(), 1L), sources.end())
        << sources.size() << " activation requests, none from an application";
    EndDriver();
    XCloseDisplay(x);
}

// A freedesktop window manager played far enough to hear requests, name windows active and
// answer a request for frame extents in turn, after what it was asked before; and to start
// again as jwm does on every change of the screen's size: its check window named anew, what it
// was asked just before dropped, and another window named active on its own.
class PlayedManager {
  public:
    explicit PlayedManager(const std::string& display) : x_(XOpenDisplay(display.c_str())) {
        if (!x_) return;
        root_ = DefaultRootWindow(x_);
        check_ = XCreateSimpleWindow(x_, root_, -10, -10, 1, 1, 0, 0, 0);
        Atom supported[] = {Name("_NET_ACTIVE_WINDOW"), Name("_NET_REQUEST_FRAME_EXTENTS"),
                            Name("_NET_WM_STATE"), Name("_NET_WM_STATE_FULLSCREEN")};
        XChangeProperty(x_, root_, Name("_NET_SUPPORTED"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(supported), std::size(supported));
        XSelectInput(x_, root_, SubstructureNotifyMask);
        StartAgain();
    }
    PlayedManager(const PlayedManager&) = delete;
    PlayedManager& operator=(const PlayedManager&) = delete;
    ~PlayedManager() {
        if (x_) XCloseDisplay(x_);
    }
    bool Up() const { return x_ != nullptr; }

    // What it does with what it hears: activates the window an application asks for, and
    // answers in turn. It always iconifies the window asked for, naming the other one active.
    bool activates = true, answers = true;

    // Names `window` active; 0 for none.
    void Activate(unsigned long window) {
        Window w = window;
        XChangeProperty(x_, root_, Name("_NET_ACTIVE_WINDOW"), XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&w), 1);
        XSync(x_, False);
    }
    // Starts again: what reached it before is dropped, its check window named anew.
    void StartAgain() {
        XSync(x_, False);
        while (XPending(x_)) {
            XEvent e;
            XNextEvent(x_, &e);
        }
        for (Window w : {root_, check_})
            XChangeProperty(x_, w, Name("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(&check_), 1);
        XSync(x_, False);
    }
    // Handles what reached it, in turn. `other` is the window it names active when ours goes.
    void Serve(unsigned long other) {
        while (XPending(x_)) {
            XEvent e;
            XNextEvent(x_, &e);
            if (e.type != ClientMessage) continue;
            const Atom type = e.xclient.message_type;
            if (type == Name("_NET_ACTIVE_WINDOW")) {
                ++activations;
                if (activates) Activate(e.xclient.window);
            } else if (type == Name("WM_CHANGE_STATE") && e.xclient.data.l[0] == IconicState) {
                ++iconifications;
                Activate(other);
            } else if (type == Name("_NET_REQUEST_FRAME_EXTENTS") && answers) {
                long extents[4] = {0, 0, 0, 0};
                XChangeProperty(x_, e.xclient.window, Name("_NET_FRAME_EXTENTS"), XA_CARDINAL, 32,
                                PropModeReplace, reinterpret_cast<unsigned char*>(extents), 4);
                XSync(x_, False);
            }
        }
    }
    int activations = 0, iconifications = 0;  // requests heard

  private:
    Atom Name(const char* name) { return XInternAtom(x_, name, False); }

    ::Display* x_;
    Window root_ = 0, check_ = 0;
};

// The window manager's own choices while it handles a return or a step aside, and when it
// starts again on the mode switch (which drops what it was just asked), are not the person's:
// a return stays a return once it has answered, a step aside a step aside; asked what it
// forgot, it answers with the focus as it means it, or never, and then the focus is as it says.
TEST_F(SdlDisplayTest, TheWindowManagersFocusBeforeItAnswersIsNotThePersons) {
    struct Case {
        const char* name;
        bool back;                // starts again on the return, else on the step aside
        bool activates, answers;  // once started again
        bool activeAtEnd;
    };
    const Case cases[] = {
        {"back, it activates ours and answers", true, true, true, true},
        {"back, it keeps the other active and answers", true, false, true, false},
        {"back, it never answers", true, false, false, false},
        {"aside, it iconifies ours and answers", false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(StartServer("640x480x16"));
        PlayedManager wm(Display());
        ASSERT_TRUE(wm.Up());
        ASSERT_NO_FATAL_FAILURE(StartHelper());
        ASSERT_NO_FATAL_FAILURE(ShowExclusive());
        const unsigned long ours = Driver().WindowHandle(), other = std::stoul(HelperId());
        const auto serve = [&] { wm.Serve(other); };
        const auto until = [&](bool active, bool serving = true) {
            return PumpUntil([&] {
                if (serving) serve();
                return Driver().Active() == active;
            });
        };
        wm.Activate(ours);
        ASSERT_TRUE(until(true));
        const std::uint32_t losses = Driver().LossCount();

        // The person picks the other window (and then ours again): the program takes it up and
        // asks the manager, which starts again before it has handled that, and names a window
        // active on its own.
        wm.Activate(other);
        if (c.back) {
            ASSERT_TRUE(until(false));
            wm.Activate(ours);
        }
        ASSERT_TRUE(until(c.back, false));
        const int asked = wm.activations, iconified = wm.iconifications;
        wm.StartAgain();
        wm.Activate(c.back ? other : ours);
        wm.activates = c.activates;
        wm.answers = c.answers;
        // Until what it forgot is asked again (and, as it serves in turn, that answered too).
        bool turned = false;
        const bool askedAgain = PumpUntil([&] {
            serve();
            turned = turned || Driver().Active() != c.back;
            return turned || (c.back ? wm.activations > asked : wm.iconifications > iconified);
        });
        EXPECT_FALSE(turned) << "the manager's own choice was taken for the person's";
        EXPECT_TRUE(askedAgain) << (c.back ? "ours not asked for again" : "not iconified again");
        ASSERT_TRUE(until(c.activeAtEnd)) << "the focus the manager gave in the end not heeded";
        PumpFor(300ms);
        EXPECT_EQ(Driver().Active(), c.activeAtEnd);
        EXPECT_EQ(Driver().LossCount(), losses + 1 + (c.back && !c.activeAtEnd ? 1 : 0));
        EndDriver();
    }
}

// DISPLAY=:N.1 names the second X screen: the window is made there and covers it.
TEST_F(SdlDisplayTest, DisplayNamingTheSecondScreenOpensOnIt) {
    ASSERT_NO_FATAL_FAILURE(StartServer("640x480x16", {"-screen", "1", "800x600x16"}));
    const std::string second = Display() + ".1";
    ScopedEnv display("DISPLAY", second);
    ASSERT_NO_FATAL_FAILURE(ShowExclusive());
    PumpFor(200ms);
    ::Display* x = XOpenDisplay(second.c_str());
    ASSERT_NE(x, nullptr);
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(x, static_cast<Window>(Driver().WindowHandle()), &attributes));
    EXPECT_EQ(XScreenNumberOfScreen(attributes.screen), 1);
    EXPECT_EQ(attributes.width, 800);
    EXPECT_EQ(attributes.height, 600);
    XCloseDisplay(x);
    EndDriver();
}

// A display of fewer bits than a 16-bit frame needs is refused at once, by its depth.
TEST_F(SdlDisplayTest, AnEightBitDisplayIsRefusedByItsDepth) {
    ASSERT_NO_FATAL_FAILURE(StartServer("1024x768x8"));
    SdlDisplay& b = NewDriver();
    try {
        b.CreateWindow(Desc());
        ADD_FAILURE() << "CreateWindow took an 8-bit display";
    } catch (const DriverError& e) {
        EXPECT_STREQ(e.what(),
                     "the display's depth of 8 bits per pixel is not supported; it needs 15 "
                     "bits or more");
    }
    EXPECT_EQ(b.WindowHandle(), 0);
    EXPECT_THROW(b.ShowWindow(), DriverError);
}

// With no window manager, a screen split into two RandR monitors is one display to SDL;
// exclusive use covers the primary monitor and leaves the other alone.
TEST_F(SdlDisplayTest, ExclusiveUseCoversThePrimaryMonitorOnly) {
    ASSERT_NO_FATAL_FAILURE(StartServer("1280x480x16"));
    if (!OnPath("xrandr")) GTEST_SKIP() << "xrandr is not installed";
    ASSERT_EQ(
        RunTool({"xrandr", "--setmonitor", "left", "640/170x480/130+0+0", "none"}, nullptr, true),
        0);
    // "*": the primary one, which is not the first.
    ASSERT_EQ(RunTool({"xrandr", "--setmonitor", "*right", "640/170x480/130+640+0", "screen"},
                      nullptr, true),
              0);
    ASSERT_NO_FATAL_FAILURE(ShowExclusive());
    PumpFor(200ms);
    std::optional<WindowInfo> info = Inspect(Driver().WindowHandle());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->x, 640);
    EXPECT_EQ(info->y, 0);
    EXPECT_EQ(info->width, 640);
    EXPECT_EQ(info->height, 480);
    const Frame frame(Driver().Format(), 5);
    ASSERT_NO_FATAL_FAILURE(Present(frame));
    // The left monitor's black untouched.
    std::vector<Expected> points;
    for (int y = 0; y < 480; y += 7)
        for (int x = 0; x < 640; x += 7) points.push_back({x, y, Rgb{}});
    EXPECT_TRUE(ScreenShows(points));
}

// What the screen shows of a frame: all of it on a 640x480 screen, where it is shown as it
// is; points of the scaled picture elsewhere.
std::vector<Expected> OnScreen(const Frame& frame, const char* screen) {
    if (std::string(screen).rfind("640x480x", 0) == 0) return WholeFrame(frame);
    if (std::string(screen) == "1280x1024x24") return ScaledFrame(frame, 2.0, 0, 32);
    ADD_FAILURE() << "no picture known for " << screen;
    return {};
}

// A window uncovered gets its picture back from the driver: the whole of the last frame,
// also where the frames since sent only what changed (a strip, then nothing). Xvfb keeps no
// backing store, so what was under the other window is gone until the driver draws it.
TEST_F(SdlDisplayTest, AnUncoveredWindowShowsTheLastFrameAgain) {
    for (const char* screen : {"640x480x16", "1280x1024x24"}) {
        SCOPED_TRACE(screen);
        ASSERT_NO_FATAL_FAILURE(StartServer(screen));
        ASSERT_NO_FATAL_FAILURE(ShowExclusive());
        PumpFor(200ms);
        Frame frame(Driver().Format(), 5);
        ASSERT_NO_FATAL_FAILURE(Present(frame));
        // A strip across the part the other window is about to cover changes.
        const platform::Rect strip{400, 30, 640, 60};
        const Frame other(Driver().Format(), 9);
        for (int y = strip.top; y < strip.bottom; ++y)
            std::copy_n(other.pixels.begin() + y * other.pitch + strip.left,
                        strip.right - strip.left,
                        frame.pixels.begin() + y * frame.pitch + strip.left);
        ASSERT_NO_FATAL_FAILURE(Present(frame, true, std::vector<platform::Rect>{strip}));
        ASSERT_NO_FATAL_FAILURE(StartHelper());  // over the top right of the picture
        ASSERT_NO_FATAL_FAILURE(Present(frame, true, std::vector<platform::Rect>{}));
        StopHelper();
        PumpFor(300ms);
        EXPECT_TRUE(ScreenShows(OnScreen(frame, screen)));
    }
}

// A frame presented while nothing of the window is on the screen goes up once the window is
// back: the screen always shows the last frame presented, with no repaint by the program.
TEST_F(SdlDisplayTest, FrameKeptWhileAwayShowsOnceBack) {
    struct Case {
        const char* name;
        const char* screen;
        const char* away;  // xdotool; null: the frame comes before the window is first shown
        const char* back;
        bool stillSeen;  // the window stays on the screen while away
    };
    const Case cases[] = {
        {"before the window is shown", "640x480x16", nullptr, nullptr, false},
        {"before the window is shown, scaled", "1280x1024x24", nullptr, nullptr, false},
        {"while unmapped", "640x480x16", "windowunmap --sync ID", "windowmap --sync ID", false},
        {"while unmapped, scaled", "1280x1024x24", "windowunmap --sync ID", "windowmap --sync ID",
         false},
        {"while the focus is elsewhere", "640x480x16", "windowfocus --sync ROOT",
         "windowfocus --sync ID", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(StartServer(c.screen));
        const Frame first(platform::kRgb565, 2), kept(platform::kRgb565, 11);
        if (!c.away) {
            SdlDisplay& d = NewDriver();
            ASSERT_NO_THROW(d.CreateWindow(Desc()));
            ASSERT_NO_THROW(d.SetExclusive(true));
            ASSERT_NO_THROW(d.SetDisplayMode(kModeWidth, kModeHeight, 16));
            ASSERT_NO_FATAL_FAILURE(Present(kept, true));
            ASSERT_NO_THROW(d.ShowWindow());
            PumpFor(300ms);  // the program's repaint would come here; this one does not
            EXPECT_TRUE(ScreenShows(OnScreen(kept, c.screen)));
            continue;
        }
        ASSERT_NO_FATAL_FAILURE(ShowExclusive());
        PumpFor(300ms);
        ASSERT_NO_FATAL_FAILURE(Present(first));
        ASSERT_TRUE(ScreenShows(OnScreen(first, c.screen)));

        ASSERT_EQ(Xdotool(c.away), 0);
        ASSERT_TRUE(PumpUntil([&] { return !Driver().Active(); }));
        ASSERT_NO_FATAL_FAILURE(Present(kept, true));
        if (c.stillSeen) {
            std::optional<Screenshot> shot = TakeScreenshot();
            ASSERT_TRUE(shot);
            EXPECT_TRUE(Shows(*shot, OnScreen(first, c.screen)))
                << "a frame presented while away reached the screen";
        }

        ASSERT_EQ(Xdotool(c.back), 0);
        ASSERT_TRUE(PumpUntil([&] { return Driver().Active(); }));
        PumpFor(300ms);
        EXPECT_TRUE(ScreenShows(OnScreen(kept, c.screen)));
    }
}

TEST_F(SdlDisplayTest, AWaitEndsWithAnEventOrAtItsTimeOut) {
    struct Case {
        const char* name;
        const char* during;  // xdotool, 200 ms into the wait ("TERM": SIGTERM); null for none
        int timeoutMs;
        std::optional<Event> event;  // what Wait gives; nullopt: it returns false
        bool activeAfter;
    };
    const Case cases[] = {
        // With nothing to end it, and with a close pending, as every driver: EventsContract.h.
        {"nothing happens, no time-out", nullptr, 0, std::nullopt, true},
        {"a click arriving during the wait", "mousemove 320 240 click 1", 20000, Event::Click,
         true},
        // No event for the program, but news it must see at once.
        {"the focus lost during the wait", "windowfocus --sync HELPER", 20000, std::nullopt, false},
        // No event either: the request is the system driver's to report.
        {"a request to end during the wait", "TERM", 20000, std::nullopt, true},
    };
    // As the host wires them: the system driver's requests to end wake the display's waits.
    platform::PosixSystem system;
    system.WatchTermination(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(StartServer("640x480x16"));
        ASSERT_NO_FATAL_FAILURE(ShowExclusive());
        ASSERT_NO_FATAL_FAILURE(StartHelper());
        ASSERT_EQ(Xdotool("windowfocus --sync ID"), 0);
        PumpFor(300ms);  // whatever the start brought has arrived
        ASSERT_TRUE(Driver().Active());
        std::thread during;
        const bool terminate = c.during && std::string(c.during) == "TERM";
        Driver().WakeOn(system.TerminationFd());
        if (terminate) {
            during = std::thread([] {
                std::this_thread::sleep_for(200ms);
                kill(getpid(), SIGTERM);
            });
        } else if (c.during) {
            std::vector<std::string> args{"sh", "-c", "sleep 0.2; xdotool \"$@\"", "sh"};
            std::istringstream words(c.during);
            for (std::string w; words >> w;)
                args.push_back(w == "ID" ? Id() : w == "HELPER" ? HelperId() : w);
            during = std::thread([args] { RunTool(args); });
        }
        Event e{};
        const auto start = std::chrono::steady_clock::now();
        // As the program waits: look, take what came, look again until the time is up.
        bool got = false, ended = false;
        for (;;) {
            const auto left =
                std::chrono::milliseconds(c.timeoutMs) - (std::chrono::steady_clock::now() - start);
            Driver().WaitForEvent(static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(left).count()));
            got = Driver().Poll(e);
            ended = system.TakeTerminationRequest();
            if (got || ended || !Driver().Active() ||
                std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(c.timeoutMs))
                break;
        }
        const auto waited = std::chrono::steady_clock::now() - start;
        if (during.joinable()) during.join();
        EXPECT_EQ(got, c.event.has_value());
        if (got && c.event) {
            EXPECT_EQ(e, *c.event);
        }
        EXPECT_EQ(Driver().Active(), c.activeAfter);
        EXPECT_EQ(ended, terminate);
        // Bounds far from any timing: an event or news ends the wait long before its time-out,
        // and with nothing to end it the wait lasts its time-out (SDL's clock counts whole ms).
        if (c.event || !c.activeAfter || terminate) {
            EXPECT_LT(waited, kPatience);
        } else {
            EXPECT_GE(waited, std::chrono::milliseconds(c.timeoutMs) - 2ms);
        }
    }
    system.WatchTermination(false);
}

// Whatever the X server says of its mode's refresh (Xvfb's modes have no dot clock, so
// perhaps 0), and 0 before there is a display.
TEST_F(SdlDisplayTest, RefreshRateIsTheCurrentModes) {
    if (!OnPath("xrandr")) GTEST_SKIP() << "xrandr is not installed";
    EXPECT_EQ(NewDriver().RefreshRateHz(), 0);
    for (const char* screen : {"640x480x16", "1024x768x24"}) {
        SCOPED_TRACE(screen);
        ASSERT_NO_FATAL_FAILURE(StartServer(screen));
        ASSERT_NO_FATAL_FAILURE(ShowExclusive());
        std::string out;
        ASSERT_EQ(RunTool({"xrandr", "--current"}, &out), 0);
        // The current mode's line: "   640x480     60.00*+".
        const auto star = out.find('*');
        ASSERT_NE(star, std::string::npos) << out;
        const auto start = out.find_last_of(' ', star) + 1;
        const double hz = std::stod(out.substr(start, star - start));
        const int rate = Driver().RefreshRateHz();
        EXPECT_GE(rate, 0);
        EXPECT_LE(std::abs(rate - static_cast<int>(std::lround(hz))), 1) << out;
    }
}

// The entry point's way in: display and events are one SDL driver, so events are its window's;
// every contract has a driver.
TEST(SdlHost, ServesDisplayAndEventsFromOneSdlDriver) {
    const std::unique_ptr<platform::Host> host = platform::OpenHost();
    ASSERT_TRUE(host);
    const platform::Drivers& drivers = host->Drivers();
    auto* display = dynamic_cast<SdlDisplay*>(drivers.display);
    auto* events = dynamic_cast<SdlDisplay*>(drivers.events);
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display, events);
    EXPECT_NE(drivers.system, nullptr);
    EXPECT_NE(drivers.fonts, nullptr);
    EXPECT_EQ(drivers.display->WindowHandle(), 0) << "a window before CreateWindow";
}

}  // namespace
