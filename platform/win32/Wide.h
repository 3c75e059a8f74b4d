// UTF-8 and the system's UTF-16, and the system's words for an error code.
#pragma once

#include <string>
#include <string_view>

namespace platform::win32 {

// Malformed input becomes U+FFFD rather than failing: these carry names and messages.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view wide);

// FormatMessage's text for a GetLastError code, without its line break, and the code.
std::string SystemMessage(unsigned long error);

}  // namespace platform::win32
