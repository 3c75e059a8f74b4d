// The screensaver's settings on Windows: the words and the strip, kept under
// HKEY_CURRENT_USER\Software\Tarnavel (values Text and Texture), and the dialog that sets
// them (a .scr's /c, or no argument).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/Settings.h"

struct HWND__;

namespace platform::win32 {

inline constexpr wchar_t kSettingsKey[] = L"Software\\Tarnavel";

// UTF-16 from the system as UTF-8; nothing when it holds an unpaired surrogate.
std::optional<std::string> NarrowStrict(std::wstring_view wide);

// What is kept; a value that is missing or empty is not set. Throws DriverError for a value
// that is not text (an unpaired surrogate, another type).
Settings ReadSettings();
// Keeps `settings`; an unset or empty one removes its value. Throws DriverError when the
// registry refuses.
void WriteSettings(const Settings& settings);

// The dialog: the words, the strip with Browse…, OK and Cancel, owned by `owner` (may be
// null). OK keeps what it shows. Returns once it is closed.
void RunSettingsDialog(HWND__* owner);

}  // namespace platform::win32
