#include "platform/x11/LostConnection.h"

#include <unistd.h>

#include <X11/Xlib.h>

#include "platform/ErrorLine.h"
#include "platform/posix/StderrCapture.h"

namespace platform::x11 {

namespace {

// Made before it is needed: the handler may neither allocate nor return.
char lostLine[256] = "error: the display connection was lost\n";
std::size_t lostLength = 0;

// The line goes to the person also while a driver's start has standard error captured.
extern "C" int OnLostConnection(::Display*) {
    ssize_t written = write(RealStderr(), lostLine, lostLength);
    (void)written;
    _exit(1);
}

}  // namespace

IoErrorHandler EndOnLostConnection(const std::string& program) {
    const std::string line =
        ErrorLine(program, System::Report::Failure, 0, "the display connection was lost") + "\n";
    lostLength = line.copy(lostLine, sizeof lostLine - 1);
    return XSetIOErrorHandler(OnLostConnection);
}

}  // namespace platform::x11
