/*
 * Shows the program's frames inside an X window that belongs to another program. Creation opens
 * the connection, checks that the window exists and has a usable depth, and builds an image of its
 * size. Each present stores the frame, then scales it into that image and sends the rectangles
 * drawn. Poll turns the window's events into the program's, and along the way redraws the stored
 * frame when the window is exposed, resized or mapped. X errors arrive late, through process-wide
 * handlers, so they are looked at after a sync; one that shows the window destroyed sets the same
 * flag as its destroy event.
 */
#include "platform/givenwindow/GivenWindowDisplay.h"

#include <poll.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "platform/Clock.h"
#include "platform/DriverError.h"
#include "platform/givenwindow/XErrors.h"
#include "platform/x11/WindowImage.h"

namespace platform::givenwindow {

namespace {

// Window ids are written in hexadecimal, as X tools print them: 26 gives 0x1a. The longest 64-bit
// id takes 18 characters and the terminator, so 24 are enough.
std::string Hex(unsigned long id) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%lx", id);
    return text;
}

// The window a window manager covers the root with and names in __SWM_VROOT, if any: what a
// hack on "the root" draws on, as a person sees it.
Window VirtualRoot(::Display* x, Window root) {
    // True asks only for an existing atom: if no client ever named it, no window can carry the
    // property and the search is skipped.
    const Atom vroot = XInternAtom(x, "__SWM_VROOT", True);
    if (vroot == None) return root;
    Window unusedRoot = 0, unusedParent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(x, root, &unusedRoot, &unusedParent, &children, &count)) return root;
    Window found = root;
    for (unsigned i = 0; i < count && found == root; ++i) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        // Xlib hands back format 32 items as longs, even where a long has 64 bits, so the value
        // can be read as a Window directly.
        if (XGetWindowProperty(x, children[i], vroot, 0, 1, False, XA_WINDOW, &type, &format,
                               &items, &after, &data) == Success &&
            type == XA_WINDOW && format == 32 && items == 1)
            found = *reinterpret_cast<Window*>(data);
        if (data) XFree(data);
    }
    if (children) XFree(children);
    return found;
}

}  // namespace

GivenWindowDisplay::GivenWindowDisplay(std::uint64_t window) : asked_(window) {}

GivenWindowDisplay::~GivenWindowDisplay() {
    // Without a connection the error handlers were not installed either, so there is nothing to
    // undo.
    if (!x_) return;
    image_.reset();
    if (gc_) XFreeGC(x_, static_cast<GC>(gc_));
    // Only what the program made goes; the window stays as it was found.
    XCloseDisplay(x_);
    // Last, because closing the display still syncs, and errors that arrive then must meet our
    // handlers.
    RemoveErrorHandlers();
}

void GivenWindowDisplay::DoCreateWindow(const WindowDesc& desc) {
    ::Display* x = XOpenDisplay(nullptr);
    if (!x) {
        const char* name = std::getenv("DISPLAY");
        throw DriverError(
            std::string("cannot open the display") +
            (name ? std::string(" (DISPLAY=") + name + ")" : std::string(" (DISPLAY is not set)")));
    }
    // Stored before anything below can throw, so that the destructor closes the connection after a
    // failed start.
    x_ = x;
    InstallErrorHandlers(desc.caption);
    const Window root = DefaultRootWindow(x);
    window_ = asked_ != 0 ? static_cast<Window>(asked_) : VirtualRoot(x, root);

    XWindowAttributes a{};
    const Status got = XGetWindowAttributes(x, window_, &a);
    XSync(x, False);
    // Taking the refusal also clears it, so later checks do not see this one again.
    if (!got || TakeRefusal().code != 0)
        throw DriverError("there is no window " + Hex(window_) + " to draw in");
    if (a.depth < 15)
        throw DriverError("the window's depth of " + std::to_string(a.depth) +
                          " bits per pixel is not supported; it needs 15 bits or more");
    // Windows of 15 or 16 bits take frames in their visual's own masks. Deeper ones leave format_
    // at RGB 5-6-5, and the scaler widens the pixels.
    if (a.depth <= 16) {
        format_ = {static_cast<std::uint32_t>(a.visual->red_mask),
                   static_cast<std::uint32_t>(a.visual->green_mask),
                   static_cast<std::uint32_t>(a.visual->blue_mask)};
        if (!IsRgb16(format_))
            throw DriverError("the window's " + std::to_string(a.depth) +
                              "-bit visual has no usable colour masks");
    }
    visual_ = a.visual;
    depth_ = a.depth;
    // Its size, its mapping, its end and its exposures; never its buttons or keys.
    XSelectInput(x, window_, StructureNotifyMask | ExposureMask);
    gc_ = XCreateGC(x, window_, 0, nullptr);
    width_ = a.width;
    height_ = a.height;
    Resize();
    CheckErrors("CreateWindow");
    // Focus is fixed at true, so being active depends on the mapping alone. A window mapped under
    // an unmapped parent is not IsUnmapped and counts as shown.
    activity_.Update({.shown = a.map_state != IsUnmapped, .focused = true});
}

void GivenWindowDisplay::DoShowWindow() {
    ShowKeptFrame();
}

std::intptr_t GivenWindowDisplay::WindowHandle() const {
    return static_cast<std::intptr_t>(window_);
}

// The bits per pixel go unused, since the pixel format follows from the window's depth.
void GivenWindowDisplay::DoSetDisplayMode(int width, int height, int) {
    // The screen keeps its own mode: frames of this size are scaled into the window.
    kept_.Reserve(width, height);
    pacer_.Reset();
}

PixelFormat GivenWindowDisplay::Format() const {
    return format_;
}

int GivenWindowDisplay::RefreshRateHz() const {
    return 0;
}

void GivenWindowDisplay::DoPresent(const FrameView& frame, const PresentOptions& options) {
    const std::span<const Rect> changed =
        options.partial ? options.changed : std::span<const Rect>{};
    // Kept even when the window is away, so that a later map or expose event has the newest
    // picture to show.
    kept_.Keep(frame, changed, !options.partial);
    ++presents_;
    if (!Active()) {
        // These changes never reached the window, so the next draw cannot rely on changed
        // rectangles alone.
        kept_.WholeAgain();
        return;
    }
    if (options.waitForRefresh && pacer_.Pending(MonotonicNs())) {
        const std::int64_t at = pacer_.ShownAtNs();
        const timespec until{static_cast<time_t>(at / 1'000'000'000),
                             static_cast<long>(at % 1'000'000'000)};
        // The deadline is absolute, so sleeping again after a signal does not lengthen the wait.
        // For 2'500'000'000 ns it is 2 s and 500'000'000 ns.
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
        }
    }
    Draw(frame, changed, !options.partial || kept_.TakeWhole());
    pacer_.Presented(MonotonicNs());
}

std::uint32_t GivenWindowDisplay::PresentCount() const {
    return presents_;
}

bool GivenWindowDisplay::PresentPending() const {
    return pacer_.Pending(MonotonicNs());
}

bool GivenWindowDisplay::Active() const {
    return activity_.Active() && !gone_;
}

std::uint32_t GivenWindowDisplay::LossCount() const {
    return activity_.LossCount();
}

bool GivenWindowDisplay::Poll(Event& event) {
    if (!x_) return false;
    // Events that Translate handles itself do not end the loop, so one call may take several. A
    // destroy event stops it, and the close request below follows in the same call.
    while (!gone_ && XPending(x_) > 0) {
        XEvent e;
        XNextEvent(x_, &e);
        if (Translate(e, event)) return true;
    }
    // Its window gone, the program has nothing left to do: asked once to end.
    if (gone_ && !goneTold_) {
        goneTold_ = true;
        event = Event::Close;
        return true;
    }
    return false;
}

void GivenWindowDisplay::WaitForEvent(int timeoutMs) {
    if (!x_ || timeoutMs <= 0 || gone_) return;
    // Events Xlib has already read sit in its queue, where poll on the socket would not see them.
    if (XPending(x_) > 0) return;
    pollfd fds[2] = {{ConnectionNumber(x_), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    const nfds_t count = wakeFd_ >= 0 ? 2 : 1;
    while (poll(fds, count, timeoutMs) < 0 && errno == EINTR) {
        // The signal that interrupts is most likely the one that wrote to the pipe.
        if (count == 2 && poll(&fds[1], 1, 0) > 0) return;
    }
}

bool GivenWindowDisplay::Translate(const XEvent& e, Event& event) {
    if (e.xany.window != window_) return false;
    switch (e.type) {
        case Expose:
            // The count tells how many exposures follow: of a run 2, 1, 0 only the last redraws,
            // once for all.
            if (e.xexpose.count != 0) return false;
            kept_.WholeAgain();
            ShowKeptFrame();
            event = Event::Paint;
            return true;
        case ConfigureNotify:
            // The picture is placed anew at the next draw, which the new image makes whole.
            if (e.xconfigure.width != width_ || e.xconfigure.height != height_) {
                width_ = e.xconfigure.width;
                height_ = e.xconfigure.height;
                resized_ = true;
                ShowKeptFrame();
            }
            return false;
        case MapNotify:
            if (activity_.SetShown(true) == Activity::Turn::Won) {
                kept_.WholeAgain();
                ShowKeptFrame();
            }
            return false;
        case UnmapNotify:
            activity_.SetShown(false);
            return false;
        case DestroyNotify:
            gone_ = true;
            activity_.SetShown(false);
            return false;
        default:
            return false;
    }
}

void GivenWindowDisplay::Resize() {
    image_.reset();
    resized_ = false;
    // Made only after everything before was answered: the attach's refusal is then its own.
    XSync(x_, False);
    CheckErrors("the window's image");
    image_ = std::make_unique<x11::WindowImage>(x_, static_cast<Visual*>(visual_), depth_, width_,
                                                height_, true);
    // Checked here, before any frame is scaled into the image.
    if (image_->Target(format_).bytesPerPixel == 0)
        throw DriverError("the window's " + std::to_string(depth_) +
                          "-bit pixels are of a layout that cannot be drawn");
    kept_.WholeAgain();
}

void GivenWindowDisplay::Draw(const FrameView& frame, std::span<const Rect> changed, bool all) {
    if (resized_) Resize();
    const ScalerTarget target = image_->Target(format_);
    // A new frame size or target layout moves the picture and its bars, so the changed rectangles
    // no longer suffice.
    if (!scaler_.Fits(frame.width, frame.height, target)) {
        scaler_.Configure(frame.width, frame.height, format_, target);
        all = true;
    }
    const std::span<const Rect> drawn =
        all ? scaler_.DrawAll(frame, target) : scaler_.Draw(frame, changed, target);
    if (drawn.empty()) return;
    image_->Put(window_, static_cast<GC>(gc_), drawn);
    // The server has read the image before it is drawn into again.
    XSync(x_, False);
    CheckErrors("Present");
}

void GivenWindowDisplay::ShowKeptFrame() {
    if (!kept_.Holds() || !Active()) return;
    try {
        // The draw below is whole, so the mark is cleared first; the catch sets it again if the
        // draw fails.
        kept_.TakeWhole();
        Draw(kept_.View(), {}, true);
    } catch (const DriverError&) {
        // Poll never throws; the next Present meets the same failure and says so.
        kept_.WholeAgain();
    }
}

void GivenWindowDisplay::CheckErrors(const char* what) {
    const Refusal refused = TakeRefusal();
    if (refused.code == 0) return;
    // Destroyed before we heard of it: the program is to end, not to fail.
    if ((refused.code == BadWindow || refused.code == BadDrawable) && refused.resource == window_) {
        gone_ = true;
        activity_.SetShown(false);
        return;
    }
    throw DriverError(std::string(what) +
                      ": the X server refused it: " + RefusalText(x_, refused.code));
}

}  // namespace platform::givenwindow
