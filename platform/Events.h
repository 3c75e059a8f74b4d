// The events contract: what the window system tells the program. Served by the display
// driver's object (events belong to its window), on the program's one thread.
#pragma once

namespace platform {

enum class Event {
    Click,  // primary button pressed and released on the window
    Paint,  // the window is exposed and needs its picture again
    Close,  // the window manager, a termination signal or the system asked the program to end
};

class Events {
  public:
    virtual ~Events() = default;

    // Takes the next pending event; false when there is none. Never waits, never throws.
    // Window state the display contract reports (Active, LossCount) is brought up to date.
    virtual bool Poll(Event& event) = 0;
    // Waits until an event is pending, a termination request arrives or `timeoutMs`
    // milliseconds pass, whichever comes first, and takes nothing: Poll takes what came. Uses
    // no processor while it waits. Never throws.
    virtual void WaitForEvent(int timeoutMs) = 0;
};

}  // namespace platform
