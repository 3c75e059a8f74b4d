// The host of a Windows build: the Win32 display and events, the system services, and GDI's
// fonts.
#include "platform/Host.h"
#include "platform/HostFonts.h"
#include "platform/win32/GdiFonts.h"
#include "platform/win32/Wide.h"
#include "platform/win32/Win32Display.h"
#include "platform/win32/Win32System.h"

#include <windows.h>

namespace platform {

namespace {

class Win32Host final : public Host {
  public:
    explicit Win32Host(const SaverRequest& saver) : display_(system_.TerminationEvent()) {
        display_.ServeAsSaver(saver);
        drivers_ = platform::Drivers{&display_, &display_, &system_, &fonts_};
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
        MessageBoxW(IsWindow(owner) ? owner : nullptr, L"Tarnavel has no settings.", L"Tarnavel",
                    MB_OK | MB_ICONINFORMATION);
        return nullptr;
    }
    if (request.kind == Kind::Quiet) return nullptr;
    return std::make_unique<Win32Host>(request);
}

std::unique_ptr<Fonts> OpenHostFonts() {
    return std::make_unique<win32::GdiFonts>();
}

}  // namespace platform
