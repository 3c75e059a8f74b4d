// A small process that gives the X desktop its mode back when the program ends without
// having done so itself: killed, crashed, or cut off by Xlib. Forked while the program has
// one thread, it notes the screen's RandR set-up over a connection of its own, then waits on
// a socket; when it closes without the word that the program put the mode back, it puts
// the noted set-up back. The program never waits long for it: a guardian that was stopped
// must not hold the program's end.
#pragma once

#include <sys/types.h>

namespace platform::sdl::x11 {

class ModeGuardian {
  public:
    ModeGuardian() = default;
    ~ModeGuardian();
    ModeGuardian(const ModeGuardian&) = delete;
    ModeGuardian& operator=(const ModeGuardian&) = delete;

    // Forks the guardian for the X display DISPLAY names. Call before SDL's video starts (no
    // other threads then). Does nothing if one runs already or DISPLAY is unset. 0, or the
    // errno of what failed (no descriptor left, no process): then none runs.
    int Start();
    // Waits, a bounded time, until the guardian has noted the desktop's set-up; before SDL's
    // video starts. True if it watches.
    bool AwaitWatch();
    // The guardian reached the server and found no RandR there (after AwaitWatch).
    bool RandrMissing() const;
    // Another program changed the mode while ours was away: the set-up shown now is the
    // desktop's, to be put back instead of the one noted at the start. Waits, bounded.
    bool NoteAgain();
    // Puts the noted set-up back now and keeps watching; waits, bounded. True once done.
    bool PutBack();
    // The desktop has its mode back: the guardian leaves without touching it.
    void Release();

  private:
    void Close(char word);
    bool Ask(char word);

    pid_t pid_ = -1;
    // Both ways: our words and its answers, the first of which says it has noted the
    // set-up. Its closing wakes the guardian.
    int control_ = -1;
    bool asked_ = false;  // whether AwaitWatch has had its answer, or given up
    bool watching_ = false;
    bool noRandr_ = false;
};

}  // namespace platform::sdl::x11
