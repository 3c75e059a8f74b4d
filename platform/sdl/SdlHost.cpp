// The host of a build on SDL2: one driver object serves display and events, as the events
// belong to its window.
#include "platform/Host.h"
#include "platform/sdl/SdlDisplay.h"

namespace platform {

namespace {

class SdlHost final : public Host {
  public:
    Display& display() override { return driver_; }
    Events& events() override { return driver_; }

  private:
    sdl::SdlDisplay driver_;
};

}  // namespace

std::unique_ptr<Host> OpenHost() {
    return std::make_unique<SdlHost>();
}

}  // namespace platform
