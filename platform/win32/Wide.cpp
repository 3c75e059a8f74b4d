/*
 * Converts text between UTF-8 and UTF-16 by calling the system twice, to measure and then to fill,
 * and words error codes through the same conversion.
 */
#include "platform/win32/Wide.h"

#include <windows.h>

#include <climits>

namespace platform::win32 {

std::wstring Widen(std::string_view utf8) {
    // The API takes its length as an int and rejects zero.
    if (utf8.empty() || utf8.size() > INT_MAX) return {};
    const int size = static_cast<int>(utf8.size());
    // With an explicit length no terminator is needed or counted: the two bytes of "é" give 1.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), n);
    return wide;
}

std::string Narrow(std::wstring_view wide) {
    if (wide.empty() || wide.size() > INT_MAX) return {};
    const int size = static_cast<int>(wide.size());
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), n, nullptr, nullptr);
    return utf8;
}

std::string SystemMessage(unsigned long error) {
    wchar_t* text = nullptr;
    // The system allocates the buffer and stores its address in `text`, hence the cast and the
    // LocalFree.
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message(text ? text : L"", n);
    if (text) LocalFree(text);
    // In English, code 5 ends as "Access is denied (5)".
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                                message.back() == L' ' || message.back() == L'.'))
        message.pop_back();
    if (message.empty()) message = L"system error";
    return Narrow(message) + " (" + std::to_string(error) + ")";
}

}  // namespace platform::win32
