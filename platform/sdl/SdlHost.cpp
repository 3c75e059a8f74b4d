// The host of a build on SDL2: one driver object serves display and events, as the events
// belong to its window; POSIX system services; fonts from fontconfig and FreeType.
#include "platform/Host.h"

#include <SDL.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/freetype/FreeTypeFonts.h"
#include "platform/posix/PosixSystem.h"
#include "platform/sdl/SdlDisplay.h"

namespace platform {

namespace {

// Started from a desktop's menu, the program's standard error goes where no one looks: where
// it is not a terminal, the line also goes into a message box, if a display can be had.
// TARNAVEL_NO_MESSAGE_BOX keeps it to standard error, for scripts that read it.
void ShowWhereSeen(const std::string& line) {
    if (isatty(STDERR_FILENO) || std::getenv("TARNAVEL_NO_MESSAGE_BOX")) return;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Tarnavel", line.c_str(), nullptr);
}

class SdlHost final : public Host {
  public:
    // A request to end cuts the display's waits short.
    SdlHost() {
        display_.WakeOn(system_.TerminationFd());
        system_.AlsoShowReports(ShowWhereSeen);
    }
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
    void Fail(const std::string& line) override {
        std::fprintf(stderr, "%s\n", line.c_str());
        if (!onlyStandardError_) ShowWhereSeen(line);
    }
    void KeepToStandardError() override { onlyStandardError_ = true; }

  private:
    bool onlyStandardError_ = false;
};

}  // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    return {argv, argv + argc};
}

Settings StoredSettings() {
    return {};
}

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
