// The one packing, unpacking and widening of 16-bit pixels, at the edges of each channel of
// the usual formats and of odd ones: narrow, wide, reversed, and with an unused low bit; and
// the DirectDraw surfaces, which take the display's format.
#include "platform/PixelFormat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "TestFonts.h"
#include "display/Blit.h"
#include "display/DirectDraw.h"
#include "platform/headless/HeadlessDriver.h"

namespace {

using platform::PixelFormat;

// Checks conversions between 0xRRGGBB colours and 16-bit pixels, by tables of worked values and by
// sweeps over pixel values. The tables pin Pack and Unpack; the sweeps then use those two as the
// reference, comparing Packer with Pack and Widener with Unpack. The formats below feed both, and
// a failed conversion is reported under the mask text that Name builds. Mask checking has its own
// table, and the surface tests at the end need a headless driver installed as current before any
// DirectDraw call.
constexpr PixelFormat k565 = platform::kRgb565;
constexpr PixelFormat k555 = platform::kRgb555;
constexpr PixelFormat k444{0x0F00, 0x00F0, 0x000F};
constexpr PixelFormat k5551{0xF800, 0x07C0, 0x003E};  // 5-5-5 above an unused bit
constexpr PixelFormat kBgr565{0x001F, 0x07E0, 0xF800};
// Uses the low byte alone, so a pixel such as 0xFF00 has no bit inside a mask and unpacks to
// black.
constexpr PixelFormat k332{0x00E0, 0x001C, 0x0003};
// Red has more bits than the 8 it is given: Pack leaves its low two bits zero and Unpack drops
// them. Full red packs to 0xFF00, not to the mask 0xFFC0.
constexpr PixelFormat kWide{0xFFC0, 0x0038, 0x0007};  // a 10-bit red

// The sweeps run over this list, so a format left out of it gets only its table rows. One with a
// channel wider than 8 bits must also be skipped in the round-trip test.
const PixelFormat kFormats[] = {k565, k555, k444, k5551, kBgr565, k332, kWide};

// Three values of at most eight hex digits, two slashes and the terminator need 27 characters, so
// the buffer cannot cut the text short.
std::string Name(const PixelFormat& f) {
    char text[48];
    std::snprintf(text, sizeof text, "%04X/%04X/%04X", static_cast<unsigned>(f.redMask),
                  static_cast<unsigned>(f.greenMask), static_cast<unsigned>(f.blueMask));
    return text;
}

TEST(PixelFormat, PackKeepsTheTopBitsOfEachChannel) {
    struct Case {
        PixelFormat format;
        std::uint32_t rgb;
        std::uint16_t packed;
    };
    // Low bits are cut off, never rounded. In 5-6-5, 0x080408 is the smallest step of each channel
    // and gives 0x0821, while 0x070307, one less in each, gives 0. For 3-3-2, 0x204040 keeps 1, 2
    // and 1: 1 << 5 | 2 << 2 | 1 = 0x29.
    const Case cases[] = {
        {k565, 0xFFFFFF, 0xFFFF},    {k565, 0xFF0000, 0xF800},    {k565, 0x00FF00, 0x07E0},
        {k565, 0x0000FF, 0x001F},    {k565, 0x080408, 0x0821},    {k565, 0x070307, 0x0000},
        {k565, 0x808080, 0x8410},    {k555, 0xFFFFFF, 0x7FFF},    {k555, 0x080808, 0x0421},
        {k555, 0x070707, 0x0000},    {k555, 0x808080, 0x4210},    {k444, 0xFFFFFF, 0x0FFF},
        {k444, 0x102030, 0x0123},    {k444, 0x0F0F0F, 0x0000},    {k5551, 0xFFFFFF, 0xFFFE},
        {k5551, 0x080808, 0x0842},   {k5551, 0x808080, 0x8420},   {kBgr565, 0xFF0000, 0x001F},
        {kBgr565, 0x0000FF, 0xF800}, {kBgr565, 0x080008, 0x0801}, {k332, 0xFFFFFF, 0x00FF},
        {k332, 0x204040, 0x0029},    {k332, 0x1F1F3F, 0x0000},    {kWide, 0xFF0000, 0xFF00},
        {kWide, 0x010000, 0x0100},   {kWide, 0xFFFFFF, 0xFF3F},   {kWide, 0x002020, 0x0009},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::Pack(c.rgb, c.format), c.packed)
            << std::hex << c.rgb << " into " << Name(c.format);
    }
}

TEST(PixelFormat, UnpackRepeatsEachChannelsBitsDownTo8) {
    struct Case {
        PixelFormat format;
        std::uint16_t pixel;
        std::uint32_t rgb;
    };
    // A channel's bits are repeated to fill 8, so a full channel becomes 0xFF and zero stays 0.
    // Pixel 0x8410 in 5-6-5 holds 16, 32 and 16: red is 16 << 3 | 16 >> 2 = 0x84, green is 32 << 2
    // | 32 >> 4 = 0x82. The 2-bit blue of 3-3-2 is repeated four times, so 1 becomes 0x55. Rows
    // with only unused bits set, such as 0x8000 in 5-5-5, must give black.
    const Case cases[] = {
        {k565, 0xFFFF, 0xFFFFFF},    {k565, 0xF800, 0xFF0000},    {k565, 0x07E0, 0x00FF00},
        {k565, 0x001F, 0x0000FF},    {k565, 0x0821, 0x080408},    {k565, 0x8410, 0x848284},
        {k565, 0x0000, 0x000000},    {k555, 0x7FFF, 0xFFFFFF},    {k555, 0x8000, 0x000000},
        {k555, 0x0421, 0x080808},    {k555, 0x4210, 0x848484},    {k444, 0x0FFF, 0xFFFFFF},
        {k444, 0x0123, 0x112233},    {k444, 0xF000, 0x000000},    {k5551, 0xFFFE, 0xFFFFFF},
        {k5551, 0x0001, 0x000000},   {k5551, 0x0842, 0x080808},   {kBgr565, 0x001F, 0xFF0000},
        {kBgr565, 0xF800, 0x0000FF}, {kBgr565, 0x0801, 0x080008}, {k332, 0x00FF, 0xFFFFFF},
        {k332, 0x0029, 0x244955},    {k332, 0xFF00, 0x000000},    {kWide, 0xFFC0, 0xFF0000},
        {kWide, 0x0100, 0x010000},   {kWide, 0x00C0, 0x000000},   {kWide, 0x0009, 0x002424},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::Unpack(c.pixel, c.format), c.rgb)
            << std::hex << c.pixel << " from " << Name(c.format);
    }
}

// Channels of 8 bits or fewer lose nothing on the way out and back; bits outside the masks
// do not come back.
TEST(PixelFormat, PackUndoesUnpackForEveryPixel) {
    for (const PixelFormat& f : kFormats) {
        // The 10-bit red cannot survive 8 bits: 0x00C0 unpacks to 0 and would pack back to 0.
        if (f == kWide) continue;
        const std::uint32_t used = f.redMask | f.greenMask | f.blueMask;
        // Mismatches are counted and checked once per format, so a broken conversion gives one
        // failure instead of thousands.
        int wrong = 0;
        // The counter is wider than a pixel; a 16-bit one would wrap to 0 after 0xFFFF and the
        // loop would never end.
        for (std::uint32_t p = 0; p <= 0xFFFF; ++p) {
            const auto pixel = static_cast<std::uint16_t>(p);
            wrong += platform::Pack(platform::Unpack(pixel, f), f) != (p & used);
        }
        EXPECT_EQ(wrong, 0) << Name(f);
    }
}

// Packer is built once per format and then called for each colour, and it must agree with Pack bit
// for bit, the wide red included.
TEST(PixelFormat, PackerMatchesPack) {
    for (const PixelFormat& f : kFormats) {
        const platform::Packer pack(f);
        for (std::uint32_t v = 0; v < 256; ++v) {
            // Each channel alone, then grey, then grey with a different pattern flipped in each
            // channel. In the last, v = 0 gives 0x5A3C96, so channels that were swapped or mixed
            // up show, which grey would hide.
            for (std::uint32_t rgb :
                 {v << 16, v << 8, v, v * 0x010101u, v * 0x010101u ^ 0x5A3C96u}) {
                EXPECT_EQ(pack(rgb), platform::Pack(rgb, f)) << std::hex << rgb << " " << Name(f);
            }
        }
    }
}

// Widening gives what Unpack gives, placed at the 32-bit format's masks.
TEST(PixelFormat, WidenerMatchesUnpackForEveryPixel) {
    // Here place moves the 0xRRGGBB that Unpack returns to where the format's masks want it,
    // written out independently of Widener.
    struct Target {
        const char* name;
        platform::Format32 format;
        std::uint32_t (*place)(std::uint32_t rgb);
    };
    const Target targets[] = {
        {"XRGB", platform::kXrgb8888, [](std::uint32_t rgb) { return rgb; }},
        {"XBGR",
         {0x000000FF, 0x0000FF00, 0x00FF0000},
         [](std::uint32_t rgb) { return (rgb & 0xFF) << 16 | (rgb & 0xFF00) | rgb >> 16; }},
        {"RGBX", {0xFF000000, 0x00FF0000, 0x0000FF00}, [](std::uint32_t rgb) { return rgb << 8; }},
        // 10 bits a channel: the 8 bits and their top two again, so white stays white.
        {"XRGB2101010", platform::kXrgb2101010,
         [](std::uint32_t rgb) {
             std::uint32_t out = 0;
             // Goes from blue at bit 0 through green to red at bit 20. A channel of 0x84 becomes
             // 0x84 << 2 | 0x84 >> 6 = 0x212, and 0xFF becomes 0x3FF.
             for (int c = 0; c < 3; ++c) {
                 const std::uint32_t v = rgb >> (8 * c) & 0xFF;
                 out |= (v << 2 | v >> 6) << (10 * c);
             }
             return out;
         }},
    };
    // Entry p holds pixel p, so one Row call converts every 16-bit value and wide[p] is the result
    // for p.
    std::vector<std::uint16_t> all(0x10000);
    for (std::uint32_t p = 0; p <= 0xFFFF; ++p) all[p] = static_cast<std::uint16_t>(p);
    std::vector<std::uint32_t> wide(all.size());
    for (const PixelFormat& f : kFormats) {
        for (const Target& t : targets) {
            const platform::Widener widen(f, t.format);
            widen.Row(wide.data(), all.data(), static_cast<int>(all.size()));
            int wrong = 0;
            for (std::uint32_t p = 0; p <= 0xFFFF; ++p) {
                const std::uint32_t want = t.place(platform::Unpack(all[p], f));
                // The row conversion and the single-pixel call are both held to the same value, so
                // neither can drift from the other.
                wrong += wide[p] != want || widen(all[p]) != want;
            }
            EXPECT_EQ(wrong, 0) << Name(f) << " to " << t.name;
        }
    }
}

TEST(PixelFormat, MaskProblemsAreNamed) {
    struct Case {
        std::uint32_t red, green, blue;
        int bits;
        const char* problem;  // "" for a good format
    };
    // Each bad row expects one exact message, even where several would fit: in the last row red
    // overlaps both other masks, but red and green is the pair named. 0x0660 has a gap between its
    // two pairs of bits, and 0x0FE0 shares bit 0x0800 with red.
    const Case cases[] = {
        {0xF800, 0x07E0, 0x001F, 16, ""},
        {0x7C00, 0x03E0, 0x001F, 16, ""},
        {0x0F00, 0x00F0, 0x000F, 16, ""},
        {0x001F, 0x07E0, 0xF800, 16, ""},
        {0x0004, 0x0002, 0x0001, 16, ""},
        {0xFF0000, 0x00FF00, 0x0000FF, 32, ""},
        {0xFFC00000, 0x003FF000, 0x00000FFF, 32, ""},
        {0, 0x07E0, 0x001F, 16, "red mask is zero"},
        {0xF800, 0, 0x001F, 16, "green mask is zero"},
        {0xF800, 0x07E0, 0, 16, "blue mask is zero"},
        {0xF800, 0x0660, 0x001F, 16, "green mask 0x660 is not contiguous"},
        {0xF800, 0x07E0, 0x0011, 16, "blue mask 0x11 is not contiguous"},
        {0x1F0000, 0x07E0, 0x001F, 16, "red mask 0x1F0000 exceeds 16 bits"},
        {0xF800, 0x07E0, 0x10000, 16, "blue mask 0x10000 exceeds 16 bits"},
        {0xFF0000, 0x00FF00, 0x0000FF, 16, "red mask 0xFF0000 exceeds 16 bits"},
        {0xF800, 0x0FE0, 0x001F, 16, "red and green masks overlap"},
        {0xF800, 0x07E0, 0x0020, 16, "green and blue masks overlap"},
        {0x0001, 0x07E0, 0x0001, 16, "red and blue masks overlap"},
        // A mask of all 32 bits is one run of bits.
        {0xFFFFFFFF, 0x00000001, 0x00000002, 32, "red and green masks overlap"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::MaskProblem(c.red, c.green, c.blue, c.bits), c.problem)
            << std::hex << c.red << "/" << c.green << "/" << c.blue << " in " << std::dec << c.bits
            << " bits";
        // IsRgb16 takes no width, so it is compared on the 16-bit rows alone, where it must accept
        // exactly the masks that have no problem text.
        if (c.bits == 16) {
            EXPECT_EQ(platform::IsRgb16({c.red, c.green, c.blue}), *c.problem == '\0')
                << std::hex << c.red << "/" << c.green << "/" << c.blue;
        }
    }
}

// ---- DirectDraw surfaces ---------------------------------------------------------------

class SurfacePixelFormat : public ::testing::TestWithParam<PixelFormat> {
  protected:
    // The driver is a member, so it exists before SetUp hands out its address, and TearDown
    // withdraws that address before the member is destroyed.
    void SetUp() override { platform::SetCurrent(&driver.drivers); }
    void TearDown() override { platform::SetCurrent(nullptr); }

    platform::HeadlessDriver driver{GetParam(), &harness::TestFonts()};
};

TEST_P(SurfacePixelFormat, SurfacesUseTheDisplayFormatAndPackColoursIntoIt) {
    const PixelFormat f = GetParam();
    dx7::DDSURFACEDESC2 d;
    // The flags name the fields that are filled in. No pixel format is among them, so the surface
    // has to take the display's.
    d.lFlags = dx7::DDSD_CAPS | dx7::DDSD_WIDTH | dx7::DDSD_HEIGHT;
    d.ddsCaps.lCaps = dx7::DDSCAPS_OFFSCREENPLAIN;
    d.lWidth = d.lHeight = 2;
    dx7::DirectDrawSurface7 s = dx7::DirectX7().DirectDrawCreate("").CreateSurface(d);
    dx7::DDPIXELFORMAT pf;
    s.GetPixelFormat(pf);
    EXPECT_EQ(pf.lRGBBitCount, 16);
    EXPECT_TRUE(pf.lFlags & dx7::DDPF_RGB);
    EXPECT_EQ(static_cast<std::uint32_t>(pf.lRBitMask), f.redMask);
    EXPECT_EQ(static_cast<std::uint32_t>(pf.lGBitMask), f.greenMask);
    EXPECT_EQ(static_cast<std::uint32_t>(pf.lBBitMask), f.blueMask);

    const std::uint16_t white = static_cast<std::uint16_t>(f.redMask | f.greenMask | f.blueMask);
    EXPECT_EQ(platform::Pack(blit::RgbOfColour(0xFFFFFF), f), white);
    // These colours carry red in the low byte, the reverse of 0xRRGGBB: 0x0000FF must come out as
    // the red mask and 0xFF0000 as the blue.
    EXPECT_EQ(platform::Pack(blit::RgbOfColour(0x0000FF), f), f.redMask);
    EXPECT_EQ(platform::Pack(blit::RgbOfColour(0x00FF00), f), f.greenMask);
    EXPECT_EQ(platform::Pack(blit::RgbOfColour(0xFF0000), f), f.blueMask);
    EXPECT_EQ(platform::Pack(blit::RgbOfColour(0x000000), f), 0);
}

// The name generator tells just two formats apart, so a third value here needs a name of its own;
// test names in a suite must be unique.
INSTANTIATE_TEST_SUITE_P(Formats, SurfacePixelFormat, ::testing::Values(k565, k555),
                         [](const auto& info) { return info.param == k565 ? "RGB565" : "RGB555"; });

}  // namespace
