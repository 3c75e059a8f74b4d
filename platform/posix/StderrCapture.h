// Standard error taken into memory for a while: what a library writes there as it fails
// (Xlib's and libxcb's words for a refused connection, libwayland's) becomes the cause in the
// program's one line instead of lines of its own.
#pragma once

#include <string>

namespace platform {

class StderrCapture {
  public:
    // Begins; takes nothing where it cannot (no descriptor left).
    StderrCapture();
    // Ends, writing what was taken to standard error unless Take had it.
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Ends; the first line that was written with something on it, without its line end.
    std::string Take();

  private:
    // Puts standard error back; what was written meanwhile.
    std::string End();

    int saved_ = -1;  // standard error as it was
};

// Where a line must go now to reach the person: standard error, or where it was before a
// capture took it.
int RealStderr();

}  // namespace platform
