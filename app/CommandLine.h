// The two options a person tries first, answered before any display is opened.
#pragma once

#include <cstdio>
#include <optional>

// Looks for --help or --version (the first one given wins; "--" ends the options) and
// writes its text to `out`. Returns the exit status when one was answered, nothing
// otherwise: every other argument is ignored and the program runs as it always does.
std::optional<int> HandleCommandLine(int argc, char** argv, std::FILE* out);
