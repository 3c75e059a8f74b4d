// The host of a build on SDL2: one driver object serves display and events, as the events
// belong to its window; POSIX system services; fonts from fontconfig and FreeType.
#include "platform/Host.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/freetype/FreeTypeFonts.h"
#include "platform/posix/PosixSystem.h"
#include "platform/sdl/SdlDisplay.h"

namespace platform {

namespace {

class SdlHost final : public Host {
  public:
    // A request to end cuts the display's waits short.
    SdlHost() { display_.WakeOn(system_.TerminationFd()); }
    const platform::Drivers& Drivers() override { return drivers_; }

  private:
    sdl::SdlDisplay display_;
    PosixSystem system_;
    freetype::FreeTypeFonts fonts_;
    platform::Drivers drivers_{&display_, &display_, &system_, &fonts_};
};

class PosixConsole final : public Console {
  public:
    Options Style() const override { return Options::Posix; }
    std::string Answer(const std::string& text) override {
        if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0)
            return std::strerror(errno);
        return {};
    }
    void Fail(const std::string& line) override { std::fprintf(stderr, "%s\n", line.c_str()); }
};

}  // namespace

std::string CheckProcessLimits() {
    return CheckLimits();
}

std::unique_ptr<Console> OpenConsole() {
    return std::make_unique<PosixConsole>();
}

std::unique_ptr<Host> OpenHost() {
    OpenStandardDescriptors();
    return std::make_unique<SdlHost>();
}

}  // namespace platform
