// The window's activity: when it is Active, and which changes count as a loss.
#include <gtest/gtest.h>

#include <vector>

#include "platform/Activity.h"

namespace {

using platform::Activity;
using platform::WindowState;
using Turn = Activity::Turn;

// Drives Activity both by Update, which sets all four flags at once, and by the single-flag
// setters, and checks the Turn each reports. Being active takes shown and focused set with
// minimised and locked clear. A loss is counted on the fall out of that state, not on each flag
// that goes bad. The brace lists give the flags in the order shown, minimised, focused, locked.
TEST(Activity, ActiveOnlyWhenShownUnminimisedFocusedAndUnlocked) {
    const struct {
        WindowState s;
        bool active;
    } cases[] = {
        {{true, false, true, false}, true}, {{false, false, true, false}, false},
        {{true, true, true, false}, false}, {{true, false, false, false}, false},
        {{true, false, true, true}, false}, {{}, false},
    };
    for (const auto& c : cases) {
        Activity a;
        a.Update(c.s);
        EXPECT_EQ(a.Active(), c.active) << c.s.shown << c.s.minimised << c.s.focused << c.s.locked;
    }
}

TEST(Activity, EachFallFromActiveCountsOneLoss) {
    // One object lives through the whole table, so the order of the steps matters and the losses
    // column is a running total.
    Activity a;
    const struct {
        const char* step;
        // A pointer to the setter lets one loop drive all four flags.
        Turn (Activity::*set)(bool);
        bool on;
        Turn turn;
        unsigned losses;
    } steps[] = {
        {"shown", &Activity::SetShown, true, Turn::None, 0},
        {"focused", &Activity::SetFocused, true, Turn::Won, 0},
        {"focused again", &Activity::SetFocused, true, Turn::None, 0},
        {"minimised", &Activity::SetMinimised, true, Turn::Lost, 1},
        {"focus lost while minimised", &Activity::SetFocused, false, Turn::None, 1},
        {"restored", &Activity::SetMinimised, false, Turn::None, 1},
        {"focus back", &Activity::SetFocused, true, Turn::Won, 1},
        {"locked", &Activity::SetLocked, true, Turn::Lost, 2},
        {"unlocked", &Activity::SetLocked, false, Turn::Won, 2},
        {"hidden", &Activity::SetShown, false, Turn::Lost, 3},
    };
    for (const auto& s : steps) {
        EXPECT_EQ((a.*s.set)(s.on), s.turn) << s.step;
        EXPECT_EQ(a.LossCount(), s.losses) << s.step;
    }
    // Focus was regained before the lock and never dropped again, so it outlasts the hiding.
    EXPECT_EQ(a.State(), (WindowState{false, false, true, false}));
}

TEST(Activity, ALossWonBackInOneUpdateIsNoTurn) {
    Activity a;
    a.Update({true, false, true, false});
    // Update compares only the state before with the state after, so a loss undone between two
    // calls leaves nothing to report or count.
    EXPECT_EQ(a.Update({true, false, true, false}), Turn::None);
    EXPECT_EQ(a.LossCount(), 0u);
}

}  // namespace
