// The drivers of the system the program was built for, so the entry point picks them without
// seeing any window system.
#pragma once

#include <memory>

#include "platform/Display.h"
#include "platform/Events.h"

namespace platform {

// Display and events from the window system. Made once by the entry point; the drivers
// live as long as the host.
class Host {
  public:
    virtual ~Host() = default;
    virtual Display& display() = 0;
    virtual Events& events() = 0;
};

// Opens nothing of the window system yet: that waits for Display::CreateWindow.
std::unique_ptr<Host> OpenHost();

}  // namespace platform
