// The X side of the display suite's fixtures on Xvfb: a server of the size asked for (kept
// while the size stays), a connection of the fixture's own, a window over the screen and
// gone again, and what the screen shows.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "tests/XvfbServer.h"
#include "tests/contract/DisplayContract.h"

// Last: Xlib's macros (None, Bool, ...) must not meet the code above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace contract {

class XvfbScreen {
  public:
    static std::string Unavailable() {
        return tests::OnPath("Xvfb") ? "" : "Xvfb is not installed";
    }
    XvfbScreen() = default;
    XvfbScreen(const XvfbScreen&) = delete;
    XvfbScreen& operator=(const XvfbScreen&) = delete;
    ~XvfbScreen() { End(); }

    // A screen of that size (16 bits at 640x480, else 24), DISPLAY naming it.
    void Open(int width, int height) {
        const std::string screen =
            std::to_string(width) + "x" + std::to_string(height) + (width == 640 ? "x16" : "x24");
        if (screen == screen_) return;
        End();
        server_.emplace(screen);
        ASSERT_FALSE(server_->Display().empty()) << "Xvfb -screen 0 " << screen << " did not start";
        setenv("DISPLAY", server_->Display().c_str(), 1);
        x_ = XOpenDisplay(server_->Display().c_str());
        ASSERT_NE(x_, nullptr);
        screen_ = screen;
    }
    // The server goes; whatever drew on it must have gone before.
    void End() {
        if (x_) XCloseDisplay(x_);
        x_ = nullptr;
        server_.reset();
        screen_.clear();
    }
    ::Display* X() const { return x_; }

    // Another window over the screen's top left, then gone: the server leaves the picture
    // under it to be made again.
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
    std::optional<Screen> Grab() {
        XSync(x_, False);
        const int w = DisplayWidth(x_, DefaultScreen(x_)), h = DisplayHeight(x_, DefaultScreen(x_));
        XImage* image = XGetImage(x_, DefaultRootWindow(x_), 0, 0, w, h, AllPlanes, ZPixmap);
        if (!image) return std::nullopt;
        Screen s{w, h, std::vector<std::uint32_t>(static_cast<std::size_t>(w) * h)};
        const platform::PixelFormat f{static_cast<std::uint32_t>(image->red_mask),
                                      static_cast<std::uint32_t>(image->green_mask),
                                      static_cast<std::uint32_t>(image->blue_mask)};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                s.rgb[static_cast<std::size_t>(y) * w + x] =
                    image->bits_per_pixel == 16 ? Rgb(static_cast<std::uint16_t>(p), f)
                                                : static_cast<std::uint32_t>(p & 0xFFFFFF);
            }
        XDestroyImage(image);
        return s;
    }

  private:
    std::optional<tests::Xvfb> server_;
    std::string screen_;
    ::Display* x_ = nullptr;
};

}  // namespace contract
