// Which of SDL's video drivers the program asks for, in which order. SDL 2 takes X11 wherever
// DISPLAY is set, and every Wayland desktop sets it for Xwayland; a compositor that has what the
// program needs is the better path, so it comes first, and X11 takes over silently where it
// has not. Drivers that show nothing are never asked for; SDL_VIDEODRIVER still wins.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::sdl {

// The environment the choice depends on, as the process has it.
struct DriverEnvironment {
    std::string_view videoDriver;     // SDL_VIDEODRIVER
    std::string_view x11Display;      // DISPLAY
    std::string_view waylandDisplay;  // WAYLAND_DISPLAY
    std::string_view runtimeDir;      // XDG_RUNTIME_DIR
    static DriverEnvironment OfProcess();
};

// What a connection to the Wayland compositor found.
struct CompositorAnswer {
    enum class State { Absent, Silent, Lacking, Usable };
    State state = State::Absent;
    std::string missing;  // when Lacking: what the program needs and it does not offer, in words
};

struct DriverPlan {
    std::string hint;     // for SDL_HINT_VIDEODRIVER; empty leaves SDL to SDL_VIDEODRIVER
    std::string problem;  // the one line to end with before SDL starts; empty when none
    // SDL may end up on X11 with DISPLAY set: the mode guardian must be there, from before
    // SDL starts, in case.
    bool mayPickX11 = false;
};

// SDL's drivers that show nothing on any screen (dummy, offscreen): left to itself SDL falls
// back to them and "succeeds" with no display.
bool ShowsNothing(std::string_view driver);

// `available` is SDL's list of drivers; `ask` connects to the compositor, and is called only
// where libwayland would find one without complaining on stderr.
DriverPlan PlanDrivers(const DriverEnvironment& env, const std::vector<std::string>& available,
                       const std::function<CompositorAnswer()>& ask);

}  // namespace platform::sdl
