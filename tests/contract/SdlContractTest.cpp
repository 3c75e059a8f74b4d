// The SDL driver on an X server of its own (Xvfb), through the shared suites; skipped where
// no Xvfb can start. The window system's part (a loss, an expose) is done with Xlib.
#include <optional>
#include <string>

#include "platform/sdl/SdlDisplay.h"
#include "tests/XvfbServer.h"
#include "tests/contract/DisplayContract.h"

// Last: Xlib's macros (None, Bool, ...) must not meet the code above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

class SdlOnXvfb {
  public:
    static std::string Unavailable() {
        return tests::OnPath("Xvfb") ? "" : "Xvfb is not installed";
    }
    static bool Screens(int, int) { return true; }
    ~SdlOnXvfb() { End(); }

    void Start(int screenWidth, int screenHeight) {
        const std::string screen = std::to_string(screenWidth) + "x" +
                                   std::to_string(screenHeight) +
                                   (screenWidth == 640 ? "x16" : "x24");
        driver_.reset();
        if (screen != screen_) {
            End();
            server_.emplace(screen);
            ASSERT_FALSE(server_->Display().empty())
                << "Xvfb -screen 0 " << screen << " did not start";
            setenv("DISPLAY", server_->Display().c_str(), 1);
            x_ = XOpenDisplay(server_->Display().c_str());
            ASSERT_NE(x_, nullptr);
            screen_ = screen;
        }
        driver_.emplace();
    }
    platform::Display& Display() { return *driver_; }
    platform::Events& Events() { return *driver_; }
    void Lose() {
        XUnmapWindow(x_, Id());
        XSync(x_, False);
    }
    void Regain() {
        XMapWindow(x_, Id());
        XSync(x_, False);
    }
    // Another window over ours, then gone: the server leaves our picture to be made again.
    void Uncover() {
        XSetWindowAttributes a{};
        a.override_redirect = True;
        a.background_pixel = WhitePixel(x_, DefaultScreen(x_));
        const ::Window cover =
            XCreateWindow(x_, DefaultRootWindow(x_), 0, 0, 400, 300, 0, CopyFromParent, InputOutput,
                          CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
        XMapRaised(x_, cover);
        XSync(x_, False);
        XClearWindow(x_, cover);
        XSync(x_, False);
        XDestroyWindow(x_, cover);
        XSync(x_, False);
    }
    std::optional<contract::Screen> Grab() {
        XSync(x_, False);
        const int w = DisplayWidth(x_, DefaultScreen(x_)), h = DisplayHeight(x_, DefaultScreen(x_));
        XImage* image = XGetImage(x_, DefaultRootWindow(x_), 0, 0, w, h, AllPlanes, ZPixmap);
        if (!image) return std::nullopt;
        contract::Screen s{w, h, std::vector<std::uint32_t>(static_cast<std::size_t>(w) * h)};
        const platform::PixelFormat f{static_cast<std::uint32_t>(image->red_mask),
                                      static_cast<std::uint32_t>(image->green_mask),
                                      static_cast<std::uint32_t>(image->blue_mask)};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                s.rgb[static_cast<std::size_t>(y) * w + x] =
                    image->bits_per_pixel == 16 ? contract::Rgb(static_cast<std::uint16_t>(p), f)
                                                : static_cast<std::uint32_t>(p & 0xFFFFFF);
            }
        XDestroyImage(image);
        return s;
    }
    void Wait(int ms) { usleep(static_cast<useconds_t>(ms) * 1000); }

  private:
    ::Window Id() const { return static_cast<::Window>(driver_->WindowHandle()); }
    void End() {
        driver_.reset();
        if (x_) XCloseDisplay(x_);
        x_ = nullptr;
        server_.reset();
        screen_.clear();
    }

    std::optional<tests::Xvfb> server_;
    std::string screen_;
    ::Display* x_ = nullptr;
    std::optional<platform::sdl::SdlDisplay> driver_;  // after the server: it goes first
};

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(Sdl, DisplayContract, SdlOnXvfb);
