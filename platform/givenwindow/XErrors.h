// What the X server refuses, kept for the driver to look at after a round trip, and a lost
// connection, which ends the process as on the desktop (platform/x11/LostConnection.h).
// Xlib's handlers belong to the whole process, so these are installed for the life of the
// driver.
#pragma once

#include <string>

struct _XDisplay;

namespace platform::givenwindow {

void InstallErrorHandlers(const std::string& program);
void RemoveErrorHandlers();

struct Refusal {
    int code = 0;  // Xlib's error code; 0: none
    unsigned long resource = 0;
};
// The first error since the last call; call after XSync to have them all.
Refusal TakeRefusal();
// The server's words for an error code.
std::string RefusalText(_XDisplay* display, int code);

}  // namespace platform::givenwindow
