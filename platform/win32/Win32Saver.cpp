/*
 * Works out where a screensaver's window goes, which part of it takes the frame, and which
 * messages end it. PlaceSaverWindow comes first, since it yields the styles and bounds to create
 * the window with; SaverScreen then measures the window that exists. SaverInput carries state from
 * message to message, so one instance must see them in order.
 */
#include "platform/win32/Win32Saver.h"

#include <windows.h>

#include <cstdlib>
#include <string>

#include "platform/DriverError.h"

namespace platform::win32 {

SaverPlace PlaceSaverWindow(const SaverRequest& request) {
    if (request.kind == SaverRequest::Kind::Preview) {
        const auto parent = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(request.window));
        RECT client{};
        if (!IsWindow(parent) || !GetClientRect(parent, &client))
            throw DriverError("there is no window " + std::to_string(request.window) +
                              " to draw in");
        // A client rectangle starts at 0, 0, so right and bottom are its width and height.
        return {parent, WS_CHILD, 0, 0, 0, client.right, client.bottom};
    }
    // Over every monitor, above everything. Not a tool window: Wine would not give one the
    // keyboard's focus, and the first key must reach it.
    return {nullptr,
            WS_POPUP,
            WS_EX_TOPMOST,
            GetSystemMetrics(SM_XVIRTUALSCREEN),
            GetSystemMetrics(SM_YVIRTUALSCREEN),
            GetSystemMetrics(SM_CXVIRTUALSCREEN),
            GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

Rect SaverScreen(SaverRequest::Kind kind, HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    if (kind != SaverRequest::Kind::FullScreen) return {0, 0, client.right, client.bottom};
    MONITORINFO info{};
    info.cbSize = sizeof info;
    POINT corner{0, 0};
    ClientToScreen(window, &corner);
    // The primary monitor's top left corner is the origin of screen coordinates, so the point 0, 0
    // finds it.
    if (!GetMonitorInfoW(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &info))
        return {0, 0, client.right, client.bottom};
    const RECT& m = info.rcMonitor;
    // From screen to client coordinates: with a 1920-wide monitor left of a 1920-wide primary,
    // corner.x is -1920 and the frame spans 1920 to 3840.
    return {m.left - corner.x, m.top - corner.y, m.right - corner.x, m.bottom - corner.y};
}

bool SaverInput::Ends(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    switch (message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_XBUTTONDOWN:
            return true;
        case WM_MOUSEMOVE: {
            // Client coordinates: the window never moves.
            const int x = static_cast<short>(LOWORD(lParam)),
                      y = static_cast<short>(HIWORD(lParam));
            // Windows can send a move without the pointer having moved, as when a window appears
            // under it, so the first one only sets the reference point.
            if (!pointerSeen_) {
                pointerSeen_ = true;
                pointerX_ = x;
                pointerY_ = y;
                return false;
            }
            // Measured from the first position, not the last, so slow drift adds up: first seen at
            // x 100, 104 is tolerated and 105 ends it.
            return std::abs(x - pointerX_) > kSlackPixels || std::abs(y - pointerY_) > kSlackPixels;
        }
        case WM_ACTIVATEAPP:
            if (wParam) {
                activated_ = true;
                return false;
            }
            // A deactivation that arrives before any activation does not count.
            return activated_;
        default:
            return false;
    }
}

}  // namespace platform::win32
