// The drivers of the system the program was built for, made once by the entry point: the
// window system's display and events, the system services and the fonts. Which drivers these
// are is settled by the build (one host library is linked); nothing above sees their types.
#pragma once

#include <memory>

#include "platform/Platform.h"
#include "platform/Saver.h"

namespace platform {

class Host {
  public:
    virtual ~Host() = default;
    // Valid for the host's lifetime.
    virtual const Drivers& drivers() = 0;
};

// Throws DriverError when a driver cannot start at all (no display is not such a failure:
// that shows when the window is made).
std::unique_ptr<Host> OpenHost();
// The drivers for running as a screensaver the way `request` asks (not Kind::None); nullptr
// when the request was served without running the program (settings there are none of, said
// so). Throws DriverError as OpenHost does, and where this system has no such way.
std::unique_ptr<Host> OpenSaverHost(const SaverRequest& request);

}  // namespace platform
