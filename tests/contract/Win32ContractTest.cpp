// The Win32 drivers through the shared suites, under Wine on Linux: the system services and GDI's
// fonts always; the display and its events where Wine has an X server (scripts/check_windows.sh
// gives it one).
#include <windows.h>
// The contract's method of that name, not user32's macro.
#undef CreateWindow

#include <algorithm>
#include <optional>
#include <string>

#include "platform/win32/GdiFonts.h"
#include "platform/win32/Win32Display.h"
#include "platform/win32/Win32System.h"
#include "tests/contract/DisplayContract.h"
#include "tests/contract/EventsContract.h"
#include "tests/contract/FontsContract.h"
#include "tests/contract/SystemContract.h"

namespace {

class Win32 {
  public:
    platform::System& System() { return system_; }
    bool PutClockAt(std::uint32_t) { return false; }
    // With one kind of separator, as Windows writes paths.
    static std::string Reported(std::string path) {
        std::replace(path.begin(), path.end(), '/', '\\');
        return path;
    }
    void Wait(int ms) { Sleep(static_cast<DWORD>(ms)); }

  private:
    platform::win32::Win32System system_;
};

class Gdi {
  public:
    static std::string Unavailable() { return ""; }
    platform::Fonts& Fonts() { return fonts_; }

  private:
    platform::win32::GdiFonts fonts_;
};

class Win32Screen {
  public:
    static std::string Unavailable() {
        return GetEnvironmentVariableA("DISPLAY", nullptr, 0) ? "" : "no X server for Wine";
    }
    // The screen is the X server's as it is, and frames are scaled onto it only where it
    // has no mode of their size.
    static bool Screens(int width, int height) {
        DEVMODEW mode{};
        mode.dmSize = sizeof mode;
        for (DWORD i = 0; EnumDisplaySettingsW(nullptr, i, &mode); ++i)
            if (mode.dmPelsWidth == contract::TestFrame::kWidth &&
                mode.dmPelsHeight == contract::TestFrame::kHeight)
                return width == contract::TestFrame::kWidth &&
                       height == contract::TestFrame::kHeight;
        return width == GetSystemMetrics(SM_CXSCREEN) && height == GetSystemMetrics(SM_CYSCREEN);
    }
    void Start(int, int) {
        d_.reset();
        d_.emplace(nullptr);
    }
    platform::win32::Win32Display& Display() { return *d_; }
    platform::Events& Events() { return *d_; }
    // Another program takes the activation and gives it back, as Windows tells it.
    void Lose() { SendMessageW(Window(), WM_ACTIVATEAPP, FALSE, 0); }
    void Regain() { SendMessageW(Window(), WM_ACTIVATEAPP, TRUE, 0); }
    // A window of another program's over ours, then gone.
    void Uncover() {
        HWND cover = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP, 0,
                                     0, 400, 300, nullptr, nullptr, nullptr, nullptr);
        ShowWindow(cover, SW_SHOWNOACTIVATE);
        UpdateWindow(cover);
        Wait(100);
        DestroyWindow(cover);
    }
    // As Windows sends them: a press and release inside the window, and a close request.
    void Click() {
        SendMessageW(Window(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
        SendMessageW(Window(), WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
    }
    void RequestClose() { SendMessageW(Window(), WM_CLOSE, 0, 0); }
    std::int64_t NowMs() { return static_cast<std::int64_t>(GetTickCount64()); }
    std::optional<contract::Screen> Grab() {
        GdiFlush();
        const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HDC screen = GetDC(nullptr);
        HDC memory = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        std::optional<contract::Screen> out;
        if (bitmap) {
            HGDIOBJ old = SelectObject(memory, bitmap);
            if (BitBlt(memory, 0, 0, w, h, screen, 0, 0, SRCCOPY)) {
                GdiFlush();
                const auto* p = static_cast<const std::uint32_t*>(bits);
                out = contract::Screen{w, h, std::vector<std::uint32_t>(p, p + w * h)};
                for (std::uint32_t& c : out->rgb) c &= 0xFFFFFF;
            }
            SelectObject(memory, old);
            DeleteObject(bitmap);
        }
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);
        return out;
    }
    void Wait(int ms) { Sleep(static_cast<DWORD>(ms)); }

  private:
    HWND Window() const { return reinterpret_cast<HWND>(d_->WindowHandle()); }
    std::optional<platform::win32::Win32Display> d_;
};

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(Win32, SystemContract, Win32);
INSTANTIATE_TYPED_TEST_SUITE_P(Win32, DisplayContract, Win32Screen);
INSTANTIATE_TYPED_TEST_SUITE_P(Win32, EventsContract, Win32Screen);
INSTANTIATE_TYPED_TEST_SUITE_P(Gdi, FontsContract, Gdi);
