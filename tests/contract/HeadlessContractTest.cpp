// The headless driver passes the suites of the real ones, so the in-process tests cannot
// accept what a real display refuses.
#include <optional>
#include <string>

#include "platform/headless/HeadlessDriver.h"
#include "tests/contract/DisplayContract.h"
#include "tests/contract/EventsContract.h"
#include "tests/contract/SystemContract.h"

namespace {

// Lets the contract suites drive an in-memory driver by turning each fixture call into a change of
// its fields or a pushed event. The display and events suites share one fixture, whose Start must
// run before its other instance methods because they dereference the optional driver. The system
// suite has a fixture that holds its driver directly.
class HeadlessDisplay {
  public:
    static std::string Unavailable() { return ""; }
    static bool Screens(int, int) { return true; }
    void Start(int screenWidth, int screenHeight) {
        // Replaces any earlier driver, so references taken from Display() or Events() before a
        // restart dangle.
        d_.emplace();
        d_->screenWidth = screenWidth;
        d_->screenHeight = screenHeight;
        d_->vblank = true;
    }
    platform::HeadlessDriver& Display() { return *d_; }
    platform::Events& Events() { return *d_; }
    void Lose() { d_->LoseExclusive(); }
    void Regain() { d_->RegainExclusive(); }
    void Uncover() { d_->Expose(); }
    void Click() { d_->PushEvent(platform::Event::Click); }
    void RequestClose() { d_->PushEvent(platform::Event::Close); }
    std::int64_t NowMs() { return d_->ticks; }
    std::optional<contract::Screen> Grab() {
        const platform::HeadlessDriver::Frame& s = d_->screen;
        contract::Screen out{s.width, s.height, {}};
        for (const std::uint16_t p : s.pixels) out.rgb.push_back(contract::Rgb(p, d_->Format()));
        return out;
    }
    // Nothing sleeps: this moves the same counter NowMs() reads, so waits and measured times
    // agree.
    void Wait(int ms) { d_->ticks += static_cast<std::uint32_t>(ms); }

  private:
    std::optional<platform::HeadlessDriver> d_;
};

class HeadlessSystem {
  public:
    platform::System& System() { return d_; }
    // The virtual clock: set where the test wants it.
    bool PutClockAt(std::uint32_t ms) {
        d_.ticks = ms;
        // The wrap test relies on this step: a wait of 0x20 between two reads gives a difference
        // of 0x21.
        d_.ticksPerRead = 1;
        return true;
    }
    void Wait(int ms) { d_.ticks += static_cast<std::uint32_t>(ms); }

  private:
    platform::HeadlessDriver d_;
};

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(Headless, DisplayContract, HeadlessDisplay);
INSTANTIATE_TYPED_TEST_SUITE_P(Headless, EventsContract, HeadlessDisplay);
INSTANTIATE_TYPED_TEST_SUITE_P(Headless, SystemContract, HeadlessSystem);
