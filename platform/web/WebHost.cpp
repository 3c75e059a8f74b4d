#include "platform/Host.h"
#include "platform/web/WebDriver.h"

namespace platform {

namespace {

class WebHost final : public Host {
  public:
    const Drivers& drivers() override { return driver_.drivers; }

  private:
    web::WebDriver driver_;
};

}  // namespace

std::unique_ptr<Host> OpenHost() {
    return std::make_unique<WebHost>();
}

std::unique_ptr<Host> OpenSaverHost(const SaverRequest&) {
    throw DriverError("a web page cannot be a screensaver");
}

}  // namespace platform
