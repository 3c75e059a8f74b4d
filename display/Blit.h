// The pixel loops behind fills and blits, on 16-bit pixels. Callers clip first.
#pragma once

#include <cstdint>

namespace blit {

void Fill(std::uint16_t* dst, int dstPitch, int width, int height, std::uint16_t value);
void Copy(std::uint16_t* dst, int dstPitch, const std::uint16_t* src, int srcPitch, int width,
          int height);
// Copies every source pixel that is not `key`. Source and destination must not overlap.
void CopyKeyed(std::uint16_t* dst, int dstPitch, const std::uint16_t* src, int srcPitch, int width,
               int height, std::uint16_t key);

// The ways CopyKeyed can run, for tests: the plain loop is the reference the vector forms
// must match pixel for pixel.
enum class Isa { Plain, Sse2, Avx2 };
// Whether this processor (and build) can run `isa`.
bool Supported(Isa isa);
// CopyKeyed done the `isa` way; the caller checks Supported first.
void CopyKeyedWith(Isa isa, std::uint16_t* dst, int dstPitch, const std::uint16_t* src,
                   int srcPitch, int width, int height, std::uint16_t key);

// A VB colour value (red in the low byte, as RGB() makes it) as 0x00RRGGBB, the order
// platform::Pack takes.
constexpr std::uint32_t RgbOfColour(std::uint32_t colour) {
    return (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
}

}  // namespace blit
