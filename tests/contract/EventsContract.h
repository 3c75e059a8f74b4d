// The events contract (platform/Events.h) as one typed suite that every events driver passes,
// on the display suite's fixtures (events belong to the display's window): clicks and a close
// request each taken once and in order, a wait with nothing to end it lasting its time-out,
// and a wait that an event ends leaving the event to be taken.
//
// A driver takes part with its display fixture D and one line,
//   INSTANTIATE_TYPED_TEST_SUITE_P(Name, EventsContract, D);
// where D offers, besides what DisplayContract.h asks,
//   void RequestClose();  the window system asks the program to end (a window manager's close)
//   std::int64_t NowMs();  the clock the driver's waits run on
// and, where the driver gives clicks,
//   void Click();  a primary button pressed and released on the window
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/contract/DisplayContract.h"

template <class D>
class EventsContract : public DisplayContract<D> {
  protected:
    static constexpr bool kClicks = requires(D d) { d.Click(); };

    // Takes events until a Close, for at most a few seconds, then whatever follows it.
    std::vector<platform::Event> TakeThroughClose() {
        std::vector<platform::Event> taken;
        const auto closed = [&] {
            return std::find(taken.begin(), taken.end(), platform::Event::Close) != taken.end();
        };
        for (int i = 0; i < 1000 && !closed(); ++i) {
            for (platform::Event e; this->driver_.Events().Poll(e);) taken.push_back(e);
            this->driver_.Wait(5);
        }
        for (int i = 0; i < 20; ++i) {
            for (platform::Event e; this->driver_.Events().Poll(e);) taken.push_back(e);
            this->driver_.Wait(10);
        }
        return taken;
    }
    // The window made and shown, and what showing it brought taken.
    void Shown() {
        ASSERT_NO_FATAL_FAILURE(this->Start());
        ASSERT_NO_FATAL_FAILURE(this->ShowExclusive());
        this->Drain();
    }
};

TYPED_TEST_SUITE_P(EventsContract);

TYPED_TEST_P(EventsContract, EachClickAndTheCloseAreTakenOnceInOrder) {
    using platform::Event;
    for (const int clicks : {0, 1, 2}) {
        if (clicks > 0 && !this->kClicks) continue;
        SCOPED_TRACE(std::to_string(clicks) + " clicks");
        ASSERT_NO_FATAL_FAILURE(this->Shown());
        if constexpr (EventsContract<TypeParam>::kClicks)
            for (int i = 0; i < clicks; ++i) this->driver_.Click();
        // Sent last, the close arrives after every click before it.
        this->driver_.RequestClose();
        const std::vector<Event> taken = this->TakeThroughClose();
        std::vector<Event> want(static_cast<std::size_t>(clicks), Event::Click);
        want.push_back(Event::Close);
        std::vector<Event> got;
        std::copy_if(taken.begin(), taken.end(), std::back_inserter(got),
                     [](Event e) { return e != Event::Paint; });
        EXPECT_EQ(got, want);
    }
}

TYPED_TEST_P(EventsContract, AWaitWithNothingToEndItLastsItsTimeOut) {
    ASSERT_NO_FATAL_FAILURE(this->Shown());
    constexpr int kTimeOutMs = 200;
    const std::int64_t start = this->driver_.NowMs();
    this->driver_.Events().WaitForEvent(kTimeOutMs);
    // Its clock may count whole milliseconds.
    EXPECT_GE(this->driver_.NowMs() - start, kTimeOutMs - 2);
    platform::Event e{};
    EXPECT_FALSE(this->driver_.Events().Poll(e)) << "an event came: " << static_cast<int>(e);
}

TYPED_TEST_P(EventsContract, AWaitAnEventEndsLeavesTheEventToBeTaken) {
    ASSERT_NO_FATAL_FAILURE(this->Shown());
    this->driver_.RequestClose();
    // Far from any timing: the request ends the wait long before its time-out.
    constexpr int kTimeOutMs = 5000;
    const std::int64_t start = this->driver_.NowMs();
    bool got = false;
    for (int wakes = 0; wakes < 5 && !got; ++wakes) {
        this->driver_.Events().WaitForEvent(kTimeOutMs);
        for (platform::Event e; this->driver_.Events().Poll(e);) got |= e == platform::Event::Close;
    }
    EXPECT_TRUE(got) << "no close taken";
    EXPECT_LT(this->driver_.NowMs() - start, kTimeOutMs / 2);
}

REGISTER_TYPED_TEST_SUITE_P(EventsContract, EachClickAndTheCloseAreTakenOnceInOrder,
                            AWaitWithNothingToEndItLastsItsTimeOut,
                            AWaitAnEventEndsLeavesTheEventToBeTaken);
