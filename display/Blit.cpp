#include "display/Blit.h"

#include <bit>
#include <cstring>

namespace blit {

void Fill(std::uint16_t* dst, int dstPitch, int width, int height, std::uint16_t value) {
    if (value == 0 && dstPitch == width) {
        std::memset(dst, 0, static_cast<std::size_t>(width) * height * sizeof *dst);
        return;
    }
    for (int y = 0; y < height; ++y, dst += dstPitch)
        for (int x = 0; x < width; ++x) dst[x] = value;
}

void Copy(std::uint16_t* dst, int dstPitch, const std::uint16_t* src, int srcPitch, int width,
          int height) {
    for (int y = 0; y < height; ++y, dst += dstPitch, src += srcPitch)
        std::memmove(dst, src, static_cast<std::size_t>(width) * sizeof *dst);
}

void CopyKeyed(std::uint16_t* dst, int dstPitch, const std::uint16_t* src, int srcPitch,
               int width, int height, std::uint16_t key) {
    for (int y = 0; y < height; ++y, dst += dstPitch, src += srcPitch)
        for (int x = 0; x < width; ++x) {
            // Written as a select so the compiler can vectorise the row.
            std::uint16_t s = src[x];
            dst[x] = s == key ? dst[x] : s;
        }
}

std::uint16_t Pack(std::uint32_t rgb, const platform::PixelFormat& format) {
    auto channel = [](std::uint32_t value8, std::uint32_t mask) -> std::uint32_t {
        if (mask == 0) return 0;
        int shift = std::countr_zero(mask);
        int bits = std::popcount(mask);
        std::uint32_t v = bits <= 8 ? value8 >> (8 - bits) : value8 << (bits - 8);
        return (v << shift) & mask;
    };
    std::uint32_t r = rgb & 0xFF, g = (rgb >> 8) & 0xFF, b = (rgb >> 16) & 0xFF;
    return static_cast<std::uint16_t>(channel(r, format.redMask) |
                                      channel(g, format.greenMask) |
                                      channel(b, format.blueMask));
}

}  // namespace blit
