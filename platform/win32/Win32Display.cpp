#include "platform/win32/Win32Display.h"

// windows.h first: the others build on its types.
#include <windows.h>

#include <mmsystem.h>
#include <wtsapi32.h>
// The contract's method of that name, not user32's macro.
#undef CreateWindow

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/DriverError.h"
#include "platform/win32/Clock.h"
#include "platform/win32/Wide.h"

namespace platform::win32 {

namespace {

constexpr wchar_t kClassName[] = L"TarnavelWindow";
// Not in every SDK's headers; the value is fixed by the API.
constexpr DWORD kHighResolutionTimer = 0x00000002;
constexpr int kResourceIcon = 1;  // the icon in tarnavel.rc

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32Display*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self) return self->OnMessage(window, message, wParam, lParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

void RegisterWindowClass(HINSTANCE instance) {
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    if (GetClassInfoExW(instance, kClassName, &existing)) return;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // A DC of its own: presenting then needs no GetDC per frame.
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = kClassName;
    if (!RegisterClassExW(&wc))
        throw DriverError("cannot register the window class: " + SystemMessage(GetLastError()));
}

// An icon from 0xAARRGGBB pixels: a 32-bit DIB carries the alpha, the mask is unused.
HICON MakeIcon(const IconImage& image) {
    if (image.width <= 0 || image.height <= 0 ||
        image.argb.size() != static_cast<std::size_t>(image.width) * image.height)
        return nullptr;
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = image.width;
    header.bV5Height = -image.height;  // top-down
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP colour = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header),
                                      DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    if (!colour) return nullptr;
    std::memcpy(bits, image.argb.data(), image.argb.size() * sizeof(std::uint32_t));
    HBITMAP mask = CreateBitmap(image.width, image.height, 1, 1, nullptr);
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmColor = colour;
    info.hbmMask = mask;
    HICON icon = mask ? CreateIconIndirect(&info) : nullptr;
    DeleteObject(colour);
    if (mask) DeleteObject(mask);
    return icon;
}

const IconImage* NearestIcon(const std::vector<IconImage>& images, int size) {
    const IconImage* best = nullptr;
    for (const IconImage& image : images)
        if (!best || std::abs(image.width - size) < std::abs(best->width - size)) best = &image;
    return best;
}

DEVMODEW CurrentMode(const std::wstring& device) {
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    EnumDisplaySettingsW(device.empty() ? nullptr : device.c_str(), ENUM_CURRENT_SETTINGS, &mode);
    return mode;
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
    PutDesktopModeBack();
    if (sessionNotices_) WTSUnRegisterSessionNotification(window_);
    if (window_) {
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
    if (frameDc_) {
        SelectObject(frameDc_, frameOld_);
        DeleteDC(frameDc_);
    }
    if (frameBitmap_) DeleteObject(frameBitmap_);
    if (ownIcons_) {
        if (bigIcon_) DestroyIcon(bigIcon_);
        if (smallIcon_) DestroyIcon(smallIcon_);
    }
    if (dwmapi_) FreeLibrary(static_cast<HMODULE>(dwmapi_));
    CloseHandle(timer_);
    if (raisedTimerResolution_) timeEndPeriod(1);
}

// ---- the window -----------------------------------------------------------------------

void Win32Display::CreateWindow(const WindowDesc& desc) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    RegisterWindowClass(instance);
    desc_ = desc;
    style_ = desc.borderless ? WS_POPUP : WS_OVERLAPPEDWINDOW;
    RECT outer{desc.left, desc.top, desc.left + desc.width, desc.top + desc.height};
    AdjustWindowRectEx(&outer, static_cast<DWORD>(style_), FALSE, WS_EX_APPWINDOW);
    window_ =
        CreateWindowExW(WS_EX_APPWINDOW, kClassName, Widen(desc.caption).c_str(),
                        static_cast<DWORD>(style_), outer.left, outer.top, outer.right - outer.left,
                        outer.bottom - outer.top, nullptr, nullptr, instance, this);
    if (!window_)
        throw DriverError("cannot open the display: cannot create the window: " +
                          SystemMessage(GetLastError()));
    windowDc_ = GetDC(window_);
    SetStretchBltMode(windowDc_, COLORONCOLOR);

    // The icons: the description's images, else the program file's own.
    const int big = GetSystemMetrics(SM_CXICON), small = GetSystemMetrics(SM_CXSMICON);
    if (!desc.icon.empty()) {
        bigIcon_ = MakeIcon(*NearestIcon(desc.icon, big));
        smallIcon_ = MakeIcon(*NearestIcon(desc.icon, small));
        ownIcons_ = true;
    } else {
        bigIcon_ = static_cast<HICON>(
            LoadImageW(instance, MAKEINTRESOURCEW(kResourceIcon), IMAGE_ICON, big, big, LR_SHARED));
        smallIcon_ = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kResourceIcon),
                                                   IMAGE_ICON, small, small, LR_SHARED));
    }
    if (bigIcon_) SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_));
    if (smallIcon_)
        SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));

    // Locking the workstation counts as going away.
    sessionNotices_ = WTSRegisterSessionNotification(window_, NOTIFY_FOR_THIS_SESSION) != FALSE;

    ReadScreen();
    desktopBits_ = static_cast<int>(CurrentMode(device_).dmBitsPerPel);
    MeasureDwm();
}

void Win32Display::ShowWindow() {
    if (!window_) throw DriverError("ShowWindow: no window");
    ::ShowWindow(window_, SW_SHOW);
    SetForegroundWindow(window_);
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

void Win32Display::SetExclusive(bool exclusive) {
    if (!window_) throw DriverError("SetExclusive: no window");
    if (exclusive == exclusive_) return;
    exclusive_ = exclusive;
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

void Win32Display::SetDisplayMode(int width, int height, int bitsPerPixel) {
    if (!exclusive_) throw DriverError("SetDisplayMode: exclusive use is not held");
    modeWanted_ = true;
    wantedWidth_ = width;
    wantedHeight_ = height;
    wantedBits_ = bitsPerPixel;
    // Away, the mode is set when the program is back.
    if (shown_ && !active_) return;
    ApplyMode();
}

void Win32Display::ApplyMode() {
    const wchar_t* device = device_.empty() ? nullptr : device_.c_str();
    mode_ = ChooseMode(wantedBits_, desktopBits_, [&](int bits) {
        DEVMODEW mode{};
        mode.dmSize = sizeof mode;
        mode.dmPelsWidth = static_cast<DWORD>(wantedWidth_);
        mode.dmPelsHeight = static_cast<DWORD>(wantedHeight_);
        mode.dmBitsPerPel = static_cast<DWORD>(bits);
        mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
        return ChangeDisplaySettingsExW(device, &mode, nullptr, CDS_FULLSCREEN, nullptr) ==
               DISP_CHANGE_SUCCESSFUL;
    });
    ReadScreen();
    if (exclusive_) CoverScreen();
}

void Win32Display::PutDesktopModeBack() {
    if (mode_ == ModeKind::Exact || mode_ == ModeKind::DesktopDepth)
        ChangeDisplaySettingsExW(device_.empty() ? nullptr : device_.c_str(), nullptr, nullptr, 0,
                                 nullptr);
    if (mode_ != ModeKind::Desktop) {
        mode_ = ModeKind::Desktop;
        ReadScreen();
        if (exclusive_) CoverScreen();
    }
}

void Win32Display::RestoreDisplayMode() {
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
    if (frameWidth_ > 0) {
        dest_ = exclusive_ ? FitFrame(frameWidth_, frameHeight_, screenWidth_, screenHeight_)
                           : Box{0, 0, frameWidth_, frameHeight_};
    }
    needWhole_ = true;
}

void Win32Display::CoverScreen() {
    SetWindowPos(window_, HWND_TOPMOST, screenLeft_, screenTop_, screenWidth_, screenHeight_,
                 SWP_NOACTIVATE | SWP_FRAMECHANGED);
    needWhole_ = true;
}

void Win32Display::GiveBack() {
    PutDesktopModeBack();
    modeWanted_ = false;
    if (window_) ::ShowWindow(window_, SW_HIDE);
}

// ---- activation -------------------------------------------------------------------------

void Win32Display::UpdateActive() {
    if (!window_) return;
    // Activated while minimised (Alt+Tab, the taskbar): come back to the screen.
    if (shown_ && appActive_ && exclusive_ && IsIconic(window_)) ::ShowWindow(window_, SW_RESTORE);
    const bool now = shown_ && appActive_ && !locked_ && !suspended_ && !IsIconic(window_);
    if (active_ && !now) {
        active_ = false;
        ++losses_;
        GoAway();
    } else if (!active_ && now) {
        active_ = true;
        ComeBack();
    } else if (active_ && displayChanged_ && exclusive_) {
        // Someone else changed the mode under us: cover the screen as it is now.
        ReadScreen();
        CoverScreen();
    }
    displayChanged_ = false;
}

void Win32Display::GoAway() {
    pacer_.Reset();
    needWhole_ = true;
    if (!exclusive_) return;
    // The desktop gets its mode back while the program is away; the wanted mode is kept.
    const bool wanted = modeWanted_;
    PutDesktopModeBack();
    modeWanted_ = wanted;
    SetWindowPos(window_, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Another program has the focus: out of its way, like a full-screen game.
    if (!appActive_) ::ShowWindow(window_, SW_SHOWMINNOACTIVE);
}

void Win32Display::ComeBack() {
    pacer_.Reset();
    needWhole_ = true;
    if (!exclusive_) return;
    // Set again only if it was given up: at start it is already in place.
    if (modeWanted_ && mode_ == ModeKind::Desktop) ApplyMode();
    CoverScreen();
    InvalidateRect(window_, nullptr, FALSE);
}

// ---- events -----------------------------------------------------------------------------

void Win32Display::Push(Event event) {
    if (queueCount_ == queue_.size()) return;  // a backlog this deep is not worth keeping
    queue_[(queueHead_ + queueCount_) % queue_.size()] = event;
    ++queueCount_;
}

void Win32Display::Pump() {
    MSG message;
    while (queueCount_ == 0 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

bool Win32Display::Poll(Event& event) {
    Pump();
    UpdateActive();
    if (queueCount_ == 0) return false;
    event = queue_[queueHead_];
    queueHead_ = (queueHead_ + 1) % queue_.size();
    --queueCount_;
    return true;
}

void Win32Display::WaitForEvent(int timeoutMs) {
    if (queueCount_ > 0) return;
    HANDLE wake = static_cast<HANDLE>(wake_);
    // Returns at once while messages wait in the queue, seen or not, and while a request to
    // end is pending.
    MsgWaitForMultipleObjectsEx(wake ? 1 : 0, wake ? &wake : nullptr,
                                timeoutMs < 0 ? 0 : static_cast<DWORD>(timeoutMs), QS_ALLINPUT,
                                MWMO_INPUTAVAILABLE);
}

std::intptr_t Win32Display::OnMessage(HWND window, unsigned message, std::uintptr_t wParam,
                                      std::intptr_t lParam) {
    // Messages arrive while CreateWindowEx runs, before it returns the handle.
    if (!window_) window_ = window;
    switch (message) {
        case WM_ACTIVATEAPP:
            appActive_ = wParam != FALSE;
            return 0;
        case WM_LBUTTONDOWN:
            buttonDown_ = true;
            SetCapture(window_);
            return 0;
        case WM_LBUTTONUP: {
            const bool wasDown = buttonDown_;
            buttonDown_ = false;
            ReleaseCapture();
            RECT client{};
            GetClientRect(window_, &client);
            const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            if (wasDown && PtInRect(&client, at)) Push(Event::Click);
            return 0;
        }
        case WM_CAPTURECHANGED:
            buttonDown_ = false;
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            BeginPaint(window_, &paint);
            PaintWhole(windowDc_);
            EndPaint(window_, &paint);
            Push(Event::Paint);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;  // the paint covers every pixel
        case WM_CLOSE:
            Push(Event::Close);
            return 0;
        case WM_DISPLAYCHANGE:
            displayChanged_ = true;
            break;
        case WM_SYSCOMMAND:
            // No screen saver or monitor power-down over the animation.
            if (active_ && exclusive_ &&
                ((wParam & 0xFFF0) == SC_SCREENSAVE || (wParam & 0xFFF0) == SC_MONITORPOWER))
                return 0;
            break;
        case WM_POWERBROADCAST:
            if (wParam == PBT_APMSUSPEND) suspended_ = true;
            if (wParam == PBT_APMRESUMEAUTOMATIC || wParam == PBT_APMRESUMESUSPEND)
                suspended_ = false;
            return TRUE;
        case WM_WTSSESSION_CHANGE:
            if (wParam == WTS_SESSION_LOCK) locked_ = true;
            if (wParam == WTS_SESSION_UNLOCK) locked_ = false;
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

// ---- presenting -------------------------------------------------------------------------

void Win32Display::EnsureFrame(int width, int height) {
    if (frameBitmap_ && width == frameWidth_ && height == frameHeight_) return;
    struct {
        BITMAPINFOHEADER header;
        DWORD masks[3];
    } info{};
    info.header.biSize = sizeof info.header;
    info.header.biWidth = width;
    info.header.biHeight = -height;  // top-down, like the frames
    info.header.biPlanes = 1;
    info.header.biBitCount = 16;
    info.header.biCompression = BI_BITFIELDS;
    info.masks[0] = kRgb565.redMask;
    info.masks[1] = kRgb565.greenMask;
    info.masks[2] = kRgb565.blueMask;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(windowDc_, reinterpret_cast<BITMAPINFO*>(&info),
                                      DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap)
        throw DriverError("cannot make the frame bitmap: " + SystemMessage(GetLastError()));
    if (!frameDc_) {
        frameDc_ = CreateCompatibleDC(windowDc_);
        if (!frameDc_) {
            DeleteObject(bitmap);
            throw DriverError("cannot make a memory DC: " + SystemMessage(GetLastError()));
        }
        frameOld_ = SelectObject(frameDc_, bitmap);
    } else {
        SelectObject(frameDc_, bitmap);
        DeleteObject(frameBitmap_);
    }
    frameBitmap_ = bitmap;
    framePixels_ = static_cast<std::uint16_t*>(bits);
    frameWidth_ = width;
    frameHeight_ = height;
    haveFrame_ = false;
    dest_ = exclusive_ ? FitFrame(width, height, screenWidth_, screenHeight_)
                       : Box{0, 0, width, height};
    needWhole_ = true;
}

void Win32Display::Present(const FrameView& frame, const PresentOptions& options) {
    if (!window_) throw DriverError("Present: no window");
    if (frame.width <= 0 || frame.height <= 0 || !frame.pixels) return;
    EnsureFrame(frame.width, frame.height);
    // The DIB keeps the frame, so a paint or a return shows it even if it came while away.
    const auto copyRows = [&](int left, int top, int right, int bottom) {
        left = std::max(left, 0);
        top = std::max(top, 0);
        right = std::min(right, frame.width);
        bottom = std::min(bottom, frame.height);
        for (int y = top; y < bottom; ++y)
            std::memcpy(framePixels_ + static_cast<std::ptrdiff_t>(y) * frameWidth_ + left,
                        frame.pixels + static_cast<std::ptrdiff_t>(y) * frame.pitch + left,
                        static_cast<std::size_t>(right - left) * sizeof(std::uint16_t));
    };
    const bool whole = !options.partial || !haveFrame_;
    GdiFlush();  // nothing of GDI's may still be using the DIB's memory
    if (whole)
        copyRows(0, 0, frame.width, frame.height);
    else
        for (const Rect& r : options.changed) copyRows(r.left, r.top, r.right, r.bottom);
    haveFrame_ = true;
    ++presents_;

    if (!active_) {
        needWhole_ = true;
        return;
    }
    if (options.waitForRefresh) WaitForShown();
    if (whole) needWhole_ = true;
    DrawChanged(options);
    GdiFlush();
    pacer_.Presented(NowNs());
}

void Win32Display::DrawChanged(const PresentOptions& options) {
    const bool scaled = dest_.width != frameWidth_ || dest_.height != frameHeight_;
    if (needWhole_ || scaled) {
        // Scaled, a piece of the frame would not land on the same pixels as the whole does.
        PaintWhole(windowDc_);
        return;
    }
    for (const Rect& r : options.changed) {
        const int left = std::max(r.left, 0), top = std::max(r.top, 0);
        const int right = std::min(r.right, frameWidth_), bottom = std::min(r.bottom, frameHeight_);
        if (left >= right || top >= bottom) continue;
        BitBlt(windowDc_, dest_.left + left, dest_.top + top, right - left, bottom - top, frameDc_,
               left, top, SRCCOPY);
    }
}

void Win32Display::PaintWhole(HDC dc) {
    RECT client{};
    GetClientRect(window_, &client);
    const int width = client.right - client.left, height = client.bottom - client.top;
    if (!haveFrame_) {
        FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        return;
    }
    std::array<Box, 4> bars;
    const int n = Bars(dest_, width, height, bars);
    for (int i = 0; i < n; ++i) {
        const Box& b = bars[static_cast<std::size_t>(i)];
        const RECT bar{b.left, b.top, b.left + b.width, b.top + b.height};
        FillRect(dc, &bar, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
    if (dest_.width == frameWidth_ && dest_.height == frameHeight_)
        BitBlt(dc, dest_.left, dest_.top, frameWidth_, frameHeight_, frameDc_, 0, 0, SRCCOPY);
    else
        StretchBlt(dc, dest_.left, dest_.top, dest_.width, dest_.height, frameDc_, 0, 0,
                   frameWidth_, frameHeight_, SRCCOPY);
    needWhole_ = false;
}

std::uint32_t Win32Display::PresentCount() const {
    return presents_;
}

bool Win32Display::PresentPending() const {
    return active_ && pacer_.Pending(NowNs());
}

void Win32Display::WaitForShown() {
    const std::int64_t now = NowNs();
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
    const std::int64_t start = NowNs();
    for (int i = 0; i < kTries; ++i)
        if (FAILED(dwmFlush_())) return;
    // A real blank at any rate up to 240 Hz takes over 4 ms on average.
    dwmPaces_ = (NowNs() - start) / kTries > 2'000'000;
}

}  // namespace platform::win32
