// The two options a person tries first, answered before any display is opened.
#pragma once

#include <optional>

#include "platform/Host.h"

// The text --help or --version asks for (the first one given wins; "--" ends the options),
// nullptr when neither is asked: every other argument is ignored. Windows conventions add
// /?, -?, /help and -h for help, and a help text of that system's terms.
const char* CommandLineAnswer(int argc, char** argv, platform::Console::Options options);

// Shows the answer through `console`. Returns the exit status when one was answered, nothing
// otherwise: the program then runs as it always does.
std::optional<int> HandleCommandLine(int argc, char** argv, platform::Console& console);
