// The SDL driver on an X server of its own (Xvfb), through the display and events suites;
// skipped where no Xvfb can start. The window system's part (a loss, an expose) is done with Xlib.
#include <unistd.h>

#include <optional>
#include <string>

#include "platform/sdl/SdlDisplay.h"
#include "tests/contract/DisplayContract.h"
#include "tests/contract/EventsContract.h"
#include "tests/contract/XvfbScreen.h"

namespace {

class SdlOnXvfb {
  public:
    static std::string Unavailable() { return contract::XvfbScreen::Unavailable(); }
    static bool Screens(int, int) { return true; }

    void Start(int screenWidth, int screenHeight) {
        driver_.reset();
        ASSERT_NO_FATAL_FAILURE(screen_.Open(screenWidth, screenHeight));
        driver_.emplace();
    }
    platform::sdl::SdlDisplay& Display() { return *driver_; }
    platform::Events& Events() { return *driver_; }
    void Lose() {
        XUnmapWindow(screen_.X(), Id());
        XSync(screen_.X(), False);
    }
    void Regain() {
        XMapWindow(screen_.X(), Id());
        XSync(screen_.X(), False);
    }
    void Uncover() { screen_.Uncover(); }
    void Click() { screen_.Click(Id()); }
    void RequestClose() { screen_.RequestClose(Id()); }
    std::int64_t NowMs() { return screen_.NowMs(); }
    std::optional<contract::Screen> Grab() { return screen_.Grab(); }
    void Wait(int ms) { usleep(static_cast<useconds_t>(ms) * 1000); }

  private:
    ::Window Id() const { return static_cast<::Window>(driver_->WindowHandle()); }

    contract::XvfbScreen screen_;
    std::optional<platform::sdl::SdlDisplay> driver_;  // after the server: it goes first
};

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(Sdl, DisplayContract, SdlOnXvfb);
INSTANTIATE_TYPED_TEST_SUITE_P(Sdl, EventsContract, SdlOnXvfb);
