// Frame pacing by the clock, for displays that give none of their own: a vertical blank every
// period, on absolute deadlines so the rate does not drift. With one back buffer a frame
// presented now is on the screen at the next blank, and the next frame may only follow it.
#pragma once

#include <cstdint>

namespace platform {

class Pacer {
  public:
    static constexpr int kUnknownRefreshHz = 60;

    explicit Pacer(int refreshHz = 0) { SetRefresh(refreshHz); }
    // 0 or less: the display does not say, so the usual 60 Hz.
    void SetRefresh(int refreshHz) {
        periodNs_ = 1'000'000'000 / (refreshHz > 0 ? refreshHz : kUnknownRefreshHz);
    }

    // When the frame presented last will have been shown; 0 before the first.
    std::int64_t ShownAtNs() const { return shownAtNs_; }
    bool Pending(std::int64_t nowNs) const { return nowNs < shownAtNs_; }

    // A frame was presented at `nowNs` (after waiting for ShownAtNs, if it waited): it shows at
    // the next blank. A present late by more than a period starts the blanks anew from it.
    void Presented(std::int64_t nowNs) {
        if (shownAtNs_ == 0 || nowNs - shownAtNs_ > periodNs_)
            shownAtNs_ = nowNs + periodNs_;
        else
            shownAtNs_ += periodNs_;
    }
    // Forget the blanks: after a mode change or while away.
    void Reset() { shownAtNs_ = 0; }

  private:
    std::int64_t periodNs_ = 0;
    std::int64_t shownAtNs_ = 0;
};

}  // namespace platform
