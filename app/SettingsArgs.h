// The person's own words and strip on the command line: --text TEXT and --texture FILE
// (also --text=TEXT). On Windows the names match in any case, as its switches do. Read apart
// from the rest of the command line: every other argument is still ignored.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/Host.h"
#include "platform/Settings.h"

struct SettingsArgs {
    platform::Settings settings;
    // Why the arguments cannot be followed (one line, no "error:" prefix); empty when they can.
    std::string error;
};

// `args` is argv without the program; "--" ends the options; the last of a repeated one wins.
SettingsArgs ReadSettingsArgs(std::span<char* const> args, platform::Console::Options options);

// Whether `arg` is the option `name` (lower case): in any case on Windows, exactly elsewhere.
bool SameName(std::string_view arg, std::string_view name, platform::Console::Options options);
// Whether `arg` is one of these options spelt without its value, which is then the next
// argument: readers of the other options skip that value.
bool TakesValue(std::string_view arg, platform::Console::Options options);
