#include "platform/sdl/DriverChoice.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>

namespace platform::sdl {

namespace {

std::string_view Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool Is(std::string_view name, std::string_view driver) {
    return name.size() == driver.size() &&
           strncasecmp(name.data(), driver.data(), name.size()) == 0;
}

std::string Problem(const CompositorAnswer& answer) {
    switch (answer.state) {
        case CompositorAnswer::State::Silent:
            return "cannot open the display: the Wayland compositor does not answer";
        case CompositorAnswer::State::Lacking:
            return "cannot open the display: the Wayland compositor offers no " + answer.missing +
                   ", which the program needs";
        default:
            return {};  // with no compositor at all, SDL says it cannot open the display
    }
}

}  // namespace

bool ShowsNothing(std::string_view driver) {
    return Is(driver, "offscreen") || Is(driver, "dummy");
}

DriverEnvironment DriverEnvironment::OfProcess() {
    return {Env("SDL_VIDEODRIVER"), Env("DISPLAY"), Env("WAYLAND_DISPLAY"), Env("XDG_RUNTIME_DIR")};
}

DriverPlan PlanDrivers(const DriverEnvironment& env, const std::vector<std::string>& available,
                       const std::function<CompositorAnswer()>& ask) {
    DriverPlan plan;
    // As libwayland finds its socket; asked without either it would complain on stderr.
    const bool reachable = !env.runtimeDir.empty() || env.waylandDisplay.starts_with('/');
    // Named by the user: SDL takes it as it is (a hint does not override the environment),
    // trying each name of a list in turn, and a compositor named first that lacks something
    // gets the one line.
    if (!env.videoDriver.empty()) {
        const std::string_view list = env.videoDriver;
        const std::string_view first = list.substr(0, list.find(','));
        for (std::size_t at = 0; at != std::string_view::npos;) {
            const std::size_t comma = list.find(',', at);
            if (Is(list.substr(at, comma == std::string_view::npos ? comma : comma - at), "x11"))
                plan.mayPickX11 = !env.x11Display.empty();
            at = comma == std::string_view::npos ? comma : comma + 1;
        }
        if (Is(first, "wayland") && reachable) plan.problem = Problem(ask());
        return plan;
    }
    const CompositorAnswer answer = reachable ? ask() : CompositorAnswer{};
    const bool wayland = answer.state == CompositorAnswer::State::Usable;
    std::vector<std::string_view> order;
    const auto add = [&](std::string_view name) {
        if (std::ranges::find(order, name) == order.end()) order.push_back(name);
    };
    for (std::string_view first : {"wayland", "x11"})
        for (const std::string& name : available)
            if (Is(name, first) && (wayland || first != "wayland")) add(name);
    for (const std::string& name : available)
        if (!ShowsNothing(name) && !Is(name, "wayland")) add(name);
    for (std::string_view name : order)
        plan.hint += (plan.hint.empty() ? "" : ",") + std::string(name);
    // A usable compositor is what SDL takes; it was asked.
    plan.mayPickX11 = !order.empty() && Is(order.front(), "x11") && !env.x11Display.empty();
    // Where X11 cannot take over, what the compositor lacks is the one line.
    if (!wayland && env.x11Display.empty()) plan.problem = Problem(answer);
    return plan;
}

}  // namespace platform::sdl
