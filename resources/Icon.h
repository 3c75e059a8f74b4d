// The window icon, kept in resources/tarnavel.ico and built into the program.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include "platform/Display.h"

namespace resources {

class IconError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The bytes of tarnavel.ico as built into the program.
std::span<const std::uint8_t> IconFile();

// Decodes the images of a .ico file (uncompressed DIB entries of 1, 4, 8, 24 or
// 32 bits with their AND mask), largest first. Throws IconError on a malformed file.
std::vector<platform::IconImage> DecodeIco(std::span<const std::uint8_t> file);

}  // namespace resources
