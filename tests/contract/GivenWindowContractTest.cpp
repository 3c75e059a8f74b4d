// The driver for a window another program gives, through the display and events suites on an X
// server of its own (Xvfb); skipped where no Xvfb can start. The fixture is the giver: as the
// screensaver daemon does, it makes a plain window of the screen's size on its own
// connection, maps it and names it to the driver, as --window-id does; a loss is the giver
// unmapping it.
#include <unistd.h>

#include <optional>
#include <string>

#include "platform/givenwindow/GivenWindowDisplay.h"
#include "tests/contract/DisplayContract.h"
#include "tests/contract/EventsContract.h"
#include "tests/contract/XvfbScreen.h"

namespace {

class GivenWindowOnXvfb {
  public:
    static std::string Unavailable() { return contract::XvfbScreen::Unavailable(); }
    static bool Screens(int, int) { return true; }

    void Start(int screenWidth, int screenHeight) {
        driver_.reset();
        if (window_ && screen_.X()) XDestroyWindow(screen_.X(), window_);
        window_ = 0;
        ASSERT_NO_FATAL_FAILURE(screen_.Open(screenWidth, screenHeight));
        ::Display* x = screen_.X();
        XSetWindowAttributes a{};
        a.background_pixel = BlackPixel(x, DefaultScreen(x));
        window_ = XCreateWindow(x, DefaultRootWindow(x), 0, 0, screenWidth, screenHeight, 0,
                                CopyFromParent, InputOutput, CopyFromParent, CWBackPixel, &a);
        XMapRaised(x, window_);
        XSync(x, False);
        driver_.emplace(window_);
    }
    platform::givenwindow::GivenWindowDisplay& Display() { return *driver_; }
    platform::Events& Events() { return *driver_; }
    void Lose() {
        XUnmapWindow(screen_.X(), window_);
        XSync(screen_.X(), False);
    }
    void Regain() {
        XMapRaised(screen_.X(), window_);
        XSync(screen_.X(), False);
    }
    void Uncover() { screen_.Uncover(); }
    // The giver destroys its window: the program has nothing left to draw on. No clicks: a
    // given window's input is the giver's.
    void RequestClose() {
        XDestroyWindow(screen_.X(), window_);
        XSync(screen_.X(), False);
        window_ = 0;
    }
    std::int64_t NowMs() { return screen_.NowMs(); }
    std::optional<contract::Screen> Grab() { return screen_.Grab(); }
    void Wait(int ms) { usleep(static_cast<useconds_t>(ms) * 1000); }

  private:
    contract::XvfbScreen screen_;
    ::Window window_ = 0;  // the giver's
    std::optional<platform::givenwindow::GivenWindowDisplay>
        driver_;  // after the server: it goes first
};

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(GivenWindow, DisplayContract, GivenWindowOnXvfb);
INSTANTIATE_TYPED_TEST_SUITE_P(GivenWindow, EventsContract, GivenWindowOnXvfb);
