// Decoder for the Windows BMP family. The strip bitmap is the program's only outside
// input, so the decoder is strict: every size is bounded before anything is allocated,
// and every fault is reported rather than guessed around.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include "platform/DisplayChecks.h"
#include "platform/PixelFormat.h"

namespace bmp {

// Decoded picture: 0x00RRGGBB (0xAARRGGBB when decoded with alpha), rows top-down,
// width * height entries.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

// What is wrong with the file, in words fit for a user ("truncated pixel data", ...).
class DecodeError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};
// The data ends before the picture does.
class TruncatedError : public DecodeError {
  public:
    using DecodeError::DecodeError;
};

// Bounds checked before any pixel memory is allocated: a picture no wider or taller than a
// display can be.
inline constexpr int kMaxDimension = platform::kMaxDisplaySide;
inline constexpr std::int64_t kMaxPixels = std::int64_t{1} << 24;

// Decodes a whole file held in memory. Throws DecodeError.
Image Decode(std::span<const std::uint8_t> file);

struct DibOptions {
    // The height counts the colour rows and then as many rows of a 1-bit AND mask, as in an
    // icon; a pixel whose mask bit is set comes out 0. Needs uncompressed pixels.
    bool andMask = false;
    // Pixels as 0xAARRGGBB: a 32-bit BI_RGB pixel's fourth byte is its alpha, others are
    // opaque.
    bool alpha = false;
};

// Decodes a DIB without its file header: the info header, its bit-field masks and palette
// (as many entries as it lists, else as many as the depth can reach), then the pixels.
// Throws DecodeError.
Image DecodeDib(std::span<const std::uint8_t> dib, const DibOptions& options = {});

// Scales `image` to width x height by nearest-neighbour sampling and packs it into the
// 16-bit `format` (top bits of each channel). Rows top-down, pitch = width. Throws
// DecodeError for an empty image, a bad target size or a mask that is zero, not
// contiguous, overlapping another or outside 16 bits.
std::vector<std::uint16_t> Convert(const Image& image, int width, int height,
                                   platform::PixelFormat format);

}  // namespace bmp
