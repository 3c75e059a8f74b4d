// The vector forms of the keyed copy against the plain loop, on small surfaces where every
// row ends part-way through a vector and the key sits at every position.
#include "display/Blit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using blit::Isa;

struct Picture {
    int width, height, pitch;
    std::vector<std::uint16_t> pixels;
};

// Deterministic noise that never equals the key by chance; the key is put in by hand.
Picture Noise(int width, int height, int pitch, std::uint32_t seed, std::uint16_t key) {
    Picture p{width, height, pitch,
              std::vector<std::uint16_t>(static_cast<std::size_t>(pitch) * height)};
    for (std::uint16_t& px : p.pixels) {
        seed = seed * 1664525u + 1013904223u;
        px = static_cast<std::uint16_t>(seed >> 16);
        if (px == key) px ^= 1;
    }
    return p;
}

// Source rows that put the key at `position` (and, in the keyed patterns, elsewhere too).
enum class Keys { One, AllButOne, Every, Alternate };

void PlaceKeys(Picture& src, Keys keys, int position, std::uint16_t key) {
    for (int y = 0; y < src.height; ++y) {
        std::uint16_t* row = src.pixels.data() + static_cast<std::size_t>(y) * src.pitch;
        for (int x = 0; x < src.width; ++x) {
            const bool keyed = keys == Keys::One         ? x == position
                               : keys == Keys::AllButOne ? x != position
                               : keys == Keys::Every     ? true
                                                         : (x + y + position) % 2 == 0;
            if (keyed) row[x] = key;
        }
    }
}

TEST(BlitKeyedTest, VectorFormsMatchThePlainLoop) {
    const Isa isas[] = {Isa::Sse2, Isa::Avx2};
    const std::uint16_t keysToTry[] = {0xFFFF, 0x0000, 0x8000, 0x1234};
    const Keys patterns[] = {Keys::One, Keys::AllButOne, Keys::Every, Keys::Alternate};
    int checked = 0;
    for (const Isa isa : isas) {
        if (!blit::Supported(isa)) continue;
        for (const std::uint16_t key : keysToTry)
            for (int width = 1; width <= 33; ++width)
                for (const Keys keys : patterns)
                    for (int position = 0; position < width; ++position) {
                        SCOPED_TRACE(testing::Message()
                                     << "isa " << static_cast<int>(isa) << ", key 0x" << std::hex
                                     << key << std::dec << ", width " << width << ", pattern "
                                     << static_cast<int>(keys) << ", key at " << position);
                        // Pitches wider than the row, so a write past its end shows.
                        const int height = 3, srcPitch = width + 5, dstPitch = width + 3;
                        Picture src = Noise(width, height, srcPitch, 7u * width + position, key);
                        PlaceKeys(src, keys, position, key);
                        const Picture dst = Noise(width, height, dstPitch, 99u + width, key);
                        Picture expected = dst, got = dst, dispatched = dst;
                        blit::CopyKeyedWith(Isa::Plain, expected.pixels.data(), dstPitch,
                                            src.pixels.data(), srcPitch, width, height, key);
                        blit::CopyKeyedWith(isa, got.pixels.data(), dstPitch, src.pixels.data(),
                                            srcPitch, width, height, key);
                        blit::CopyKeyed(dispatched.pixels.data(), dstPitch, src.pixels.data(),
                                        srcPitch, width, height, key);
                        ASSERT_EQ(got.pixels, expected.pixels);
                        ASSERT_EQ(dispatched.pixels, expected.pixels);
                        ++checked;
                    }
    }
    EXPECT_GT(checked, 0) << "no vector form runs here";
}

// The reference itself: exactly the pixels that are not the key are copied.
TEST(BlitKeyedTest, PlainLoopCopiesExactlyTheUnkeyedPixels) {
    const std::uint16_t key = 0xFFFF;
    const std::vector<std::uint16_t> src = {1, key, 3, key, key, 6};
    std::vector<std::uint16_t> dst = {9, 9, 9, 9, 9, 9, 9};  // one pixel past the row
    blit::CopyKeyedWith(Isa::Plain, dst.data(), 7, src.data(), 6, 6, 1, key);
    EXPECT_EQ(dst, (std::vector<std::uint16_t>{1, 9, 3, 9, 9, 6, 9}));
}

}  // namespace
