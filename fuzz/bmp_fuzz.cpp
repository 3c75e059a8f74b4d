// libFuzzer target for the strip loader: decode, and on success convert exactly as the
// program does at start-up and after every display loss.
#include <cstddef>
#include <cstdint>
#include <span>

#include "display/BmpDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const bmp::Image image = bmp::Decode(std::span<const std::uint8_t>(data, size));
        const auto pixels = bmp::Convert(image, 300, 600, platform::kRgb565);
        if (pixels.size() != 300u * 600u) __builtin_trap();
    } catch (const bmp::DecodeError& e) {
        if (e.what()[0] == '\0') __builtin_trap();  // every rejection must say why
    }
    return 0;
}
