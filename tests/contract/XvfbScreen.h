// The X side of the display suite's fixtures on Xvfb: a server of the size asked for (kept
// while the size stays), a connection of the fixture's own, a window over the screen and
// gone again, and what the screen shows.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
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
    // A primary click in the middle of `window`, as the server would send it.
    void Click(::Window window) {
        XWindowAttributes at{};
        XGetWindowAttributes(x_, window, &at);
        XEvent e{};
        e.xbutton.window = window;
        e.xbutton.root = DefaultRootWindow(x_);
        e.xbutton.x = at.width / 2;
        e.xbutton.y = at.height / 2;
        e.xbutton.same_screen = True;
        e.xbutton.button = Button1;
        for (const int type : {ButtonPress, ButtonRelease}) {
            e.xbutton.type = type;
            e.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
            XSendEvent(x_, window, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask,
                       &e);
        }
        XSync(x_, False);
    }
    // The window manager's request that `window` close (WM_DELETE_WINDOW).
    void RequestClose(::Window window) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = window;
        e.xclient.message_type = XInternAtom(x_, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(XInternAtom(x_, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(x_, window, False, NoEventMask, &e);
        XSync(x_, False);
    }
    static std::int64_t NowMs() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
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
