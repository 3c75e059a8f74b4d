// Which SDL video drivers the program asks for, from the environment and what the Wayland
// compositor answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sdl/DriverChoice.h"

namespace {

using platform::sdl::CompositorAnswer;
using platform::sdl::DriverEnvironment;
using platform::sdl::DriverPlan;
using platform::sdl::PlanDrivers;
using State = CompositorAnswer::State;

// As Debian's SDL 2.26 lists them.
const std::vector<std::string> kSdlDrivers = {"x11",       "wayland", "KMSDRM",
                                              "offscreen", "dummy",   "evdev"};

// Each row feeds PlanDrivers an environment and a canned compositor answer, then checks the hint,
// the X11 flag, the problem line and whether the question was put at all. No real compositor or
// SDL start is involved, so the rows give the same result on any machine.
TEST(DriverChoice, WaylandFirstWhereItHasWhatIsNeededElseX11Silently) {
    const CompositorAnswer usable{State::Usable, {}};
    // The second field is the missing piece in words; the problem line repeats it, as in "offers
    // no seat (wl_seat)".
    const CompositorAnswer noSeat{State::Lacking, "seat (wl_seat)"};
    const CompositorAnswer silent{State::Silent, {}};
    const CompositorAnswer absent{};
    const struct {
        const char* what;
        // In order: the drivers the user named, the X display, the Wayland socket and the runtime
        // directory. An empty string stands for a value that is not set.
        DriverEnvironment env;
        CompositorAnswer answer;
        bool asked;  // whether the compositor may be asked at all
        // Compared whole, so order counts. It is empty in the rows where the user named drivers;
        // otherwise wayland moves to the front if usable, the rest keep SDL's order, and offscreen
        // and dummy are left out.
        const char* hint;
        const char* problem;  // a piece of the one line, or "" for none
        // Not the same as x11 being in the hint: with wayland leading, the hint still lists x11
        // but this is false. Each row with true has an X display set.
        bool mayPickX11;
    } cases[] = {
        {"a Wayland session with Xwayland",
         {"", ":0", "wayland-1", "/run/user/1000"},
         usable,
         true,
         "wayland,x11,KMSDRM,evdev",
         "",
         false},
        {"the default socket",
         {"", ":0", "", "/run/user/1000"},
         usable,
         true,
         "wayland,x11,KMSDRM,evdev",
         "",
         false},
        {"an X session with a runtime directory",
         {"", ":0", "", "/run/user/1000"},
         absent,
         true,
         "x11,KMSDRM,evdev",
         "",
         true},
        {"a compositor without a seat, X11 there",
         {"", ":0", "", "/run/user/1000"},
         noSeat,
         true,
         "x11,KMSDRM,evdev",
         "",
         true},
        {"a compositor that does not answer, X11 there",
         {"", ":0", "w", "/run/u"},
         silent,
         true,
         "x11,KMSDRM,evdev",
         "",
         true},
        {"a compositor without a seat, nothing else",
         {"", "", "", "/run/u"},
         noSeat,
         true,
         "x11,KMSDRM,evdev",
         "offers no seat (wl_seat)",
         false},
        {"a compositor that does not answer, nothing else",
         {"", "", "", "/run/u"},
         silent,
         true,
         "x11,KMSDRM,evdev",
         "does not answer",
         false},
        {"no runtime directory: libwayland is not asked",
         {"", ":0", "wayland-0", ""},
         usable,
         false,
         "x11,KMSDRM,evdev",
         "",
         true},
        {"an absolute socket needs no runtime directory",
         {"", "", "/tmp/w", ""},
         usable,
         true,
         "wayland,x11,KMSDRM,evdev",
         "",
         false},
        {"no display at all", {"", "", "", ""}, absent, false, "x11,KMSDRM,evdev", "", false},
        {"named x11 wins over a usable compositor",
         {"x11", ":0", "", "/run/u"},
         usable,
         false,
         "",
         "",
         true},
        {"named wayland, without a seat",
         {"wayland", ":0", "", "/run/u"},
         noSeat,
         true,
         "",
         "offers no seat",
         false},
        {"named wayland, then x11: SDL may take either",
         {"Wayland,x11", ":0", "", "/run/u"},
         usable,
         true,
         "",
         "",
         true},
        {"a list whose X11 comes after names SDL has not",
         {"garbage,dummy,X11", ":0", "", "/run/u"},
         usable,
         false,
         "",
         "",
         true},
        {"x11 only as part of a longer name",
         {"x11a,ax11", ":0", "", ""},
         absent,
         false,
         "",
         "",
         false},
        {"a list with x11 but no DISPLAY", {"dummy,x11", "", "", ""}, absent, false, "", "", false},
        {"named wayland with no runtime directory: SDL's start says why",
         {"wayland", ":0", "", ""},
         usable,
         false,
         "",
         "",
         false},
        {"named dummy is the user's", {"dummy", ":0", "", "/run/u"}, usable, false, "", "", false},
    };
    for (const auto& c : cases) {
        bool asked = false;
        // The answer is passed as a callback so that the plan can decide without asking; the flag
        // records whether it did.
        const DriverPlan plan = PlanDrivers(c.env, kSdlDrivers, [&] {
            asked = true;
            return c.answer;
        });
        EXPECT_EQ(plan.hint, c.hint) << c.what;
        EXPECT_EQ(plan.mayPickX11, c.mayPickX11) << c.what;
        // Checked one way: true in a row permits the question but does not demand it. Some rows
        // with false carry a usable answer, so a plan that wrongly asked would also tend to get
        // the wrong hint.
        if (!c.asked) {
            EXPECT_FALSE(asked) << c.what;
        }
        // An empty piece needs its own branch, since find("") succeeds in any string and would let
        // an unexpected problem through.
        if (*c.problem) {
            EXPECT_NE(plan.problem.find(c.problem), std::string::npos)
                << c.what << ": got \"" << plan.problem << "\"";
        } else {
            EXPECT_EQ(plan.problem, "") << c.what;
        }
    }
}

TEST(DriverChoice, OnlyDriversSdlHasAreNamed) {
    const DriverPlan plan = PlanDrivers({"", ":0", "", "/run/u"}, {"x11", "dummy"}, [] {
        return CompositorAnswer{State::Usable, {}};
    });
    // The compositor is usable, but this SDL has no wayland to put first, and dummy is held back,
    // which leaves x11 alone.
    EXPECT_EQ(plan.hint, "x11");
    // With wayland out of the list, X11 leads and a display is set, so the flag turns true despite
    // the usable compositor.
    EXPECT_TRUE(plan.mayPickX11);
}

}  // namespace
