// The display's decision that needs no window system: which mode switch to ask for.
#pragma once

#include <functional>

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

}  // namespace platform::win32
