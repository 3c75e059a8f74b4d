// The display and events drivers for a window another program made and gives us to draw in:
// XScreenSaver's window on each screen, or its settings' preview pane. Plain Xlib and
// MIT-SHM. The window stays the giver's: no input is selected on it (the daemon holds the
// buttons, and selecting them fails), nothing of it is changed, no mode is switched and
// nothing is grabbed. Its being mapped is the program's exclusive use; unmapped it is away;
// destroyed, the program is asked to end. Xlib itself stays in the .cpp files.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/Activity.h"
#include "platform/Display.h"
#include "platform/Events.h"
#include "platform/KeptFrame.h"
#include "platform/Pacer.h"
#include "platform/Scaler.h"

struct _XDisplay;
union _XEvent;

namespace platform::x11 {
class WindowImage;
}

namespace platform::givenwindow {

class GivenWindowDisplay final : public Display, public Events {
  public:
    // `window`: the X window to draw in; 0 for the root of the default screen (its virtual
    // root, __SWM_VROOT, where a window manager made one). Nothing is opened before
    // CreateWindow.
    explicit GivenWindowDisplay(std::uint64_t window);
    ~GivenWindowDisplay() override;
    GivenWindowDisplay(const GivenWindowDisplay&) = delete;
    GivenWindowDisplay& operator=(const GivenWindowDisplay&) = delete;

    std::intptr_t WindowHandle() const override;

    PixelFormat Format() const override;
    int RefreshRateHz() const override;

    bool PresentPending() const override;
    std::uint32_t PresentCount() const override;

    // Mapped and not destroyed.
    bool Active() const override;
    std::uint32_t LossCount() const override;

    bool Poll(Event& event) override;
    void WaitForEvent(int timeoutMs) override;

    // WaitForEvent also ends as soon as `fd` is readable (the system driver's termination
    // requests); -1 for none.
    void WakeOn(int fd) { wakeFd_ = fd; }

  private:
    // ---- Display: the driver's work, once the contract's checks have passed ---------
    // Opens the display and takes the given window as the program's; `desc` names the program
    // in the line a lost connection prints. Throws DriverError when there is no display, no
    // such window, or a depth below 15 bits.
    void DoCreateWindow(const WindowDesc& desc) override;
    // The window is the giver's to show: its picture is put up again, nothing more.
    void DoShowWindow() override;
    // No exclusive use and no mode switch: only their preconditions are checked, so frames
    // of the mode's size are scaled to the window at whatever size it has.
    void DoSetExclusive(bool) override {}
    void DoSetDisplayMode(int width, int height, int bitsPerPixel) override;
    void DoRestoreDisplayMode() override {}
    void DoPresent(const FrameView& frame, const PresentOptions& options) override;

    bool Translate(const _XEvent& e, Event& event);
    void Resize();
    void Draw(const FrameView& frame, std::span<const Rect> changed, bool all);
    void ShowKeptFrame();
    void CheckErrors(const char* what);

    std::uint64_t asked_;
    _XDisplay* x_ = nullptr;
    unsigned long window_ = 0;  // Window
    void* gc_ = nullptr;        // GC
    void* visual_ = nullptr;    // Visual*
    int depth_ = 0;
    int width_ = 0, height_ = 0;
    bool resized_ = false;  // the image is not of the window's size
    PixelFormat format_ = kRgb565;
    std::unique_ptr<x11::WindowImage> image_;

    Activity activity_;
    bool gone_ = false;      // the window was destroyed
    bool goneTold_ = false;  // and the program was asked to end
    KeptFrame kept_;
    Scaler scaler_;
    Pacer pacer_;
    std::uint32_t presents_ = 0;
    int wakeFd_ = -1;
};

}  // namespace platform::givenwindow
