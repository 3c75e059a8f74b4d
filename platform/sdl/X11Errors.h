// How the driver takes what Xlib reports. An X error about a window that is already gone
// (the window manager's frame, torn down as the program's window leaves) is no fault of a
// program that has begun to end; every other error goes on to the handler SDL installed. A
// lost connection ends the process (platform/x11/LostConnection.h).
#pragma once

#include <string>

namespace platform::sdl::x11 {

// Remembers the handlers in place before SDL's video starts, so End can put them back, and
// from now on takes a lost connection (also one SDL's start meets): `program` begins its line.
void BeginErrorPolicy(const std::string& program);
// Put in front of the handlers installed now (SDL's): call once SDL's video has started.
void InstallErrorPolicy(const std::string& program);
// Puts back what BeginErrorPolicy found; call once SDL's video has ended.
void EndErrorPolicy();

// From here on, errors about windows that are gone are let pass.
void SetEnding(bool ending);
bool Ending();
// While on, also errors of a request about a window that is not ours to hold are let pass:
// another client's window, which may go at any moment, or ours not viewable yet (the focus
// asked for before the window manager has mapped it).
void SetTolerant(bool tolerant);

// What the policy does with an X error of `errorCode` (Xlib's BadWindow, ...).
enum class ErrorFate { Ignore, Chain };
ErrorFate Judge(int errorCode, bool ending, bool tolerant);

}  // namespace platform::sdl::x11
