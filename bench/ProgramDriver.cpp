#include "bench/ProgramDriver.h"

#include <memory>

#include "app/Runtime.h"

namespace bench {

int RunProgram(BenchDriver& driver, const std::function<void(Form1&)>& body,
               platform::Display* display) {
    driver.programDirectory = BENCH_PROGRAM_DIR;
    Form1* form = nullptr;
    bool entered = false;
    // The first sweep comes from the first pass's DoEvents, after Init built the surfaces.
    // Passes that `body` runs sweep again; those sweeps find the hook busy and go on.
    driver.onPump = [&](platform::HeadlessDriver& b) {
        if (entered) return;
        entered = true;
        body(*form);
        b.PushEvent(platform::Event::Click);
    };
    platform::Drivers drivers = driver.drivers;
    if (display) drivers.display = display;
    return vb::RunForm(drivers, [&] {
        auto made = std::make_unique<Form1>();
        form = made.get();
        return made;
    });
}

}  // namespace bench
