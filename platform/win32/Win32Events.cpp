// The message queue and the window procedure: Windows' messages as the program's events and
// as changes of the window's state.
#include "platform/win32/Win32Display.h"

#include <windows.h>

#include <wtsapi32.h>

namespace platform::win32 {

std::intptr_t CALLBACK Win32Display::WindowProc(HWND window, unsigned message,
                                                std::uintptr_t wParam, std::intptr_t lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32Display*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self) return self->OnMessage(window, message, wParam, lParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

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
    if (saver_.kind == SaverRequest::Kind::FullScreen) {
        if (message == WM_SETCURSOR) {
            SetCursor(nullptr);
            return TRUE;
        }
        if (saverInput_.Ends(message, wParam, lParam)) Push(Event::Click);
    }
    if (saver_.kind == SaverRequest::Kind::Preview) {
        // The settings dialog closing the preview destroys its pane, and ours with it.
        if (message == WM_DESTROY) Push(Event::Close);
        // The pane's input is the dialog's.
        if (message == WM_LBUTTONDOWN || message == WM_LBUTTONUP)
            return DefWindowProcW(window_, message, wParam, lParam);
    }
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
            dib_.PaintWhole(windowDc_);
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
            if (activity_.Active() && exclusive_ &&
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

}  // namespace platform::win32
