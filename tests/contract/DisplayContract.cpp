/*
 * Makes frames whose picture can be recognised on a screen and reports where a grabbed screen
 * departs from them. A frame holds 16-bit pixels in the display's own format, and both sides are
 * compared only after widening to 0xRRGGBB. Colours come from seeds alone, so a repainted area can
 * be predicted.
 */
#include "tests/contract/DisplayContract.h"

#include <bit>
#include <sstream>

namespace contract {

namespace {

// The mask must be one unbroken run of 4 to 8 bits; a zero mask would never end the search for its
// lowest bit.
std::uint32_t Channel(std::uint16_t pixel, std::uint32_t mask) {
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    const std::uint32_t bits = std::popcount(mask);
    const std::uint32_t v = (pixel & mask) >> shift;
    // With 5 bits, 16 becomes 128 | 4 = 132, and 31 becomes 255.
    return (v << (8 - bits)) | (v >> (2 * bits - 8));
}

std::uint16_t Colour(const platform::PixelFormat& f, int seed) {
    const std::uint32_t h = static_cast<std::uint32_t>(seed) * 2654435761u;
    // The last term sets green bits whatever the seed, so a colour does not come out black like
    // the bars.
    return static_cast<std::uint16_t>(((h >> 3) & f.redMask) | ((h >> 11) & f.greenMask) |
                                      ((h >> 19) & f.blueMask) | (f.greenMask & 0x0120));
}

}  // namespace

std::uint32_t Rgb(std::uint16_t pixel, const platform::PixelFormat& f) {
    return Channel(pixel, f.redMask) << 16 | Channel(pixel, f.greenMask) << 8 |
           Channel(pixel, f.blueMask);
}

TestFrame::TestFrame(const platform::PixelFormat& f, int seed)
    : format(f), pixels(static_cast<std::size_t>(kWidth) * kHeight) {
    Paint({0, 0, kWidth, kHeight}, seed);
    Paint({0, 0, 1, kHeight}, 1001);
    Paint({kWidth - 1, 0, kWidth, kHeight}, 1002);
    Paint({1, 0, kWidth - 1, 1}, 1003);
    Paint({1, kHeight - 1, kWidth - 1, kHeight}, 1004);
}

void TestFrame::Paint(const platform::Rect& r, int seed) {
    const std::uint16_t c = Colour(format, seed);
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) pixels[static_cast<std::size_t>(y) * kWidth + x] = c;
}

std::string Differences(const Screen& screen, const TestFrame& frame) {
    if (screen.width != TestFrame::kWidth || screen.height != TestFrame::kHeight)
        return "a " + std::to_string(screen.width) + "x" + std::to_string(screen.height) +
               " screen";
    std::ostringstream out;
    int count = 0;
    // Every difference is counted but only three are written out.
    for (int y = 0; y < screen.height; ++y)
        for (int x = 0; x < screen.width; ++x)
            if (screen.At(x, y) != frame.At(x, y) && count++ < 3)
                out << x << "," << y << ": got " << std::hex << screen.At(x, y) << ", want "
                    << frame.At(x, y) << std::dec << "; ";
    if (count > 3) out << count << " pixels differ";
    return out.str();
}

}  // namespace contract
