// The one contract between the program's platform layer (forms runtime, DirectDraw)
// and a concrete window system. The SDL backend drives a real display; the headless
// backend drives a virtual one for tests and benchmarks. Nothing above this header
// sees SDL.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Display.h"
#include "platform/PixelFormat.h"

namespace platform {

enum class Event {
    Click,  // primary button pressed and released on the window
    Paint,  // the client area needs redrawing
    Close,  // the window manager asked the window to close
};

// Raised by a backend when the window system refuses a request.
class BackendError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class Backend {
  public:
    virtual ~Backend() = default;

    // Creates the one window, hidden. Throws BackendError when no display can be had.
    // Called once, before any other call below except TicksMs.
    virtual void CreateWindow(const WindowDesc& desc) = 0;
    // Makes the window visible and gives it the input focus where the system allows.
    virtual void ShowWindow() = 0;
    // A native handle for the window; 0 before CreateWindow.
    virtual std::intptr_t WindowHandle() const = 0;

    // Exclusive full-screen use: the window covers the display and owns its mode.
    // Leaving it gives the desktop its window and mode back. Idempotent.
    virtual void SetExclusive(bool exclusive) = 0;
    // Switches the display to width x height at 16 bits while exclusive use is held.
    // Throws BackendError if the mode cannot be had at all.
    virtual void SetDisplayMode(int width, int height, int bitsPerPixel) = 0;
    // Puts the desktop's own mode back. Idempotent.
    virtual void RestoreDisplayMode() = 0;
    // The format the display shows 16-bit pixels in; surfaces are made in it.
    virtual PixelFormat Format() const = 0;

    // Shows a whole frame. `pixels` holds height rows of `pitchPixels` pixels in Format().
    // With waitForVsync the call returns once the frame has been accepted for the next
    // refresh, where the display can tell. Must not allocate once the first frame is shown.
    virtual void Present(const std::uint16_t* pixels, int pitchPixels, int width, int height,
                         bool waitForVsync) = 0;

    // True while the window is shown, not minimised and holds the input focus: the
    // condition for exclusive use. Updated as events are polled.
    virtual bool Active() const = 0;
    // Counts the times Active() went from true to false, so a loss that was already won
    // back between two looks is still seen.
    virtual std::uint32_t LossCount() const = 0;

    // Takes the next pending event; false when there is none. Never waits.
    virtual bool PollEvent(Event& event) = 0;

    // Milliseconds from a monotonic clock; wraps at 2^32.
    virtual std::uint32_t TicksMs() = 0;

    // The directory that holds the program file (default: found from the running
    // binary through /proc/self/exe). Throws BackendError if it cannot be found.
    virtual std::string ProgramDirectory() const;

    // Whether the blitter is still busy with earlier work. A software blitter never is;
    // the headless backend can pretend, to exercise the paths that do not wait.
    virtual bool BlitterBusy() { return false; }

    // Every DirectDraw call announces itself here before it acts. A non-zero result is
    // an error number the call then raises (the headless backend uses this to log calls
    // and inject failures; a real display returns 0).
    virtual std::int32_t OnCall(std::string_view call) {
        (void)call;
        return 0;
    }
};

// The backend the program runs on. Set by the forms runtime for the life of a run,
// and by tests that use the platform layer directly.
Backend& Current();
void SetCurrent(Backend* backend);

}  // namespace platform
