// 16-bit pixel formats and the one place that packs, unpacks and widens their pixels. The
// blitters, the BMP decoder, the text, the icon, the presenters and the tools all go through
// here, so a channel is rounded the same way everywhere.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// A 16-bit pixel format, given by its channel masks.
struct PixelFormat {
    std::uint32_t redMask = 0xF800;
    std::uint32_t greenMask = 0x07E0;
    std::uint32_t blueMask = 0x001F;
    friend bool operator==(const PixelFormat&, const PixelFormat&) = default;
};
inline constexpr PixelFormat kRgb565{0xF800, 0x07E0, 0x001F};
inline constexpr PixelFormat kRgb555{0x7C00, 0x03E0, 0x001F};

// Three non-zero, contiguous, disjoint channel masks within 16 bits.
bool IsRgb16(const PixelFormat& format);
// What keeps three channel masks from being a format of `bits` bits, in words fit for a user
// ("red mask is zero", ...); empty when each is non-zero, one run of bits, within `bits` bits
// and apart from the others. IsRgb16 is this at 16 bits.
std::string MaskProblem(std::uint32_t redMask, std::uint32_t greenMask, std::uint32_t blueMask,
                        int bits);

// 0x00RRGGBB packed into `format`, keeping the top bits of each channel.
std::uint16_t Pack(std::uint32_t rgb, const PixelFormat& format);
// The `mask` channel of `pixel` (any width up to 32 bits) as 8 bits: a narrower channel's
// bits repeated down, a wider one's top 8 bits.
std::uint32_t Channel8(std::uint32_t pixel, std::uint32_t mask);
// A pixel of `format` as 0x00RRGGBB, each channel's bits repeated down to 8 bits so that full
// scale stays full scale (5 bits v become (v << 3) | (v >> 2)).
std::uint32_t Unpack(std::uint16_t pixel, const PixelFormat& format);

// Packs 0x00RRGGBB into one 16-bit format through three 256-entry tables.
class Packer {
  public:
    explicit Packer(const PixelFormat& format);
    std::uint16_t operator()(std::uint32_t rgb) const {
        return static_cast<std::uint16_t>(red_[(rgb >> 16) & 0xFF] | green_[(rgb >> 8) & 0xFF] |
                                          blue_[rgb & 0xFF]);
    }

  private:
    std::uint16_t red_[256] = {};
    std::uint16_t green_[256] = {};
    std::uint16_t blue_[256] = {};
};

// 32-bit pixels with channels at the given masks: 8 bits each for XRGB8888 (0x00FF0000,
// 0x0000FF00, 0x000000FF), 10 each on a 30-bit screen (0x3FF00000, 0x000FFC00, 0x000003FF);
// bits outside the three masks are 0.
struct Format32 {
    std::uint32_t redMask = 0x00FF0000;
    std::uint32_t greenMask = 0x0000FF00;
    std::uint32_t blueMask = 0x000000FF;
};
inline constexpr Format32 kXrgb8888{};
inline constexpr Format32 kXrgb2101010{0x3FF00000, 0x000FFC00, 0x000003FF};

// Widens 16-bit pixels to 32-bit ones. Widening only copies bits, so a pixel's value is its
// low byte's value ORed with its high byte's: two 256-entry tables, two loads a pixel.
class Widener {
  public:
    Widener() = default;
    Widener(const PixelFormat& from, const Format32& to);
    std::uint32_t operator()(std::uint16_t pixel) const {
        return low_[pixel & 0xFF] | high_[pixel >> 8];
    }
    void Row(std::uint32_t* dst, const std::uint16_t* src, int count) const {
        for (int x = 0; x < count; ++x) dst[x] = (*this)(src[x]);
    }

  private:
    std::uint32_t low_[256] = {};
    std::uint32_t high_[256] = {};
};

}  // namespace platform
