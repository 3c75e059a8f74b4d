// System services on Linux and other POSIX systems.
#pragma once

#include <csignal>

#include "platform/System.h"

namespace platform {

class PosixSystem final : public System {
  public:
    PosixSystem() = default;
    ~PosixSystem() override;
    PosixSystem(const PosixSystem&) = delete;
    PosixSystem& operator=(const PosixSystem&) = delete;

    std::uint32_t TicksMs() override;
    std::string ProgramDirectory() const override;
    std::vector<std::uint8_t> ReadFile(const std::string& path, std::size_t maxBytes) override;
    void WatchTermination(bool on) override;
    bool TakeTerminationRequest() override;
    void ReportError(const std::string& line, Report kind) override;

  private:
    bool watching_ = false;
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
    struct sigaction oldHup_ {};
    struct sigaction oldPipe_ {};
};

}  // namespace platform
