// Whether the window may use the display now: shown, not minimised, holding the input focus
// and the session not locked (or suspended). Every driver feeds it what its window system
// says; it counts the losses, so one won back between two looks is still seen.
#pragma once

#include <cstdint>

namespace platform {

struct WindowState {
    bool shown = false;
    bool minimised = false;
    bool focused = false;
    bool locked = false;
    friend bool operator==(const WindowState&, const WindowState&) = default;
};

class Activity {
  public:
    enum class Turn { None, Lost, Won };

    // The window's state now; says whether Active() turned with it.
    Turn Update(const WindowState& now) {
        const bool was = Active();
        state_ = now;
        if (was == Active()) return Turn::None;
        if (was) ++losses_;
        return was ? Turn::Lost : Turn::Won;
    }
    Turn SetShown(bool on) { return Change(&WindowState::shown, on); }
    Turn SetMinimised(bool on) { return Change(&WindowState::minimised, on); }
    Turn SetFocused(bool on) { return Change(&WindowState::focused, on); }
    Turn SetLocked(bool on) { return Change(&WindowState::locked, on); }

    const WindowState& State() const { return state_; }
    bool Active() const {
        return state_.shown && !state_.minimised && state_.focused && !state_.locked;
    }
    std::uint32_t LossCount() const { return losses_; }

  private:
    Turn Change(bool WindowState::*field, bool on) {
        WindowState now = state_;
        now.*field = on;
        return Update(now);
    }

    WindowState state_;
    std::uint32_t losses_ = 0;
};

}  // namespace platform
