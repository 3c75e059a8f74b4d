/*
 * Converts channels between 8-bit values and bit fields given by masks, taking the shift from a
 * mask's trailing zeros and the width from its bit count, which works only for masks that are one
 * run of bits. Pack and Unpack convert one pixel at a time. The Packer and Widener constructors
 * run the same helpers over 256 values, so that their later conversions are table lookups joined
 * with OR.
 */
#include "platform/PixelFormat.h"

#include <algorithm>
#include <bit>
#include <cstdio>

namespace platform {

namespace {

// An 8-bit channel value placed in `mask`, keeping its top bits.
std::uint32_t Place(std::uint32_t value8, std::uint32_t mask) {
    // countr_zero of 0 is 32, and shifting a 32-bit value that far is undefined.
    if (mask == 0) return 0;
    const int bits = std::popcount(mask);
    // For mask 0xF800 the width is 5, so 255 becomes 255 >> 3 = 31 and lands as 0xF800.
    const std::uint32_t v = bits <= 8 ? value8 >> (8 - bits) : value8 << (bits - 8);
    return (v << std::countr_zero(mask)) & mask;
}

// The same, but a channel wider than 8 bits has them repeated down, so that full scale stays
// full scale on a screen's 10-bit channels (255 is 1023).
std::uint32_t Spread(std::uint32_t value8, std::uint32_t mask) {
    const int bits = std::popcount(mask);
    if (bits <= 8) return Place(value8, mask);
    std::uint32_t v = value8;
    // Each pass appends up to 8 bits from the top of value8: at 10 bits, 128 gives 128 << 2 | 128
    // >> 6 = 514.
    for (int have = 8; have < bits; have += 8) {
        const int more = std::min(8, bits - have);
        v = v << more | value8 >> (8 - more);
    }
    return (v << std::countr_zero(mask)) & mask;
}

}  // namespace

bool IsRgb16(const PixelFormat& f) {
    return MaskProblem(f.redMask, f.greenMask, f.blueMask, 16).empty();
}

std::string MaskProblem(std::uint32_t redMask, std::uint32_t greenMask, std::uint32_t blueMask,
                        int bits) {
    static constexpr const char* kNames[] = {"red", "green", "blue"};
    const std::uint32_t masks[] = {redMask, greenMask, blueMask};
    const auto hex = [](std::uint32_t value) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
        return std::string(text);
    };
    // In 64 bits, because a 32-bit 1 could not be shifted by 32 when `bits` is 32.
    const std::uint64_t limit = (std::uint64_t{1} << bits) - 1;
    for (int c = 0; c < 3; ++c) {
        const std::string name = kNames[c];
        if (masks[c] == 0) return name + " mask is zero";
        // Shifted down to bit 0, one run of ones plus 1 is a power of two: 0x07E0 gives 0x3F + 1 =
        // 0x40, but 0x0500 gives 5 + 1 = 6. The 64-bit sum keeps a mask of all 32 bits from
        // wrapping to 0.
        if (!std::has_single_bit((masks[c] >> std::countr_zero(masks[c])) + std::uint64_t{1}))
            return name + " mask " + hex(masks[c]) + " is not contiguous";
        if (masks[c] > limit)
            return name + " mask " + hex(masks[c]) + " exceeds " + std::to_string(bits) + " bits";
    }
    for (int a = 0; a < 3; ++a)
        for (int b = a + 1; b < 3; ++b)
            if (masks[a] & masks[b])
                return std::string(kNames[a]) + " and " + kNames[b] + " masks overlap";
    return {};
}

std::uint32_t Channel8(std::uint32_t pixel, std::uint32_t mask) {
    if (mask == 0) return 0;
    const int bits = std::popcount(mask);
    const std::uint32_t v = (pixel & mask) >> std::countr_zero(mask);
    if (bits >= 8) return (v >> (bits - 8)) & 0xFF;
    std::uint32_t wide = 0;
    // Copies of v are ORed in at falling positions until 8 bits are filled. Five bits use shifts 3
    // and -2, so 16 gives 128 | 4 = 132; a one-bit channel takes eight copies.
    for (int at = 8 - bits; at > -bits; at -= bits) wide |= at >= 0 ? v << at : v >> -at;
    return wide & 0xFF;
}

std::uint16_t Pack(std::uint32_t rgb, const PixelFormat& f) {
    return static_cast<std::uint16_t>(Place((rgb >> 16) & 0xFF, f.redMask) |
                                      Place((rgb >> 8) & 0xFF, f.greenMask) |
                                      Place(rgb & 0xFF, f.blueMask));
}

std::uint32_t Unpack(std::uint16_t pixel, const PixelFormat& f) {
    return Channel8(pixel, f.redMask) << 16 | Channel8(pixel, f.greenMask) << 8 |
           Channel8(pixel, f.blueMask);
}

Packer::Packer(const PixelFormat& f) {
    for (std::uint32_t v = 0; v < 256; ++v) {
        red_[v] = static_cast<std::uint16_t>(Place(v, f.redMask));
        green_[v] = static_cast<std::uint16_t>(Place(v, f.greenMask));
        blue_[v] = static_cast<std::uint16_t>(Place(v, f.blueMask));
    }
}

Widener::Widener(const PixelFormat& from, const Format32& to) {
    const auto widen = [&](std::uint32_t pixel) {
        return Spread(Channel8(pixel, from.redMask), to.redMask) |
               Spread(Channel8(pixel, from.greenMask), to.greenMask) |
               Spread(Channel8(pixel, from.blueMask), to.blueMask);
    };
    // A channel may straddle both bytes, as green does in 5-6-5. Its halves can still be widened
    // apart, since shifts, masks and ORs treat each bit alone: 0x07E0 gives 28 from the low byte
    // and 227 from the high one, and 28 | 227 = 255.
    for (std::uint32_t v = 0; v < 256; ++v) {
        low_[v] = widen(v);
        high_[v] = widen(v << 8);
    }
}

}  // namespace platform
