/*
 * Reads and writes two optional text values under the current user's registry key and runs a
 * hand-built modal window for editing them. The window starts from ReadSettings; OK takes its
 * fields through Keep and NarrowStrict to WriteSettings, and a refusal comes back as a message box
 * with the window still open. DialogProc and the message loop in RunSettingsDialog share a Dialog
 * record, whose done flag ends the loop.
 */
#include "platform/win32/Win32Settings.h"

#include <windows.h>
// After windows.h, which it needs.
#include <commdlg.h>

#include <climits>
#include <vector>

#include "platform/DriverError.h"
#include "platform/win32/Wide.h"

namespace platform::win32 {

namespace {

constexpr wchar_t kText[] = L"Text";
constexpr wchar_t kTexture[] = L"Texture";
// Far more than a banner's words or a path take; a larger value is not ours.
constexpr DWORD kMaxValueBytes = 64 * 1024;

// Asks twice: first for type and size, so both can be checked before memory is taken, then for the
// data. A missing value and an empty one both come back as nullopt; other trouble throws.
std::optional<std::string> ReadValue(HKEY key, const wchar_t* name) {
    DWORD type = 0, bytes = 0;
    const LONG found = RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes);
    if (found == ERROR_FILE_NOT_FOUND) return std::nullopt;
    const std::string where = "HKEY_CURRENT_USER\\Software\\Tarnavel\\" + Narrow(name);
    if (found != ERROR_SUCCESS)
        throw DriverError("cannot read " + where + ": " + SystemMessage(found));
    if (type != REG_SZ) throw DriverError(where + " is not a text value");
    if (bytes > kMaxValueBytes) throw DriverError(where + " is too long");
    // Registry strings may be stored without their terminator, so one zero element is added behind
    // the data. For "ab" with its terminator, 6 bytes give 4 elements, and wcsnlen below stops at
    // 2.
    std::vector<wchar_t> value(bytes / sizeof(wchar_t) + 1, L'\0');
    const LONG read =
        RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &bytes);
    if (read != ERROR_SUCCESS)
        throw DriverError("cannot read " + where + ": " + SystemMessage(read));
    const std::wstring_view text(value.data(), wcsnlen(value.data(), value.size()));
    if (text.empty()) return std::nullopt;
    const std::optional<std::string> utf8 = NarrowStrict(text);
    if (!utf8) throw DriverError(where + " is not valid text (an unpaired UTF-16 surrogate)");
    return utf8;
}

void WriteValue(HKEY key, const wchar_t* name, const std::optional<std::string>& value) {
    LONG done;
    // Unset and empty are the same state in the registry: no value at all. Deleting one that was
    // not there counts as done, so saving empty fields twice works.
    if (!value || value->empty()) {
        done = RegDeleteValueW(key, name);
        if (done == ERROR_FILE_NOT_FOUND) done = ERROR_SUCCESS;
    } else {
        const std::wstring wide = Widen(*value);
        // REG_SZ data is measured in bytes with the terminator: "ab" is written as (2 + 1) * 2 =
        // 6.
        done = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                              static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
    }
    if (done != ERROR_SUCCESS)
        throw DriverError("cannot keep the settings: " + SystemMessage(done));
}

// ---- the dialog ------------------------------------------------------------------------

enum : int { kWordsId = 101, kStripId = 102, kBrowseId = 103 };

struct Dialog {
    HWND window = nullptr;
    bool done = false;
};

// The reported length leaves out the terminator, so the buffer gets one more. It may also exceed
// the real text, so the count GetWindowTextW returns sets the final size.
std::wstring TextOf(HWND window, int id) {
    const HWND control = GetDlgItem(window, id);
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return text;
}

void Browse(HWND window) {
    std::wstring path = TextOf(window, kStripId);
    // The file dialog reads the current path from this buffer and writes the choice back into it,
    // hence the 1040 characters of room. The zeros behind the text end it.
    path.resize(MAX_PATH * 4, L'\0');
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = window;
    // Pairs of label and pattern, closed by an empty string: the last zero written here plus the
    // literal's own terminator.
    ofn.lpstrFilter = L"Bitmaps (*.bmp)\0*.bmp\0All files\0*.*\0";
    ofn.lpstrFile = path.data();
    ofn.nMaxFile = static_cast<DWORD>(path.size());
    ofn.lpstrTitle = L"The strip";
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    if (GetOpenFileNameW(&ofn)) SetDlgItemTextW(window, kStripId, path.c_str());
}

// Keeps what the dialog shows; false (said in a box) when it cannot be kept.
bool Keep(HWND window) {
    Settings settings;
    const std::optional<std::string> words = NarrowStrict(TextOf(window, kWordsId));
    const std::optional<std::string> strip = NarrowStrict(TextOf(window, kStripId));
    // Both fields are converted before anything is written, so one bad field leaves the registry
    // untouched.
    if (!words || !strip) {
        MessageBoxW(window, L"The words or the file name are not valid text.", L"Tarnavel",
                    MB_OK | MB_ICONERROR);
        return false;
    }
    settings.words = *words;
    settings.strip = *strip;
    try {
        WriteSettings(settings);
        return true;
    } catch (const DriverError& e) {
        MessageBoxW(window, Widen(e.what()).c_str(), L"Tarnavel", MB_OK | MB_ICONERROR);
        return false;
    }
}

LRESULT CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* dialog = reinterpret_cast<Dialog*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK:
                    if (Keep(window)) DestroyWindow(window);
                    return 0;
                case IDCANCEL:
                    DestroyWindow(window);
                    return 0;
                case kBrowseId:
                    Browse(window);
                    return 0;
            }
            break;
        case WM_CLOSE:
            DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            // Ends the loop in RunSettingsDialog by flag, not with PostQuitMessage, whose WM_QUIT
            // could end another loop on the same thread.
            if (dialog) dialog->done = true;
            return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// For a child window the menu argument carries the control's id, which GetDlgItem and WM_COMMAND
// use later. Labels pass -1, as nothing looks them up.
HWND Control(HWND parent, const wchar_t* type, const wchar_t* text, DWORD style, int id, int x,
             int y, int w, int h) {
    const HWND control = CreateWindowExW(type == std::wstring_view(L"EDIT") ? WS_EX_CLIENTEDGE : 0,
                                         type, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h,
                                         parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                         GetModuleHandleW(nullptr), nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)),
                 TRUE);
    return control;
}

}  // namespace

std::optional<std::string> NarrowStrict(std::wstring_view wide) {
    // WideCharToMultiByte fails on a length of 0, which would look like bad text below.
    if (wide.empty()) return std::string();
    if (wide.size() > INT_MAX) return std::nullopt;
    const int size = static_cast<int>(wide.size());
    // The first call measures, the second fills. WC_ERR_INVALID_CHARS makes an unpaired surrogate
    // an error instead of a replacement character. The length is given, so n counts no terminator:
    // a euro sign, one UTF-16 unit, gives 3.
    const int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), size, nullptr, 0,
                                      nullptr, nullptr);
    if (n <= 0) return std::nullopt;
    std::string utf8(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), size, utf8.data(), n, nullptr,
                        nullptr);
    return utf8;
}

Settings ReadSettings() {
    HKEY key = nullptr;
    const LONG opened = RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_QUERY_VALUE, &key);
    if (opened == ERROR_FILE_NOT_FOUND) return {};
    if (opened != ERROR_SUCCESS)
        throw DriverError("cannot read the settings: " + SystemMessage(opened));
    Settings settings;
    // The key is a bare handle, so it is closed by hand when a read throws as well.
    try {
        settings.words = ReadValue(key, kText);
        settings.strip = ReadValue(key, kTexture);
    } catch (...) {
        RegCloseKey(key);
        throw;
    }
    RegCloseKey(key);
    return settings;
}

void WriteSettings(const Settings& settings) {
    HKEY key = nullptr;
    const LONG made = RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_SET_VALUE,
                                      nullptr, &key, nullptr);
    if (made != ERROR_SUCCESS)
        throw DriverError("cannot keep the settings: " + SystemMessage(made));
    try {
        WriteValue(key, kText, settings.words);
        WriteValue(key, kTexture, settings.strip);
    } catch (...) {
        RegCloseKey(key);
        throw;
    }
    RegCloseKey(key);
}

void RunSettingsDialog(HWND owner) {
    static constexpr wchar_t kClass[] = L"TarnavelSettings";
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DialogProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kClass;
    // The class stays registered for the process, so on a second call this fails and the window is
    // made from the class already there; hence no check.
    RegisterClassExW(&wc);

    Settings kept;
    try {
        kept = ReadSettings();
    } catch (const DriverError&) {
        // Spoilt values are shown empty; OK writes them anew.
    }
    const DWORD style = WS_CAPTION | WS_SYSMENU | WS_POPUP;
    // The client area the controls are laid out in: 12 + 416 + 12 = 440 across. AdjustWindowRectEx
    // grows it outwards by the frame, making left and top negative, so the size is a difference.
    RECT frame{0, 0, 440, 180};
    AdjustWindowRectEx(&frame, style, FALSE, WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    Dialog dialog;
    dialog.window = CreateWindowExW(
        WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, kClass, L"Tarnavel Settings", style,
        (GetSystemMetrics(SM_CXSCREEN) - width) / 2, (GetSystemMetrics(SM_CYSCREEN) - height) / 2,
        width, height, owner, nullptr, instance, nullptr);
    if (!dialog.window) return;
    SetWindowLongPtrW(dialog.window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&dialog));
    const HWND w = dialog.window;
    // Creation order is the Tab order: words, strip, Browse, OK, Cancel.
    Control(w, L"STATIC", L"Words in the banner (empty: www.example.com):", 0, -1, 12, 12, 416, 18);
    const HWND words = Control(w, L"EDIT", Widen(kept.words.value_or("")).c_str(),
                               WS_TABSTOP | ES_AUTOHSCROLL, kWordsId, 12, 32, 416, 24);
    Control(w, L"STATIC", L"Strip, a BMP file (empty: texture.bmp beside the program):", 0, -1, 12,
            68, 416, 18);
    Control(w, L"EDIT", Widen(kept.strip.value_or("")).c_str(), WS_TABSTOP | ES_AUTOHSCROLL,
            kStripId, 12, 88, 320, 24);
    Control(w, L"BUTTON", L"Browse\u2026", WS_TABSTOP | BS_PUSHBUTTON, kBrowseId, 340, 87, 88, 26);
    Control(w, L"BUTTON", L"OK", WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK, 252, 140, 84, 28);
    Control(w, L"BUTTON", L"Cancel", WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL, 344, 140, 84, 28);

    // Disabling the owner is what makes the window modal; it has to be undone after the loop.
    if (owner) EnableWindow(owner, FALSE);
    ShowWindow(w, SW_SHOW);
    SetForegroundWindow(w);
    SetFocus(words);
    MSG message;
    // done is tested first, so the loop does not wait for another message once the window is gone.
    // IsDialogMessageW handles Tab and turns Escape into IDCANCEL, which DialogProc takes like the
    // Cancel button.
    while (!dialog.done && GetMessageW(&message, nullptr, 0, 0) > 0)
        if (!IsDialogMessageW(w, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    if (owner) {
        EnableWindow(owner, TRUE);
        SetForegroundWindow(owner);
    }
}

}  // namespace platform::win32
