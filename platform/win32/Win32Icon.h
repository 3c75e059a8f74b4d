// The window's icons: the description's images, else the program file's own.
#pragma once

#include <vector>

#include "platform/Display.h"

struct HWND__;
struct HICON__;

namespace platform::win32 {

class WindowIcons {
  public:
    WindowIcons() = default;
    ~WindowIcons();
    WindowIcons(const WindowIcons&) = delete;
    WindowIcons& operator=(const WindowIcons&) = delete;

    // Gives `window` its big and small icon, made from the nearest of `images` in size.
    void Set(HWND__* window, const std::vector<IconImage>& images);

  private:
    HICON__* big_ = nullptr;
    HICON__* small_ = nullptr;
    bool own_ = false;  // made here, not the program file's shared ones
};

}  // namespace platform::win32
