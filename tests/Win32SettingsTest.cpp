// The screensaver's settings on Windows: the system's UTF-16 read strictly as UTF-8, and what
// the dialog keeps under HKEY_CURRENT_USER\Software\Tarnavel read back as it was kept.
#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <string>

#include "platform/DriverError.h"
#include "platform/win32/Win32Settings.h"

namespace {

using platform::win32::NarrowStrict;

TEST(Win32Settings, UnpairedSurrogatesAreNotText) {
    struct Case {
        std::wstring wide;
        std::optional<std::string> utf8;
    } cases[] = {
        {L"", ""},
        {L"Shop", "Shop"},
        {L"Caf\u00e9 \u0141\u00f3d\u017a",
         "Caf\xc3\xa9 \xc5\x81\xc3\xb3"
         "d\xc5\xba"},
        {L"\xD83D\xDE00", "\xf0\x9f\x98\x80"},  // a pair: one character
        {L"a\xD83D", std::nullopt},             // a lone high surrogate
        {L"\xDE00z", std::nullopt},             // a lone low one
    };
    for (const Case& c : cases) EXPECT_EQ(NarrowStrict(c.wide), c.utf8) << c.wide.size();
}

// Writes under the user's key and puts back what was there.
TEST(Win32Settings, WhatIsKeptIsReadBackAndEmptyRemovesIt) {
    const platform::Settings before = platform::win32::ReadSettings();
    platform::win32::WriteSettings({"Caf\xc3\xa9 Shop", "C:\\strips\\mine.bmp"});
    const platform::Settings kept = platform::win32::ReadSettings();
    EXPECT_EQ(kept.words, "Caf\xc3\xa9 Shop");
    EXPECT_EQ(kept.strip, "C:\\strips\\mine.bmp");
    platform::win32::WriteSettings({"", std::nullopt});
    const platform::Settings cleared = platform::win32::ReadSettings();
    EXPECT_EQ(cleared.words, std::nullopt);
    EXPECT_EQ(cleared.strip, std::nullopt);

    // A value that is not text is refused with a line naming it.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, platform::win32::kSettingsKey, 0, nullptr, 0,
                              KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD number = 7;
    RegSetValueExW(key, L"Text", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                   sizeof number);
    RegCloseKey(key);
    try {
        platform::win32::ReadSettings();
        ADD_FAILURE() << "a number was read as the words";
    } catch (const platform::DriverError& e) {
        EXPECT_NE(std::string(e.what()).find("Tarnavel\\Text is not a text value"),
                  std::string::npos)
            << e.what();
    }
    platform::win32::WriteSettings(before);
}

}  // namespace
