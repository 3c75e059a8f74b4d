// The host of a build on SDL2: one driver object serves display and events, as the events
// belong to its window; POSIX system services; fonts from fontconfig and FreeType.
#include "platform/Host.h"
#include "platform/freetype/FreeTypeFonts.h"
#include "platform/posix/PosixSystem.h"
#include "platform/sdl/SdlDisplay.h"

namespace platform {

namespace {

class SdlHost final : public Host {
  public:
    // A request to end cuts the display's waits short.
    SdlHost() { display_.WakeOn(system_.TerminationFd()); }
    const Drivers& drivers() override { return drivers_; }

  private:
    sdl::SdlDisplay display_;
    PosixSystem system_;
    freetype::FreeTypeFonts fonts_;
    Drivers drivers_{&display_, &display_, &system_, &fonts_};
};

}  // namespace

std::unique_ptr<Host> OpenHost() {
    OpenStandardDescriptors();
    return std::make_unique<SdlHost>();
}

}  // namespace platform
