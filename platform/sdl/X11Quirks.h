// What the SDL driver has to ask X11 itself, where SDL does not tell. Xlib and its macros
// (None, Bool, Status, ...) stay in the driver's X11 files, X11Quirks.cpp, X11Errors.cpp and
// X11ModeGuardian.cpp; no header of the driver includes it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Display.h"
#include "platform/Rect.h"

struct SDL_Window;
union SDL_Event;

namespace platform::sdl::x11 {

// The X window behind `window`; 0 when it is not on X11.
std::intptr_t WindowId(SDL_Window* window);

// Whether a window manager runs on the window's X display (one that follows the freedesktop
// conventions names its check window on the root). Off X11, taken to be so.
bool WindowManagerRuns(SDL_Window* window);

// The descriptor of the window's X connection, readable when the server has news; -1 when
// it is not on X11.
int ConnectionFd(SDL_Window* window);

// The depth in bits of the X screen the window is on; 0 off X11.
int ScreenDepth(SDL_Window* window);

// Drops the WM_TRANSIENT_FOR (the root) SDL puts on a borderless window where no client has
// named _MOTIF_WM_HINTS yet: tiling managers float a transient window, over the one they tile,
// and xmonad rescales it with the screen. The atom is named, so SDL uses it from then on.
void NotTransient(SDL_Window* window);

// Sets _NET_WM_ICON to every image, largest first: SDL sets only the one it is given.
void SetIcons(SDL_Window* window, const std::vector<IconImage>& images);

// The primary RandR monitor of the window's screen, where the screen holds more than one
// (RandR 1.5 monitors, which SDL does not count) and `*bounds` is the whole screen; true if
// `*bounds` was narrowed to it.
bool NarrowToPrimaryMonitor(SDL_Window* window, int* x, int* y, int* width, int* height);

// Whether the window's screen is split into more RandR monitors than it has outputs showing a
// mode: a mode switch of the one output would shrink all of them to one corner.
bool SplitScreen(SDL_Window* window);

// What the RandR output at (x, y) of the window's screen shows, read from the server now (SDL
// keeps the mode it saw at its start and the ones it set itself): its CRTC's mode, size and
// place, in RandR's ids. crtc 0 when it cannot be told (off X11, no RandR, nothing shown there).
struct OutputMode {
    std::uint64_t crtc = 0, mode = 0;
    int x = 0, y = 0, width = 0, height = 0;
    int rotation = 0;
    std::vector<std::uint64_t> outputs;
};
OutputMode OutputModeAt(SDL_Window* window, int x, int y);
// Shows `mode` on its CRTC again, where the screen holds it as the screen is now; nothing if the
// CRTC shows it already.
void ShowOutputMode(SDL_Window* window, const OutputMode& mode);

// Whether the window's X server is Xwayland (its extension, or its RandR outputs' names), where
// a mode switch is only pretended, for one client, by scaling its window.
bool OnXwayland(SDL_Window* window);

// The part of the window the screen shows, in the window's own coordinates: the window less
// what lies outside the root and outside every output (a window manager may keep the window at
// the desktop's size after a mode switch), and on a window over several RandR monitors only the
// primary one (else the one it covers most). False when it cannot be told (off X11).
bool ShownArea(SDL_Window* window, Rect* area);

// Has the window manager's news of who is in front reach SDL's event queue (the root's
// property changes, as SDL_SYSWMEVENT); FocusNews says which of those events tell of it.
void WatchFront(SDL_Window* window);
bool FocusNews(const SDL_Event& event);

// Whether `event` (SDL_SYSWMEVENT) tells that the window goes from the screen: unmapped, or
// iconified (_NET_WM_STATE_HIDDEN), on which news SDL gives the desktop its mode back.
bool GoesFromSight(const SDL_Event& event, SDL_Window* window);

// Whether the X input focus is on the window.
bool HoldsInputFocus(SDL_Window* window);

// Whether no client's window has the input focus (None, PointerRoot or the root), as when the
// window manager that gave it has gone.
bool FocusWithNobody(SDL_Window* window);

// The window manager's window that holds the screen's WM_Sn selection, 0 where none does: one
// that leaves or is replaced changes it.
std::uintptr_t ManagerOwner(SDL_Window* window);

// Whether another window is in front of this one, however the X input focus is: made active by
// the window manager (_NET_ACTIVE_WINDOW), or full screen and stacked above it. False off X11.
bool OtherInFront(SDL_Window* window);

// Asks the window manager once more for full screen (or out of it, `on` false) when the
// window's state (_NET_WM_STATE) says otherwise: a manager may drop the request SDL made while
// the window was coming back from iconified, and keep its panels over the window. False when
// nothing had to be asked.
bool AskFullScreenAgain(SDL_Window* window, bool on);

// Asks once more for the window to be iconified when its WM_STATE says it is not.
void AskIconicAgain(SDL_Window* window);

// Whether the event tells that a window manager has started, or started again, on the window's
// display: it names its check window on the root anew. jwm starts again on every change of the
// screen's size (so on each mode switch), drops what it was asked just before, and gives the
// focus to the window under the pointer.
bool ManagerStarted(const SDL_Event& event);

// A window of the driver's own on the window's display, never shown, that the window manager's
// answers to AskForAnswer come to; 0 off X11. DropQuietWindow destroys it.
std::intptr_t MakeQuietWindow(SDL_Window* window);
void DropQuietWindow(SDL_Window* window, std::intptr_t quiet);

// Asks the window manager something it answers only once it has handled all it was asked
// before (the frame extents of `quiet`, which it writes there): IsAnswer tells the answer. False
// where none will come (no manager, or one that does not list that request as supported).
bool AskForAnswer(SDL_Window* window, std::intptr_t quiet);
bool IsAnswer(const SDL_Event& event, std::intptr_t quiet);

// Asks for the input focus (SDL_SetWindowInputFocus); on X11 a refusal (the window not
// viewable yet, as a window manager may map it later) is no error.
void TakeInputFocus(SDL_Window* window);

// The X screen DISPLAY names (":0.1" names screen 1); 0 when it names none.
int NamedScreen();

}  // namespace platform::sdl::x11
