#include <cstdio>
#include <optional>
#include <vector>

#include "platform/Host.h"
#include "platform/web/WebDriver.h"

extern "C" int web_query(const char* name, char* out, int size);
extern "C" void web_report(const char* line);

namespace platform {

namespace {

// One parameter of the page's query, decoded; nothing where the page has none.
std::optional<std::string> Query(const char* name) {
    // Far more than words that fit the banner, or an address, take.
    std::vector<char> value(8192);
    const int bytes = web_query(name, value.data(), static_cast<int>(value.size()));
    if (bytes == -1) return std::nullopt;
    if (bytes < 0) throw DriverError(std::string("the page's \"") + name + "\" is too long");
    return std::string(value.data(), static_cast<std::size_t>(bytes));
}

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

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    return {argv, argv + argc};
}

// The page's own words and strip: index.html?text=...&texture=... (a URL, fetched like
// texture.bmp).
Settings StoredSettings() {
    return {Query("text"), Query("texture")};
}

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
