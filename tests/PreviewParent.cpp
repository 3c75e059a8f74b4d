// The settings dialog's side of a screensaver preview, under Wine: makes a window, starts
// PROGRAM /p HWND, and reports what the program made in it, then destroys the window and
// reports how the program ended. Wine does not show a child's pixels drawn by another
// process, so the window tree and the sizes are what is looked at.
// Usage: preview_parent PROGRAM   Prints "key: value" lines; exits 0 once it has reported.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

void Pump(DWORD ms) {
    const DWORD until = GetTickCount() + ms;
    MSG message;
    do {
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        Sleep(10);
    } while (static_cast<LONG>(until - GetTickCount()) > 0);
}

struct Windows {
    DWORD process;
    int visible = 0;
};

BOOL CALLBACK CountTopLevel(HWND window, LPARAM data) {
    auto* w = reinterpret_cast<Windows*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == w->process && IsWindowVisible(window)) ++w->visible;
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: preview_parent PROGRAM\n");
        return 2;
    }
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"PreviewParent";
    RegisterClassW(&wc);
    // About the settings dialog's pane: a small window of another shape than the frame.
    HWND parent = CreateWindowExW(0, wc.lpszClassName, L"Preview", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                  40, 40, 300, 260, nullptr, nullptr, wc.hInstance, nullptr);
    Pump(200);
    RECT client{};
    GetClientRect(parent, &client);
    std::printf("client: %ldx%ld\n", client.right, client.bottom);

    std::string command = "\"" + std::string(argv[1]) + "\" /p " +
                          std::to_string(reinterpret_cast<std::uintptr_t>(parent));
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        std::printf("started: no (%lu)\n", GetLastError());
        return 0;
    }
    HWND child = nullptr;
    for (int i = 0; i < 200 && !child; ++i) {
        Pump(50);
        child = FindWindowExW(parent, nullptr, nullptr, nullptr);
    }
    Pump(1000);  // shown and drawing by now
    DWORD owner = 0;
    if (child) GetWindowThreadProcessId(child, &owner);
    std::printf("child: %s\n", child && owner == process.dwProcessId ? "yes" : "no");
    if (child) {
        RECT r{};
        GetWindowRect(child, &r);
        MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
        std::printf("child at: %ld,%ld %ldx%ld\n", r.left, r.top, r.right - r.left,
                    r.bottom - r.top);
        std::printf("child visible: %s\n", IsWindowVisible(child) ? "yes" : "no");
    }
    Windows others{process.dwProcessId};
    EnumWindows(CountTopLevel, reinterpret_cast<LPARAM>(&others));
    std::printf("windows of its own: %d\n", others.visible);
    DWORD status = STILL_ACTIVE;
    std::printf(
        "running: %s\n",
        GetExitCodeProcess(process.hProcess, &status) && status == STILL_ACTIVE ? "yes" : "no");

    // The settings dialog resizing its pane: the preview follows within a second.
    if (child) {
        SetWindowPos(parent, nullptr, 0, 0, 400, 300, SWP_NOMOVE | SWP_NOZORDER);
        RECT pane{}, r{};
        GetClientRect(parent, &pane);
        for (int i = 0; i < 100; ++i) {
            Pump(10);
            GetClientRect(child, &r);
            if (r.right == pane.right && r.bottom == pane.bottom) break;
        }
        std::printf("resized client: %ldx%ld\n", pane.right, pane.bottom);
        std::printf("child after: %ldx%ld\n", r.right, r.bottom);
    }

    const DWORD destroyed = GetTickCount();
    DestroyWindow(parent);
    DWORD waited = WAIT_TIMEOUT;
    while (waited == WAIT_TIMEOUT && GetTickCount() - destroyed < 5000) {
        Pump(20);
        waited = WaitForSingleObject(process.hProcess, 0);
    }
    if (waited == WAIT_OBJECT_0) {
        GetExitCodeProcess(process.hProcess, &status);
        std::printf("ended after: %lu ms\nstatus: %lu\n", GetTickCount() - destroyed, status);
    } else {
        std::printf("ended after: never\n");
        TerminateProcess(process.hProcess, 9);
    }
    std::fflush(stdout);
    return 0;
}
