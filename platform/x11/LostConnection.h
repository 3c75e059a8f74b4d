// A lost connection to the X server ends the process with one line and status 1, on any
// driver that speaks to the server. Xlib's handler for it belongs to the whole process.
#pragma once

#include <string>

struct _XDisplay;

namespace platform::x11 {

using IoErrorHandler = int (*)(_XDisplay*);

// Makes the handler print the line of `program` and installs it; returns the handler it
// replaced, to put back when the driver ends.
IoErrorHandler EndOnLostConnection(const std::string& program);

}  // namespace platform::x11
