// The given window's host: the display and events of a window XScreenSaver gives, POSIX system
// services and FreeType fonts, as on the desktop.
#include "platform/Host.h"
#include "platform/freetype/FreeTypeFonts.h"
#include "platform/givenwindow/GivenWindowDisplay.h"
#include "platform/posix/PosixSystem.h"

namespace platform {

namespace {

class GivenWindowHost final : public Host {
  public:
    explicit GivenWindowHost(std::uint64_t window) : display_(window) {
        display_.WakeOn(system_.TerminationFd());
    }
    const platform::Drivers& Drivers() override { return drivers_; }

  private:
    givenwindow::GivenWindowDisplay display_;
    PosixSystem system_;
    freetype::FreeTypeFonts fonts_;
    platform::Drivers drivers_{&display_, &display_, &system_, &fonts_, true};
};

}  // namespace

std::unique_ptr<Host> OpenSaverHost(const SaverRequest& request) {
    if (request.kind != SaverRequest::Kind::GivenWindow)
        throw DriverError("this way of running as a screensaver is for Windows");
    OpenStandardDescriptors();
    return std::make_unique<GivenWindowHost>(request.window);
}

}  // namespace platform
