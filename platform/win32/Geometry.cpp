#include "platform/win32/Geometry.h"

#include <cstdint>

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
    if (noted && wanted(now) && !wanted(*noted)) return *noted;
    return saved;
}

Box FitFrame(int frameWidth, int frameHeight, int screenWidth, int screenHeight) {
    if (frameWidth <= 0 || frameHeight <= 0 || screenWidth <= 0 || screenHeight <= 0) return {};
    // Compared as products so that no rounding decides which side is the limit.
    const std::int64_t wide = std::int64_t{screenWidth} * frameHeight;
    const std::int64_t tall = std::int64_t{screenHeight} * frameWidth;
    Box box;
    if (wide >= tall) {
        box.height = screenHeight;
        box.width = static_cast<int>(tall / frameHeight);
    } else {
        box.width = screenWidth;
        box.height = static_cast<int>(wide / frameWidth);
    }
    box.left = (screenWidth - box.width) / 2;
    box.top = (screenHeight - box.height) / 2;
    return box;
}

int Bars(const Box& frame, int screenWidth, int screenHeight, std::array<Box, 4>& bars) {
    int n = 0;
    const auto add = [&](int left, int top, int width, int height) {
        if (width > 0 && height > 0)
            bars[static_cast<std::size_t>(n++)] = {left, top, width, height};
    };
    add(0, 0, screenWidth, frame.top);
    add(0, frame.top + frame.height, screenWidth, screenHeight - frame.top - frame.height);
    add(0, frame.top, frame.left, frame.height);
    add(frame.left + frame.width, frame.top, screenWidth - frame.left - frame.width, frame.height);
    return n;
}

}  // namespace platform::win32
