// The drivers a run uses, one per contract, chosen by the entry point and handed to the forms
// runtime. The forms runtime and DirectDraw reach them only through here.
#pragma once

#include "platform/Display.h"
#include "platform/Events.h"
#include "platform/Fonts.h"
#include "platform/System.h"

namespace platform {

struct Drivers {
    Display* display = nullptr;
    Events* events = nullptr;
    System* system = nullptr;
    Fonts* fonts = nullptr;
    // A screensaver's window (a hack's, Windows' /s and /p): there a failure that ends the
    // program stays drawn in the window until the window goes or the saver is ended, as no
    // one sees standard error there.
    bool failureInWindow = false;
};

// The drivers of the run under way. Throws DriverError when none is set.
const Drivers& Current();
// Set by the forms runtime for the life of a run, and by tests that call DirectDraw
// directly; nullptr clears it. The drivers must outlive their use.
void SetCurrent(const Drivers* drivers);

}  // namespace platform
