#include "platform/sdl/X11Errors.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include "platform/x11/LostConnection.h"

namespace platform::sdl::x11 {

namespace {

bool endingNow = false;
bool tolerantNow = false;
XErrorHandler outerError = nullptr;  // before SDL's video started
XIOErrorHandler outerIoError = nullptr;
XErrorHandler chained = nullptr;  // SDL's

extern "C" int OnError(::Display* display, XErrorEvent* event) {
    if (Judge(event->error_code, endingNow, tolerantNow) == ErrorFate::Ignore) return 0;
    return chained ? chained(display, event) : 0;
}

}  // namespace

ErrorFate Judge(int errorCode, bool ending, bool tolerant) {
    const bool gone = errorCode == BadWindow || errorCode == BadDrawable;
    if (gone && (ending || tolerant)) return ErrorFate::Ignore;
    return tolerant && errorCode == BadMatch ? ErrorFate::Ignore : ErrorFate::Chain;
}

void BeginErrorPolicy(const std::string& program) {
    // Xlib tells the handler in place only by replacing it.
    outerError = XSetErrorHandler(nullptr);
    XSetErrorHandler(outerError);
    // A server lost while SDL starts would get Xlib's own words, with CR LF.
    outerIoError = platform::x11::EndOnLostConnection(program);
}

void InstallErrorPolicy(const std::string& program) {
    endingNow = false;
    const XErrorHandler previous = XSetErrorHandler(OnError);
    if (previous != OnError) chained = previous;
    platform::x11::EndOnLostConnection(program);
}

void EndErrorPolicy() {
    XSetErrorHandler(outerError);
    XSetIOErrorHandler(outerIoError);
    chained = nullptr;
    endingNow = false;
}

void SetEnding(bool on) {
    endingNow = on;
}

void SetTolerant(bool tolerant) {
    tolerantNow = tolerant;
}

bool Ending() {
    return endingNow;
}

}  // namespace platform::sdl::x11
