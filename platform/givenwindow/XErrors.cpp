#include "platform/givenwindow/XErrors.h"

#include <unistd.h>

#include <X11/Xlib.h>

#include "platform/ErrorLine.h"

namespace platform::givenwindow {

namespace {

Refusal first;
XErrorHandler outer = nullptr;
XIOErrorHandler outerIo = nullptr;
char lostLine[256] = "error: the display connection was lost\n";
std::size_t lostLength = 0;

int KeepRefusal(::Display*, XErrorEvent* event) {
    if (first.code == 0) first = {event->error_code, event->resourceid};
    return 0;
}

// Xlib ends the process once this returns; it must not return.
int EndOnLostConnection(::Display*) {
    ssize_t written = write(STDERR_FILENO, lostLine, lostLength);
    (void)written;
    _exit(1);
}

}  // namespace

void InstallErrorHandlers(const std::string& program) {
    const std::string line =
        ErrorLine(program, System::Report::Failure, 0, "the display connection was lost") + "\n";
    lostLength = line.copy(lostLine, sizeof lostLine - 1);
    first = {};
    outer = XSetErrorHandler(KeepRefusal);
    outerIo = XSetIOErrorHandler(EndOnLostConnection);
}

void RemoveErrorHandlers() {
    XSetErrorHandler(outer);
    XSetIOErrorHandler(outerIo);
}

Refusal TakeRefusal() {
    const Refusal taken = first;
    first = {};
    return taken;
}

std::string RefusalText(::Display* display, int code) {
    char text[160] = "";
    XGetErrorText(display, code, text, sizeof text);
    return text;
}

}  // namespace platform::givenwindow
