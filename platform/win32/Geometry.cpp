#include "platform/win32/Geometry.h"

namespace platform::win32 {

ModeKind ChooseMode(int bits, int desktopBits, const std::function<bool(int bits)>& trySwitch) {
    if (trySwitch(bits)) return ModeKind::Exact;
    if (desktopBits != bits && desktopBits > 0 && trySwitch(desktopBits))
        return ModeKind::DesktopDepth;
    return ModeKind::Scaled;
}

}  // namespace platform::win32
