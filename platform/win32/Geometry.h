// The display's decisions that need no window system: which mode switch to ask for, and
// which mode to give the desktop back.
#pragma once

#include <functional>
#include <optional>

namespace platform::win32 {

// How the program's mode was had.
enum class ModeKind {
    Desktop,       // no mode of ours: the desktop's own
    Exact,         // the size and depth asked for
    DesktopDepth,  // the size asked for at the desktop's depth: frames are converted
    Scaled,        // Windows refused the size: the desktop's mode, frames scaled to it
};

// Asks `trySwitch(bits)` for the mode at `bits`, then at `desktopBits`, and settles for
// scaling when both are refused. A depth equal to the one tried first is not asked twice.
ModeKind ChooseMode(int bits, int desktopBits, const std::function<bool(int bits)>& trySwitch);

struct ScreenMode {
    int width = 0, height = 0, bits = 0, hz = 0;  // hz 0: the hardware's default
    friend bool operator==(const ScreenMode&, const ScreenMode&) = default;
};

// The mode to give the desktop back: the one saved for it, not whatever the screen shows at
// start, which a run that ended abruptly may have left at the program's own size. Such a run
// left its note of the desktop's mode too, and where the saved mode has followed the screen
// (as Wine's does) the note is the one to go by.
ScreenMode DesktopMode(const ScreenMode& saved, const ScreenMode& now,
                       const std::optional<ScreenMode>& noted, int wantedWidth, int wantedHeight);

}  // namespace platform::win32
