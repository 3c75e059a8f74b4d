/*
 * Decides on plain values alone; the actual switching is left to the caller's callback, which is
 * tried until one depth is accepted.
 */
#include "platform/win32/Geometry.h"

namespace platform::win32 {

ModeKind ChooseMode(int bits, int desktopBits, const std::function<bool(int bits)>& trySwitch) {
    if (trySwitch(bits)) return ModeKind::Exact;
    if (desktopBits != bits && desktopBits > 0 && trySwitch(desktopBits))
        return ModeKind::DesktopDepth;
    return ModeKind::Scaled;
}

ScreenMode DesktopMode(const ScreenMode& saved, const ScreenMode& now,
                       const std::optional<ScreenMode>& noted, int wantedWidth, int wantedHeight) {
    const auto wanted = [&](const ScreenMode& m) {
        return m.width == wantedWidth && m.height == wantedHeight;
    };
    // Wanting 640x480 on a screen already at 640x480, a 1920x1080 note wins; a 640x480 note does
    // not.
    if (noted && wanted(now) && !wanted(*noted)) return *noted;
    return saved;
}

}  // namespace platform::win32
