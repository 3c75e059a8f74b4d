// The Windows display as a screensaver (.scr): the window's place, over the whole virtual
// screen (/s) or as a child filling the client area of the window given (/p), where the frame
// goes in it, and what ends a full-screen saver.
#pragma once

#include <cstdint>

#include "platform/Rect.h"
#include "platform/Saver.h"

struct HWND__;

namespace platform::win32 {

struct SaverPlace {
    HWND__* parent = nullptr;
    unsigned long style = 0, exStyle = 0;
    int left = 0, top = 0, width = 0, height = 0;
};
// Throws DriverError when the window given for a preview is not there.
SaverPlace PlaceSaverWindow(const SaverRequest& request);
// Where the frame is scaled to in the saver's window `window`: the primary monitor for /s
// (the other monitors stay black), the whole client area for /p; in client coordinates.
Rect SaverScreen(SaverRequest::Kind kind, HWND__* window);

// What ends a full-screen saver, as Windows' own do: a key, a mouse button, the pointer moved
// more than 4 pixels on either axis from where it was first seen, or losing the activation
// once it was had. The routines end on a click, so each is handed to them as one.
class SaverInput {
  public:
    static constexpr int kSlackPixels = 4;
    // Whether the window message ends the saver.
    bool Ends(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);

  private:
    bool pointerSeen_ = false;
    int pointerX_ = 0, pointerY_ = 0;
    bool activated_ = false;
};

}  // namespace platform::win32
