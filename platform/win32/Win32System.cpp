#include "platform/win32/Win32System.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "platform/Clock.h"
#include "platform/win32/Wide.h"

namespace platform::win32 {

namespace {

// The one instance whose WatchTermination is on; the console handler runs on a thread of its
// own, so it is read atomically.
std::atomic<Win32System*> watcher{nullptr};

BOOL WINAPI OnConsoleControl(DWORD type) {
    Win32System* system = watcher.load();
    return system != nullptr && system->OnConsoleRequest(type) ? TRUE : FALSE;
}

bool Usable(HANDLE handle) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

[[noreturn]] void FailAccess(const std::string& path, DWORD error) {
    throw FileError(FileError::Kind::Access, path, SystemMessage(error));
}

struct HandleCloser {
    HANDLE handle;
    ~HandleCloser() { CloseHandle(handle); }
};

}  // namespace

Win32System::Win32System() {
    termination_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    finished_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!termination_ || !finished_) {
        const DWORD error = GetLastError();
        if (termination_) CloseHandle(termination_);
        if (finished_) CloseHandle(finished_);
        throw DriverError("cannot create an event: " + SystemMessage(error));
    }
}

Win32System::~Win32System() {
    WatchTermination(false);
    CloseHandle(termination_);
    CloseHandle(finished_);
}

std::uint32_t Win32System::TicksMs() {
    // The performance counter runs from boot like the platform's tick, at far better than a
    // millisecond; the tick is its milliseconds, wrapping at 2^32 as the platform's does.
    return TicksFromNs(MonotonicNs());
}

std::string Win32System::ProgramDirectory() const {
    // The program file's own directory, not the working directory: started from Explorer,
    // a shortcut or another folder, it finds texture.bmp beside itself.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0)
            throw DriverError("cannot find the program file: " + SystemMessage(GetLastError()));
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        if (path.size() >= 32768) throw DriverError("the program file's path is too long");
        path.resize(path.size() * 2);
    }
    const auto slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) throw DriverError("the program file has no directory");
    return Narrow(std::wstring_view(path).substr(0, slash));
}

std::string Win32System::NativePath(const std::string& path) const {
    std::string native = path;
    std::replace(native.begin(), native.end(), '/', '\\');
    return native;
}

std::vector<std::uint8_t> Win32System::ReadFile(const std::string& asked, std::size_t maxBytes) {
    const std::string path = NativePath(asked);
    const std::wstring wide = Widen(path);
    const HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
            error == ERROR_INVALID_NAME || error == ERROR_BAD_NETPATH)
            throw FileError(FileError::Kind::NotFound, path, SystemMessage(error));
        // A directory cannot be opened as a file; say what it is rather than "access denied".
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            throw FileError(FileError::Kind::Access, path, "not a regular file");
        FailAccess(path, error);
    }
    HandleCloser closer{file};
    if (GetFileType(file) != FILE_TYPE_DISK)
        throw FileError(FileError::Kind::Access, path, "not a regular file");
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) FailAccess(path, GetLastError());
    if (static_cast<unsigned long long>(size.QuadPart) > maxBytes)
        throw FileError(FileError::Kind::TooLarge, path,
                        "file too large (" + std::to_string(size.QuadPart) + " bytes)");
    std::vector<std::uint8_t> data(static_cast<std::size_t>(size.QuadPart));
    std::size_t done = 0;
    while (done < data.size()) {
        const std::size_t left = data.size() - done;
        const DWORD want = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD got = 0;
        if (!::ReadFile(file, data.data() + done, want, &got, nullptr))
            FailAccess(path, GetLastError());
        if (got == 0) break;  // shrank while being read
        done += got;
    }
    data.resize(done);
    return data;
}

void Win32System::WatchTermination(bool on) {
    if (on == watching_) return;
    watching_ = on;
    if (on) {
        requests_ = 0;
        ResetEvent(termination_);
        ResetEvent(finished_);
        watcher = this;
        SetConsoleCtrlHandler(OnConsoleControl, TRUE);
    } else {
        SetConsoleCtrlHandler(OnConsoleControl, FALSE);
        watcher = nullptr;
        // A console closing waits for this before it lets the process go.
        SetEvent(finished_);
    }
}

bool Win32System::OnConsoleRequest(unsigned long type) {
    const bool first = requests_.fetch_add(1) == 0;
    SetEvent(termination_);
    if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT) {
        // The system ends the process as soon as this returns (or after about five seconds),
        // whatever it returns, and a console closing often follows a Ctrl+C: hold it until
        // the program has given the display back.
        WaitForSingleObject(finished_, 4500);
        return true;
    }
    // A second Ctrl+C ends the process the usual way, should shutdown hang.
    return first;
}

bool Win32System::TakeTerminationRequest() {
    if (WaitForSingleObject(termination_, 0) != WAIT_OBJECT_0) return false;
    ResetEvent(termination_);
    return true;
}

void Win32System::ReportError(const std::string& line, Report) {
    std::fflush(stderr);
    // With a console or a redirect the line is there, and only there.
    if (WriteStandard(Stream::Error, line + "\n") || !boxes) return;
    // Started from Explorer, a shortcut or `start` there is none: the program would otherwise
    // end without a word.
    std::wstring title = L"Tarnavel";
    if (beforeAlert) title = beforeAlert();
    if (showBox)
        showBox(line, title);
    else
        ShowBox(line, title, BoxKind::Error);
}

bool HasStandard(Stream stream) {
    return Usable(GetStdHandle(stream == Stream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE));
}

bool WriteStandard(Stream stream, const std::string& text, std::string* fault) {
    if (fault) fault->clear();
    const HANDLE handle =
        GetStdHandle(stream == Stream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (!Usable(handle)) return false;
    std::string crlf;
    for (const char c : text) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    DWORD mode = 0, written = 0;
    BOOL ok = FALSE;
    if (GetConsoleMode(handle, &mode)) {
        // A console shows UTF-16 right whatever its code page.
        const std::wstring wide = Widen(crlf);
        ok = WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    } else {
        ok = WriteFile(handle, crlf.data(), static_cast<DWORD>(crlf.size()), &written, nullptr) &&
             written == crlf.size();
    }
    if (!ok && fault) *fault = SystemMessage(GetLastError());
    return ok != FALSE;
}

void ShowBox(const std::string& text, const std::wstring& title, BoxKind kind) {
    MessageBoxW(nullptr, Widen(text).c_str(), title.c_str(),
                MB_OK | MB_SETFOREGROUND | MB_TOPMOST |
                    (kind == BoxKind::Error ? MB_ICONERROR : MB_ICONINFORMATION));
}

void AttachParentConsole() {
    const bool hadOutput = Usable(GetStdHandle(STD_OUTPUT_HANDLE));
    const bool hadError = Usable(GetStdHandle(STD_ERROR_HANDLE));
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    // What the parent redirected stays redirected; the rest goes to its console.
    const auto console = [] {
        return CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    };
    if (!hadOutput) {
        SetStdHandle(STD_OUTPUT_HANDLE, console());
        std::freopen("CONOUT$", "w", stdout);
    }
    if (!hadError) {
        SetStdHandle(STD_ERROR_HANDLE, console());
        std::freopen("CONOUT$", "w", stderr);
    }
}

}  // namespace platform::win32
