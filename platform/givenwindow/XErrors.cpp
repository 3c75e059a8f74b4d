/*
 * Keeps X errors for the driver to ask about, because Xlib reports them through a process-wide
 * callback and not from the call that caused them.
 */
#include "platform/givenwindow/XErrors.h"

#include <X11/Xlib.h>

#include "platform/x11/LostConnection.h"

namespace platform::givenwindow {

namespace {

Refusal first;
XErrorHandler outer = nullptr;
x11::IoErrorHandler outerIo = nullptr;

int KeepRefusal(::Display*, XErrorEvent* event) {
    // The first error stays until it is taken, so that errors following from it do not hide the
    // cause.
    if (first.code == 0) first = {event->error_code, event->resourceid};
    return 0;
}

}  // namespace

void InstallErrorHandlers(const std::string& program) {
    first = {};
    outer = XSetErrorHandler(KeepRefusal);
    outerIo = x11::EndOnLostConnection(program);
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
