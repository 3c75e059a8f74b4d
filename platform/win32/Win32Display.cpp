// The window, exclusive use and the display mode, the activation that decides them, and
// presenting at the pace of the refresh; the frames themselves go through the DIB presenter.
#include "platform/win32/Win32Display.h"

// windows.h first: the others build on its types.
#include <windows.h>

#include <mmsystem.h>
#include <wtsapi32.h>
// The contract's method of that name, not user32's macro.
#undef CreateWindow

#include <optional>

#include "platform/Clock.h"
#include "platform/DriverError.h"
#include "platform/win32/Wide.h"

namespace platform::win32 {

namespace {

constexpr wchar_t kClassName[] = L"TarnavelWindow";
// Not in every SDK's headers; the value is fixed by the API.
constexpr DWORD kHighResolutionTimer = 0x00000002;

void RegisterWindowClass(HINSTANCE instance) {
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    if (GetClassInfoExW(instance, kClassName, &existing)) return;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // A DC of its own: presenting then needs no GetDC per frame.
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = Win32Display::WindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = kClassName;
    if (!RegisterClassExW(&wc))
        throw DriverError("cannot register the window class: " + SystemMessage(GetLastError()));
}

DEVMODEW CurrentMode(const std::wstring& device) {
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    EnumDisplaySettingsW(device.empty() ? nullptr : device.c_str(), ENUM_CURRENT_SETTINGS, &mode);
    return mode;
}

ScreenMode ModeOf(const DEVMODEW& mode) {
    return {static_cast<int>(mode.dmPelsWidth), static_cast<int>(mode.dmPelsHeight),
            static_cast<int>(mode.dmBitsPerPel),
            mode.dmDisplayFrequency > 1 ? static_cast<int>(mode.dmDisplayFrequency) : 0};
}

// The mode saved for the desktop, which a mode switch for a full-screen program leaves alone.
ScreenMode SavedMode(const std::wstring& device) {
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    if (!EnumDisplaySettingsW(device.empty() ? nullptr : device.c_str(), ENUM_REGISTRY_SETTINGS,
                              &mode))
        return ModeOf(CurrentMode(device));
    return ModeOf(mode);
}

// While it holds a mode of its own the program notes the desktop's here, one value a display
// device, so that a run after one that was killed still knows it.
constexpr wchar_t kNoteKey[] = L"Software\\Tarnavel\\DesktopMode";

std::wstring NoteName(const std::wstring& device) {
    return device.empty() ? L"display" : device;
}

std::optional<ScreenMode> ReadNote(const std::wstring& device) {
    DWORD values[4] = {};
    DWORD size = sizeof values;
    if (RegGetValueW(HKEY_CURRENT_USER, kNoteKey, NoteName(device).c_str(), RRF_RT_REG_BINARY,
                     nullptr, values, &size) != ERROR_SUCCESS ||
        size != sizeof values)
        return std::nullopt;
    return ScreenMode{static_cast<int>(values[0]), static_cast<int>(values[1]),
                      static_cast<int>(values[2]), static_cast<int>(values[3])};
}

void WriteNote(const std::wstring& device, const ScreenMode& mode) {
    const DWORD values[4] = {static_cast<DWORD>(mode.width), static_cast<DWORD>(mode.height),
                             static_cast<DWORD>(mode.bits), static_cast<DWORD>(mode.hz)};
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kNoteKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueExW(key, NoteName(device).c_str(), 0, REG_BINARY,
                   reinterpret_cast<const BYTE*>(values), sizeof values);
    RegCloseKey(key);
}

void DeleteNote(const std::wstring& device) {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kNoteKey, NoteName(device).c_str());
}

}  // namespace

Win32Display::Win32Display(void* wake) : wake_(wake) {
    timer_ = CreateWaitableTimerExW(nullptr, nullptr, kHighResolutionTimer, TIMER_ALL_ACCESS);
    if (!timer_) {
        // Before Windows 10 1803: a plain timer, with the system's tick raised to 1 ms so it
        // is not 15.6 ms late.
        timer_ = CreateWaitableTimerW(nullptr, TRUE, nullptr);
        if (!timer_) throw DriverError("cannot create a timer: " + SystemMessage(GetLastError()));
        raisedTimerResolution_ = timeBeginPeriod(1) == TIMERR_NOERROR;
    }
}

Win32Display::~Win32Display() {
    // Hidden before the desktop's mode is back, as when going away.
    if (window_) ::ShowWindow(window_, SW_HIDE);
    PutDesktopModeBack();
    if (sessionNotices_) WTSUnRegisterSessionNotification(window_);
    if (window_) {
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
    if (dwmapi_) FreeLibrary(static_cast<HMODULE>(dwmapi_));
    CloseHandle(timer_);
    if (raisedTimerResolution_) timeEndPeriod(1);
}

// ---- the window -----------------------------------------------------------------------

void Win32Display::DoCreateWindow(const WindowDesc& desc) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    RegisterWindowClass(instance);
    desc_ = desc;
    style_ = desc.borderless ? WS_POPUP : WS_OVERLAPPEDWINDOW;
    RECT outer{desc.left, desc.top, desc.left + desc.width, desc.top + desc.height};
    AdjustWindowRectEx(&outer, static_cast<DWORD>(style_), FALSE, WS_EX_APPWINDOW);
    SaverPlace place{.style = static_cast<unsigned long>(style_),
                     .exStyle = WS_EX_APPWINDOW,
                     .left = outer.left,
                     .top = outer.top,
                     .width = outer.right - outer.left,
                     .height = outer.bottom - outer.top};
    if (saver_.kind != SaverRequest::Kind::None) place = PlaceSaverWindow(saver_);
    window_ = CreateWindowExW(place.exStyle, kClassName, Widen(desc.caption).c_str(), place.style,
                              place.left, place.top, place.width, place.height, place.parent,
                              nullptr, instance, this);
    if (!window_)
        throw DriverError("cannot open the display: cannot create the window: " +
                          SystemMessage(GetLastError()));
    windowDc_ = GetDC(window_);

    dib_.Attach(window_, windowDc_);
    icons_.Set(window_, desc.icon);

    // Locking the workstation counts as going away.
    sessionNotices_ = WTSRegisterSessionNotification(window_, NOTIFY_FOR_THIS_SESSION) != FALSE;

    ReadScreen();
    MeasureDwm();
}

void Win32Display::DoShowWindow() {
    ::ShowWindow(window_, SW_SHOW);
    if (saver_.kind != SaverRequest::Kind::Preview) SetForegroundWindow(window_);
    UpdateWindow(window_);
    shown_ = true;
    // Activation arrives as sent messages while the window is shown; take what came.
    Pump();
    UpdateActive();
}

std::intptr_t Win32Display::WindowHandle() const {
    return reinterpret_cast<std::intptr_t>(window_);
}

// ---- exclusive use and the mode ---------------------------------------------------------

void Win32Display::DoSetExclusive(bool exclusive) {
    if (exclusive == exclusive_) return;
    exclusive_ = exclusive;
    // A screensaver's window is where it was made, as it was made.
    if (saver_.kind != SaverRequest::Kind::None) return;
    if (exclusive) {
        SetWindowLongPtrW(window_, GWL_STYLE,
                          WS_POPUP | (GetWindowLongPtrW(window_, GWL_STYLE) & WS_VISIBLE));
        ReadScreen();
        CoverScreen();
        return;
    }
    PutDesktopModeBack();
    modeWanted_ = false;
    SetWindowLongPtrW(window_, GWL_STYLE,
                      style_ | (GetWindowLongPtrW(window_, GWL_STYLE) & WS_VISIBLE));
    RECT outer{desc_.left, desc_.top, desc_.left + desc_.width, desc_.top + desc_.height};
    AdjustWindowRectEx(&outer, static_cast<DWORD>(style_), FALSE, WS_EX_APPWINDOW);
    SetWindowPos(window_, HWND_NOTOPMOST, outer.left, outer.top, outer.right - outer.left,
                 outer.bottom - outer.top, SWP_NOACTIVATE | SWP_FRAMECHANGED);
    ReadScreen();
}

void Win32Display::DoSetDisplayMode(int width, int height, int bitsPerPixel) {
    modeWanted_ = true;
    wantedWidth_ = width;
    wantedHeight_ = height;
    wantedBits_ = bitsPerPixel;
    // A screensaver leaves the mode as it is: the frame is scaled.
    if (saver_.kind != SaverRequest::Kind::None) {
        modeWanted_ = false;
        return;
    }
    // Away, the mode is set when the program is back.
    if (shown_ && !activity_.Active()) return;
    ApplyMode();
}

void Win32Display::ApplyMode() {
    const wchar_t* device = device_.empty() ? nullptr : device_.c_str();
    // Found once, at the first switch: given back while away, the saved mode may follow.
    if (desktop_.width == 0)
        desktop_ = DesktopMode(SavedMode(device_), ModeOf(CurrentMode(device_)), ReadNote(device_),
                               wantedWidth_, wantedHeight_);
    WriteNote(device_, desktop_);
    mode_ = ChooseMode(wantedBits_, desktop_.bits, [&](int bits) {
        DEVMODEW mode{};
        mode.dmSize = sizeof mode;
        mode.dmPelsWidth = static_cast<DWORD>(wantedWidth_);
        mode.dmPelsHeight = static_cast<DWORD>(wantedHeight_);
        mode.dmBitsPerPel = static_cast<DWORD>(bits);
        mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
        return ChangeDisplaySettingsExW(device, &mode, nullptr, CDS_FULLSCREEN, nullptr) ==
               DISP_CHANGE_SUCCESSFUL;
    });
    if (mode_ == ModeKind::Scaled) DeleteNote(device_);
    ReadScreen();
    if (exclusive_) CoverScreen();
}

void Win32Display::PutDesktopModeBack() {
    if (mode_ == ModeKind::Exact || mode_ == ModeKind::DesktopDepth) {
        const wchar_t* device = device_.empty() ? nullptr : device_.c_str();
        DEVMODEW mode{};
        mode.dmSize = sizeof mode;
        mode.dmPelsWidth = static_cast<DWORD>(desktop_.width);
        mode.dmPelsHeight = static_cast<DWORD>(desktop_.height);
        mode.dmBitsPerPel = static_cast<DWORD>(desktop_.bits);
        mode.dmDisplayFrequency = static_cast<DWORD>(desktop_.hz);
        mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL |
                        (desktop_.hz > 0 ? DM_DISPLAYFREQUENCY : 0);
        // Else the saved mode, as Windows keeps it.
        if (ChangeDisplaySettingsExW(device, &mode, nullptr, 0, nullptr) != DISP_CHANGE_SUCCESSFUL)
            ChangeDisplaySettingsExW(device, nullptr, nullptr, 0, nullptr);
        DeleteNote(device_);
    }
    if (mode_ != ModeKind::Desktop) {
        mode_ = ModeKind::Desktop;
        ReadScreen();
        // Away, the window stays where it went; it covers the screen again when back.
        if (exclusive_ && activity_.Active()) CoverScreen();
    }
}

void Win32Display::DoRestoreDisplayMode() {
    PutDesktopModeBack();
    modeWanted_ = false;
}

// The monitor the window is on, its mode's refresh, and where the frame goes on it.
void Win32Display::ReadScreen() {
    MONITORINFOEXW info{};
    info.cbSize = sizeof info;
    const HMONITOR monitor = MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY);
    if (GetMonitorInfoW(monitor, &info)) {
        device_ = info.szDevice;
        screenLeft_ = info.rcMonitor.left;
        screenTop_ = info.rcMonitor.top;
        screenWidth_ = info.rcMonitor.right - info.rcMonitor.left;
        screenHeight_ = info.rcMonitor.bottom - info.rcMonitor.top;
    }
    const DWORD hz = CurrentMode(device_).dmDisplayFrequency;
    // 0 and 1 both mean the hardware's default rate, which Windows does not name.
    refreshHz_ = hz > 1 ? static_cast<int>(hz) : 0;
    pacer_.SetRefresh(refreshHz_);
    pacer_.Reset();
    if (saver_.kind == SaverRequest::Kind::None) {
        dib_.SetScreen(exclusive_, {0, 0, screenWidth_, screenHeight_});
        return;
    }
    dib_.SetScreen(true, SaverScreen(saver_.kind, window_));
}

void Win32Display::CoverScreen() {
    SetWindowPos(window_, HWND_TOPMOST, screenLeft_, screenTop_, screenWidth_, screenHeight_,
                 SWP_NOACTIVATE | SWP_FRAMECHANGED);
    dib_.NeedWhole();
}

void Win32Display::GiveBack() {
    if (window_) ::ShowWindow(window_, SW_HIDE);
    PutDesktopModeBack();
    modeWanted_ = false;
}

// ---- activation -------------------------------------------------------------------------

void Win32Display::FollowParent() {
    const HWND parent = GetParent(window_);
    RECT pane{}, own{};
    if (!parent || !GetClientRect(parent, &pane) || !GetClientRect(window_, &own)) return;
    if (pane.right == own.right && pane.bottom == own.bottom) return;
    MoveWindow(window_, 0, 0, pane.right, pane.bottom, FALSE);
    ReadScreen();
    dib_.NeedWhole();
    InvalidateRect(window_, nullptr, FALSE);
}

void Win32Display::UpdateActive() {
    if (!window_) return;
    if (saver_.kind == SaverRequest::Kind::Preview) FollowParent();
    // Activated while minimised (Alt+Tab, the taskbar): come back to the screen.
    if (shown_ && appActive_ && exclusive_ && IsIconic(window_)) ::ShowWindow(window_, SW_RESTORE);
    // A preview's window, a child of another program's, is never activated itself.
    const bool activated = appActive_ || saver_.kind == SaverRequest::Kind::Preview;
    const Activity::Turn turn = activity_.Update({.shown = shown_,
                                                  .minimised = IsIconic(window_) != FALSE,
                                                  .focused = activated,
                                                  .locked = locked_ || suspended_});
    if (turn == Activity::Turn::Lost) {
        GoAway();
    } else if (turn == Activity::Turn::Won) {
        ComeBack();
    } else if (activity_.Active() && displayChanged_ && exclusive_ &&
               saver_.kind == SaverRequest::Kind::None) {
        // Someone else changed the mode under us: cover the screen as it is now.
        ReadScreen();
        CoverScreen();
    }
    displayChanged_ = false;
}

void Win32Display::GoAway() {
    pacer_.Reset();
    dib_.NeedWhole();
    if (!exclusive_ || saver_.kind != SaverRequest::Kind::None) return;
    SetWindowPos(window_, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Another program has the focus: out of its way, like a full-screen game. First, so the
    // desktop's mode does not show the window stretched over it unpainted (white).
    if (!appActive_) ::ShowWindow(window_, SW_SHOWMINNOACTIVE);
    // The desktop gets its mode back while the program is away; the wanted mode is kept.
    const bool wanted = modeWanted_;
    const ModeKind had = mode_;
    PutDesktopModeBack();
    modeWanted_ = wanted;
    // Mapped again (the window manager restores it before the program is told it is back),
    // the window paints at once: at the place the frame has in the mode it will take back,
    // so that the first frames at that mode show the program's own picture.
    if (wanted && (had == ModeKind::Exact || had == ModeKind::DesktopDepth))
        dib_.SetScreen(true, {0, 0, wantedWidth_, wantedHeight_});
}

void Win32Display::ComeBack() {
    pacer_.Reset();
    dib_.NeedWhole();
    if (!exclusive_ || saver_.kind != SaverRequest::Kind::None) return;
    // Over every other window before the mode changes: nothing else shows at the new mode.
    CoverScreen();
    // Set again only if it was given up (it covers the screen again at its size): at start it
    // is already in place.
    if (modeWanted_ && mode_ == ModeKind::Desktop) {
        // Mapped again, the window holds what was on the screen under it (Notepad, say) until
        // it is painted: painted, and the paint on the screen, before the mode shows it.
        dib_.PaintWhole(windowDc_);
        GdiFlush();
        // Wine sends a window's pixels to the X server when its thread looks for messages.
        MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_ALLINPUT, 0);
        ApplyMode();
    }
    InvalidateRect(window_, nullptr, FALSE);
}

// ---- presenting -------------------------------------------------------------------------

void Win32Display::DoPresent(const FrameView& frame, const PresentOptions& options) {
    const bool whole = dib_.Keep(frame, options);
    ++presents_;
    if (!activity_.Active()) {
        dib_.NeedWhole();
        return;
    }
    if (options.waitForRefresh) WaitForShown();
    dib_.Show(options, whole);
    pacer_.Presented(MonotonicNs());
}

std::uint32_t Win32Display::PresentCount() const {
    return presents_;
}

bool Win32Display::PresentPending() const {
    return activity_.Active() && pacer_.Pending(MonotonicNs());
}

void Win32Display::WaitForShown() {
    const std::int64_t now = MonotonicNs();
    if (!pacer_.Pending(now)) return;
    if (dwmPaces_) {
        // The compositor's own blank.
        dwmFlush_();
        return;
    }
    LARGE_INTEGER due{};
    due.QuadPart = -((pacer_.ShownAtNs() - now + 99) / 100);  // relative, in 100 ns
    if (SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE))
        WaitForSingleObject(timer_, 1000);
}

void Win32Display::MeasureDwm() {
    // DwmFlush waits for the compositor's next frame where there is one; where it returns at
    // once (composition off, or Wine), the clock paces instead. Timed once, at start.
    dwmapi_ = LoadLibraryW(L"dwmapi.dll");
    if (!dwmapi_) return;
    const auto module = static_cast<HMODULE>(dwmapi_);
    using IsEnabled = HRESULT(WINAPI*)(BOOL*);
    // Through a function type of no arguments: GetProcAddress's own type is not the real one.
    const auto isEnabled = reinterpret_cast<IsEnabled>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, "DwmIsCompositionEnabled")));
    dwmFlush_ = reinterpret_cast<long(__stdcall*)()>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, "DwmFlush")));
    BOOL enabled = FALSE;
    if (!isEnabled || !dwmFlush_ || FAILED(isEnabled(&enabled)) || !enabled) return;
    constexpr int kTries = 3;
    const std::int64_t start = MonotonicNs();
    for (int i = 0; i < kTries; ++i)
        if (FAILED(dwmFlush_())) return;
    // A real blank at any rate up to 240 Hz takes over 4 ms on average.
    dwmPaces_ = (MonotonicNs() - start) / kTries > 2'000'000;
}

}  // namespace platform::win32
