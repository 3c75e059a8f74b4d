// What the person running the program chose for it: their own words for the banner and the
// credit line, and their own strip. Read by the entry point (command line, a saver's stored
// settings) before any display is opened; nothing set means the program's own.
#pragma once

#include <optional>
#include <string>

namespace platform {

struct Settings {
    std::optional<std::string> words;  // UTF-8
    std::optional<std::string> strip;  // a BMP file, as the system writes paths
};

}  // namespace platform
