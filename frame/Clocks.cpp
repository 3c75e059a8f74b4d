#include "app/Form1.h"

using namespace geometry;

namespace {

constexpr double kFramePeriodMs = 1000.0 / 21;
constexpr std::uint32_t kRatePeriodMs = 1000;

// Time since `since`, modulo 2^32: right across the wrap of the signed tick, and the
// plain difference everywhere else.
std::uint32_t Elapsed(std::int32_t now, std::int32_t since) {
    return static_cast<std::uint32_t>(now) - static_cast<std::uint32_t>(since);
}

}  // namespace

dx7::RECT Form1::StripSourceRect() const {
    const std::int32_t top = frameIndex * kBannerHeight;
    if (top > INT16_MAX || top < INT16_MIN) throw vb::Error(platform::kErrOverflow, "Overflow");
    dx7::RECT r;
    r.Left = 0;
    r.Top = top;
    r.Right = kBannerWidth;
    r.Bottom = r.Top + kBannerHeight;
    return r;
}

void Form1::AnimationStep() {
    const std::int32_t t = directX->TickCount();
    if (Elapsed(t, lastFrameTick) < kFramePeriodMs) return;
    // A fresh read: the period runs from this step, so a late step is not made up.
    lastFrameTick = directX->TickCount();
    frameIndex = static_cast<std::int16_t>(frameIndex + 1);
    if (frameIndex == kStripFrames) frameIndex = 0;
}

void Form1::RateStep() {
    ++framesCounted;
    const std::int32_t t = directX->TickCount();
    if (Elapsed(t, lastRateTick) >= kRatePeriodMs) {
        rateText = std::to_string(framesCounted);
        framesCounted = 0;
        lastRateTick = directX->TickCount();
    }
}
