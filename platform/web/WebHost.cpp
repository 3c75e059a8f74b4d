#include <cstdio>

#include "platform/Host.h"
#include "platform/web/WebDriver.h"

extern "C" void web_report(const char* line);

namespace platform {

namespace {

class WebHost final : public Host {
  public:
    const platform::Drivers& Drivers() override { return driver_.drivers; }

  private:
    web::WebDriver driver_;
};

// The page gives the program no arguments, so nothing asks for an answer; a failed start's
// line goes to the page, which shows it.
class WebConsole final : public Console {
  public:
    Options Style() const override { return Options::Posix; }
    std::string Answer(const std::string& text) override {
        std::fputs(text.c_str(), stdout);
        return {};
    }
    void Fail(const std::string& line) override { web_report(line.c_str()); }
};

}  // namespace

std::string CheckProcessLimits() {
    return {};  // the browser's
}

std::unique_ptr<Console> OpenConsole() {
    return std::make_unique<WebConsole>();
}

std::unique_ptr<Host> OpenHost() {
    return std::make_unique<WebHost>();
}

std::unique_ptr<Host> OpenSaverHost(const SaverRequest&) {
    throw DriverError("a web page cannot be a screensaver");
}

}  // namespace platform
