// System services on Linux and other POSIX systems.
#pragma once

#include "platform/System.h"

namespace platform {

// Opens /dev/null on whichever of descriptors 0, 1 and 2 is closed. Called before anything
// opens a file: a program started with them closed would otherwise find its own pipes and
// sockets there, and the error line or a library's warning written into them.
void OpenStandardDescriptors();

// The descriptors the program holds at once beside those it was started with: its wake
// counter, two X connections (SDL's), the mode guardian's socket and a file being read.
#ifdef TARNAVEL_SANITIZED
// The sanitizers' runtime tests memory through a pipe of its own.
inline constexpr int kOwnDescriptors = 7;
#else
inline constexpr int kOwnDescriptors = 5;
#endif
// The main thread's stack the program needs.
inline constexpr unsigned long kStackBytes = 1024 * 1024;

// Raises the soft limits on descriptors and stack where they are below what the program
// needs and the hard limits allow; where they do not, the cause for the one line, else
// empty. Called before anything opens a file.
std::string CheckLimits();

class PosixSystem final : public System {
  public:
    PosixSystem();
    ~PosixSystem() override;
    PosixSystem(const PosixSystem&) = delete;
    PosixSystem& operator=(const PosixSystem&) = delete;

    std::uint32_t TicksMs() override;
    std::string ProgramDirectory() const override;
    std::vector<std::uint8_t> ReadFile(const std::string& path, std::size_t maxBytes) override;
    void WatchTermination(bool on) override;
    bool TakeTerminationRequest() override;
    void ReportError(const std::string& line, Report kind) override;

    // Also shows each reported line through `show` (after standard error), where a person
    // may not see standard error; nullptr: standard error alone.
    void AlsoShowReports(void (*show)(const std::string& line)) { show_ = show; }

    // Readable while a termination request is pending (until TakeTerminationRequest), so a
    // display driver can wait on it beside its own connection; -1 if it could not be made.
    int TerminationFd() const { return wake_; }

  private:
    void DrainWake();

    bool watching_ = false;
    void (*show_)(const std::string&) = nullptr;
    int wake_ = -1;  // an event counter: the signal handler adds, waits read
};

}  // namespace platform
