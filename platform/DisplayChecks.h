// The display contract's preconditions, checked in one place for every driver, with one
// text for each refusal: the contract's calls (platform/Display.h) run these first and the
// driver's own work only once they pass, so no driver accepts what another refuses. Each
// refusal is a DriverError that names the call and what was wrong with it.
#pragma once

namespace platform {

struct WindowDesc;
struct FrameView;

// The largest side of a window, a mode or a frame, and of a picture read from a file: beyond
// any screen (three 3840-pixel monitors side by side make an X screen 11520 wide).
inline constexpr int kMaxDisplaySide = 16384;

class DisplayChecks {
  public:
    // Once, with a window size and icon images that can be used.
    void CreateWindow(const WindowDesc& desc) const;
    // The driver made the window.
    void WindowCreated() { created_ = true; }
    // Every call but CreateWindow and WindowHandle needs the window.
    void Require(const char* call) const;

    void SetExclusive(bool exclusive);
    // A 16-bit mode of a size there can be, with exclusive use; the frames must then be of
    // its size.
    void SetDisplayMode(int width, int height, int bitsPerPixel);
    void RestoreDisplayMode();
    // Pixels, a size there can be, a pitch that holds the width, and the mode's size when
    // one is set.
    void Present(const FrameView& frame) const;

  private:
    bool created_ = false;
    bool exclusive_ = false;
    int modeWidth_ = 0, modeHeight_ = 0;
};

}  // namespace platform
