// The display contract: the program's one window, exclusive use of the display and its loss,
// the display mode, and presenting frames. One driver object serves it for the life of a
// run, on the program's one thread. Nothing here may be called from a signal handler.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/DisplayChecks.h"
#include "platform/PixelFormat.h"
#include "platform/Rect.h"

namespace platform {

// One image of the window icon, 0xAARRGGBB, rows top-down.
struct IconImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;
};

struct WindowDesc {
    std::string caption;
    int left = 0, top = 0;  // pixels
    int width = 0, height = 0;
    bool borderless = false;
    std::vector<IconImage> icon;  // largest first; may be empty
};

// A frame to show: `height` rows of `pitch` pixels in the display's Format().
struct FrameView {
    const std::uint16_t* pixels = nullptr;
    int pitch = 0;  // pixels
    int width = 0;
    int height = 0;
};

struct PresentOptions {
    // First wait until the frame presented before this one has been on the screen (the
    // platform's flip with its wait flag): with one back buffer, frames then come at the
    // display's refresh. Without it Present never waits.
    bool waitForRefresh = false;
    // With `partial`, only `changed` differs from the frame presented before (nothing at all
    // when it is empty); otherwise the whole frame is new.
    bool partial = false;
    std::span<const Rect> changed;
};

// The calls that have preconditions are not virtual: each runs the shared checks
// (DisplayChecks) and only then the driver's own work, the protected Do* call of the same
// name, so no driver can skip a check or refuse what another accepts.
class Display {
  public:
    virtual ~Display() = default;

    // Creates the one window, hidden. Called once, before any other call of this contract.
    // Throws DriverError when no display can be had or the description cannot be met.
    void CreateWindow(const WindowDesc& desc);
    // Makes the window visible and asks for the input focus the way the desktop expects.
    // Needs CreateWindow. May wait for the window system to map the window; no longer.
    void ShowWindow();
    // A native handle for the window; 0 before CreateWindow. Never throws.
    virtual std::intptr_t WindowHandle() const = 0;

    // Exclusive full-screen use: the window covers the display and owns its mode. Leaving it
    // gives the desktop its window and mode back. Idempotent; needs CreateWindow. Throws
    // DriverError when the window cannot be made to cover the display.
    void SetExclusive(bool exclusive);
    // Switches the display to width x height at 16 bits; needs exclusive use. Where the
    // system refuses the switch, the window covers the display at its own mode and frames
    // are scaled to it. Throws DriverError only if the mode cannot be had in any way.
    void SetDisplayMode(int width, int height, int bitsPerPixel);
    // Puts the desktop's own mode back. Idempotent; never throws once CreateWindow succeeded.
    void RestoreDisplayMode();
    // The format the display takes 16-bit pixels in; surfaces are made in it. Fixed once
    // CreateWindow returns.
    virtual PixelFormat Format() const = 0;
    // The refresh rate of the current mode in hertz; 0 when the system does not say.
    virtual int RefreshRateHz() const = 0;

    // Shows a frame of the mode's size. The frame's memory is read only during the call.
    // While the window is hidden, minimised or away, nothing reaches the screen and the call
    // does not wait; the driver keeps the frame and shows it when the window is next exposed
    // or won back, so the screen always shows the last frame presented. The driver must not
    // allocate once the first frame has been shown (the window system's client library, such
    // as libwayland per request, may). Throws DriverError when the system fails to take the
    // frame.
    void Present(const FrameView& frame, const PresentOptions& options);

    // True while the frame presented last has not yet been on the screen for a refresh. Paced
    // by the display where it really paces (vsync, frame callbacks), otherwise by a clock at
    // the mode's refresh (60 Hz when unknown). Never waits, never throws.
    virtual bool PresentPending() const = 0;
    // Counts the calls of Present that returned, shown or kept: a caller can tell a pass that
    // presented nothing. Never throws.
    virtual std::uint32_t PresentCount() const = 0;

    // True while the window is shown, not minimised and holds the input focus: the condition
    // for exclusive use. Changes only while events are polled or waited for.
    virtual bool Active() const = 0;
    // Counts the times Active() went from true to false, so a loss already won back between
    // two looks is still seen.
    virtual std::uint32_t LossCount() const = 0;

  protected:
    // The driver's work, called only once the checks above have passed.
    virtual void DoCreateWindow(const WindowDesc& desc) = 0;
    virtual void DoShowWindow() = 0;
    virtual void DoSetExclusive(bool exclusive) = 0;
    virtual void DoSetDisplayMode(int width, int height, int bitsPerPixel) = 0;
    virtual void DoRestoreDisplayMode() = 0;
    virtual void DoPresent(const FrameView& frame, const PresentOptions& options) = 0;

  private:
    DisplayChecks checks_;
};

}  // namespace platform
