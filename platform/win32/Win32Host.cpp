// The host of a Windows build: the Win32 display and events, the system services, and GDI's
// fonts.
#include "platform/Host.h"
#include "platform/HostFonts.h"
#include "platform/win32/GdiFonts.h"
#include "platform/win32/Wide.h"
#include "platform/win32/Win32Display.h"
#include "platform/win32/Win32Settings.h"
#include "platform/win32/Win32System.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

namespace platform {

namespace {

class Win32Host final : public Host {
  public:
    explicit Win32Host(const SaverRequest& saver) : display_(system_.TerminationEvent()) {
        display_.ServeAsSaver(saver);
        // A saver's failure is drawn in its window, not put in a box over it.
        const bool inWindow = saver.kind == SaverRequest::Kind::FullScreen ||
                              saver.kind == SaverRequest::Kind::Preview;
        drivers_ = platform::Drivers{&display_, &display_, &system_, &fonts_, inWindow};
        if (inWindow) system_.boxes = false;
        // A message box over a 640 x 480 topmost window would be out of sight or unreadable.
        system_.beforeAlert = [this] {
            display_.GiveBack();
            return win32::Widen(display_.Caption().empty() ? "Tarnavel" : display_.Caption());
        };
    }
    const platform::Drivers& Drivers() override { return drivers_; }

  private:
    // Declared in the order they are needed: the display's destructor gives the mode back
    // before the system's ends the watch for console requests.
    win32::Win32System system_;
    win32::Win32Display display_;
    win32::GdiFonts fonts_;
    platform::Drivers drivers_;
};

class Win32Console final : public Console {
  public:
    Win32Console() { win32::AttachParentConsole(); }
    Options Style() const override { return Options::Windows; }
    std::string Answer(const std::string& text) override {
        // Started with no console (Explorer, `start`): the text where it can be read.
        if (!win32::HasStandard(win32::Stream::Output)) {
            win32::ShowBox(text, kTitle, win32::BoxKind::Information);
            return {};
        }
        std::string fault;
        win32::WriteStandard(win32::Stream::Output, text, &fault);
        return fault;
    }
    void Fail(const std::string& line) override {
        if (!win32::WriteStandard(win32::Stream::Error, line + "\n"))
            win32::ShowBox(line, kTitle, win32::BoxKind::Error);
    }

  private:
    static constexpr wchar_t kTitle[] = L"Tarnavel";
};

}  // namespace

std::vector<std::string> ProgramArguments(int, char**) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide)
        throw DriverError("cannot read the command line: " + win32::SystemMessage(GetLastError()));
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i) {
        std::optional<std::string> arg = win32::NarrowStrict(wide[i]);
        if (!arg) {
            LocalFree(wide);
            throw DriverError("argument " + std::to_string(i) +
                              " is not valid text (an unpaired UTF-16 surrogate)");
        }
        args.push_back(std::move(*arg));
    }
    LocalFree(wide);
    return args;
}

Settings StoredSettings() {
    return win32::ReadSettings();
}

std::string CheckProcessLimits() {
    return {};  // Windows grows the stack and handles as asked
}

std::unique_ptr<Console> OpenConsole() {
    return std::make_unique<Win32Console>();
}

std::unique_ptr<Host> OpenHost() {
    return std::make_unique<Win32Host>(SaverRequest{});
}

std::unique_ptr<Host> OpenSaverHost(const SaverRequest& request) {
    using Kind = SaverRequest::Kind;
    if (request.kind == Kind::Settings) {
        // Owned by the settings dialog that asked, where it is still there.
        const auto owner = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(request.window));
        win32::RunSettingsDialog(IsWindow(owner) ? owner : nullptr);
        return nullptr;
    }
    if (request.kind == Kind::Quiet) return nullptr;
    return std::make_unique<Win32Host>(request);
}

std::unique_ptr<Fonts> OpenHostFonts() {
    return std::make_unique<win32::GdiFonts>();
}

}  // namespace platform
