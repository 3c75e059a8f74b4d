// The host of a hack: the display and events of a window XScreenSaver gives, POSIX system
// services and FreeType fonts, as on the desktop.
#include "platform/Host.h"
#include "platform/freetype/FreeTypeFonts.h"
#include "platform/posix/PosixSystem.h"
#include "platform/xembed/XembedDisplay.h"

namespace platform {

namespace {

class XembedHost final : public Host {
  public:
    explicit XembedHost(std::uint64_t window) : display_(window) {
        display_.WakeOn(system_.TerminationFd());
    }
    const Drivers& drivers() override { return drivers_; }

  private:
    xembed::XembedDisplay display_;
    PosixSystem system_;
    freetype::FreeTypeFonts fonts_;
    Drivers drivers_{&display_, &display_, &system_, &fonts_, true};
};

}  // namespace

std::unique_ptr<Host> OpenSaverHost(const SaverRequest& request) {
    if (request.kind != SaverRequest::Kind::GivenWindow)
        throw DriverError("this way of running as a screensaver is for Windows");
    return std::make_unique<XembedHost>(request.window);
}

}  // namespace platform
