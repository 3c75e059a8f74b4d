// The animation and rate clocks, driven with given ticks.
#include <gtest/gtest.h>

#include <climits>

#include "app/Form1.h"
#include "platform/headless/HeadlessDriver.h"

namespace {

// Sets the headless driver's tick by hand, runs the form's animation or rate step, and checks the
// fields that step leaves behind. The driver must be current while a step runs, so SetUp installs
// it and TearDown removes it before the members are destroyed. State carries over between steps
// within a test but not between tests, since GoogleTest builds a new fixture for each one. The
// tables of wrap cases overwrite that state before each step, so their rows don't depend on one
// another.
class ClocksTest : public ::testing::Test {
  protected:
    void SetUp() override { platform::SetCurrent(&driver.drivers); }
    void TearDown() override { platform::SetCurrent(nullptr); }

    // Ticks are read twice by a step that fires; the second read is one later, so a
    // test can tell a fresh read from a reused one.
    void At(std::int32_t tick) {
        // Negative ticks become the upper half of the unsigned range, so INT_MIN + 37 is the 38th
        // tick after INT_MAX.
        driver.ticks = static_cast<std::uint32_t>(tick);
        driver.ticksPerRead = 1;
    }

    platform::HeadlessDriver driver;
    Form1 form;
};

TEST_F(ClocksTest, AnimationSteps) {
    struct Step {
        const char* what;
        std::int32_t tick;
        std::int16_t frameAfter;
        std::int32_t lastFrameTickAfter;
    };
    // Rows run in order on one form, each starting from the tick the last step stored. The step at
    // 149 stores 150 from its second read, and the late one at 1000 stores 1001, so 1048 is only
    // 47 ms on and 1049 is the first to fire.
    const Step steps[] = {
        {"the first pass steps at once", 100, 1, 101},
        {"47 ms after the fresh read: no step", 148, 1, 101},
        {"48 ms: step", 149, 2, 150},
        {"a late step is taken once and not made up", 1000, 3, 1001},
        {"the period runs from the late step", 1048, 3, 1001},
        {"", 1049, 4, 1050},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.what << " at " << s.tick);
        At(s.tick);
        form.AnimationStep();
        EXPECT_EQ(form.frameIndex, s.frameAfter);
        EXPECT_EQ(form.lastFrameTick, s.lastFrameTickAfter);
    }
}

TEST_F(ClocksTest, TheSourceRectangleFollowsTheFrameAndNineteenGoesToZero) {
    struct Case {
        std::int16_t frame;
        std::int32_t top;
    } cases[] = {{0, 0}, {1, 30}, {19, 570}};
    for (const Case& c : cases) {
        form.frameIndex = c.frame;
        const dx7::RECT r = form.StripSourceRect();
        EXPECT_EQ(r.Left, 0);
        EXPECT_EQ(r.Top, c.top);
        EXPECT_EQ(r.Right, 300);
        EXPECT_EQ(r.Bottom, c.top + 30);
    }
    // Frame 19 is the last strip, at 19 * 30 = 570; the next step must return to 0 rather than
    // reach 600.
    form.frameIndex = 19;
    At(5000);
    form.AnimationStep();
    EXPECT_EQ(form.frameIndex, 0);
    EXPECT_EQ(form.StripSourceRect().Top, 0);
}

TEST_F(ClocksTest, AnimationKeepsSteppingAcrossTheTickWrap) {
    struct Case {
        const char* what;
        std::int32_t last, tick;
        bool steps;
    } cases[] = {
        {"48 ms across the wrap", INT_MAX - 10, INT_MIN + 37, true},
        {"47 ms across the wrap", INT_MAX - 10, INT_MIN + 36, false},
        {"just before the wrap", INT_MAX - 48, INT_MAX, true},
        {"negative ticks after the wrap", INT_MIN + 100, INT_MIN + 148, true},
        {"negative ticks, too soon", INT_MIN + 100, INT_MIN + 147, false},
    };
    // From INT_MAX - 10 to INT_MIN + 37 is 10 + 1 + 37 = 48 ms, just enough to step.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        form.frameIndex = 5;
        form.lastFrameTick = c.last;
        At(c.tick);
        form.AnimationStep();
        EXPECT_EQ(form.frameIndex, c.steps ? 6 : 5);
    }
}

TEST_F(ClocksTest, RateTextUpdatesOnceASecondWithThePassCount) {
    form.rateText = "Checking";
    At(100);
    for (int i = 0; i < 59; ++i) form.RateStep();  // ticks 100..158, one read each
    EXPECT_EQ(form.rateText, "Checking");
    EXPECT_EQ(form.framesCounted, 59);
    At(999);
    form.RateStep();
    EXPECT_EQ(form.rateText, "Checking") << "999 ms is not yet a second";
    // This is pass 61: 59 in the loop, one at 999 and this one, which is counted before the text
    // is written.
    At(1000);
    form.RateStep();
    EXPECT_EQ(form.rateText, "61");
    EXPECT_EQ(form.framesCounted, 0);
    EXPECT_EQ(form.lastRateTick, 1001) << "a fresh read";
    At(2000);
    form.RateStep();
    EXPECT_EQ(form.rateText, "61") << "999 ms after the fresh read";
    At(2001);
    form.RateStep();
    EXPECT_EQ(form.rateText, "2");
}

TEST_F(ClocksTest, AVeryFirstTickOverASecondUpdatesAtOnce) {
    form.rateText = "Checking";
    At(5000);
    form.RateStep();
    EXPECT_EQ(form.rateText, "1");
    EXPECT_EQ(form.lastRateTick, 5001);
}

TEST_F(ClocksTest, RateKeepsUpdatingAcrossTheTickWrap) {
    struct Case {
        const char* what;
        std::int32_t last, tick;
        bool updates;
    } cases[] = {
        {"a second across the wrap", INT_MAX - 500, INT_MIN + 499, true},
        {"999 ms across the wrap", INT_MAX - 500, INT_MIN + 498, false},
        {"first pass after 24.8 days of uptime", 0, INT_MIN + 5, true},
    };
    // Elapsed time has to be taken as unsigned: from 0 to INT_MIN + 5 is over two billion ms, but
    // negative as a signed difference. The pass itself takes the count from 41 to 42.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        form.rateText = "old";
        form.framesCounted = 41;
        form.lastRateTick = c.last;
        At(c.tick);
        form.RateStep();
        EXPECT_EQ(form.rateText, c.updates ? "42" : "old");
    }
}

TEST_F(ClocksTest, MoreThan32767PassesInASecondAreCountedRight) {
    At(0);
    // Holds the clock at 0. At one tick per read, pass 1001 would read 1000 and reset the count
    // early.
    driver.ticksPerRead = 0;
    for (int i = 0; i < 40000; ++i) form.RateStep();
    At(1000);
    form.RateStep();
    EXPECT_EQ(form.rateText, "40001");
}

}  // namespace
