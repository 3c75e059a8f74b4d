// The window icon and its reader, and the generated animation strip.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "resources/Icon.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Does no bounds check: at + 1 must lie inside b, so the tests assert the sizes before they read.
std::uint32_t Le16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8);
}
// Low half first: 28 00 00 00 reads as 40. Le16 returns an unsigned value, so the shift by 16
// cannot reach a sign bit.
std::uint32_t Le32(std::span<const std::uint8_t> b, std::size_t at) {
    return Le16(b, at) | Le16(b, at + 2) << 16;
}
// Overwrites two bytes in place and drops the bits above 16. Nothing moves, so the malformed cases
// can spoil one field and leave the rest of the file as it was.
void Set16(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Set32(Bytes& b, std::size_t at, std::uint32_t v) {
    Set16(b, at, v & 0xFFFF);
    Set16(b, at + 2, v >> 16);
}
// Appends by growing first and then filling the new bytes; Put32 does the same with four.
void Put16(Bytes& b, std::uint32_t v) {
    b.resize(b.size() + 2);
    Set16(b, b.size() - 2, v);
}
void Put32(Bytes& b, std::uint32_t v) {
    b.resize(b.size() + 4);
    Set32(b, b.size() - 4, v);
}

// ---------------------------------------------------------------------------------------
// A tiny .ico writer, so each case states its pixels top-down and the file is laid out as
// the classic format lays it out (bottom-up rows padded to 4 bytes, then the AND mask).

struct Dib {
    int width = 0;
    int height = 0;
    // Up to 8, pixels are palette indices packed into bytes; above that, whole bytes of colour, so
    // there it must be a multiple of 8.
    int bitsPerPixel = 4;
    // Its size is also written to the header as the number of colours, 0 for the cases without a
    // palette.
    std::vector<std::uint32_t> palette;  // 0xRRGGBB, written as BGRx
    // Must hold width * height values, since EncodeDib indexes it without a check.
    std::vector<std::uint32_t> pixels;   // top-down: palette index, 0xRRGGBB or 0xAARRGGBB
    std::vector<bool> clear;             // top-down AND mask; empty = all opaque
};

// Lays the parts out in file order: 40-byte header, palette, colour rows, mask rows. The two
// strides are worked out first because the header states the total size of the rows.
Bytes EncodeDib(const Dib& d) {
    Bytes b;
    // Rounds the row's bits up to whole 32-bit words. Three pixels at 4 bits are 12 bits, so (12 +
    // 31) / 32 * 4 = 4 bytes; at 24 bits they are 72, so 12 bytes.
    const int xorStride = (d.width * d.bitsPerPixel + 31) / 32 * 4;
    const int andStride = (d.width + 31) / 32 * 4;
    Put32(b, 40);
    Put32(b, static_cast<std::uint32_t>(d.width));
    // In an icon the height counts the colour rows and the mask rows together, hence twice the
    // picture's.
    Put32(b, static_cast<std::uint32_t>(d.height * 2));
    Put16(b, 1);
    Put16(b, static_cast<std::uint32_t>(d.bitsPerPixel));
    Put32(b, 0);
    Put32(b, static_cast<std::uint32_t>((xorStride + andStride) * d.height));
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, static_cast<std::uint32_t>(d.palette.size()));
    Put32(b, 0);
    // Little-endian order puts blue first: 0x112233 is written 33 22 11 00.
    for (std::uint32_t rgb : d.palette) Put32(b, rgb & 0xFFFFFF);
    // Counting y down writes the bottom row first, while d.pixels is still indexed from the top.
    for (int y = d.height - 1; y >= 0; --y) {
        // Starts zeroed, so the padding is zero and indices can be ORed into a byte they share.
        Bytes row(static_cast<std::size_t>(xorStride), 0);
        for (int x = 0; x < d.width; ++x) {
            const std::uint32_t v = d.pixels[static_cast<std::size_t>(y * d.width + x)];
            if (d.bitsPerPixel <= 8) {
                const int bit = x * d.bitsPerPixel;
                // The leftmost pixel takes the high bits. At 4 bits, x = 0 shifts by 4 and x = 1
                // by 0; at 1 bit, x = 2 shifts by 5. An index must fit its depth, or it would
                // spill into its neighbour.
                row[static_cast<std::size_t>(bit / 8)] |=
                    static_cast<std::uint8_t>(v << (8 - d.bitsPerPixel - bit % 8));
            } else {
                const int bytes = d.bitsPerPixel / 8;
                // Low byte first, so blue, green, red and, at 32 bits, alpha.
                for (int k = 0; k < bytes; ++k) {
                    row[static_cast<std::size_t>(x * bytes + k)] =
                        static_cast<std::uint8_t>(v >> (8 * k));
                }
            }
        }
        b.insert(b.end(), row.begin(), row.end());
    }
    // The mask has one bit a pixel whatever the colour depth, in the same bottom-up order. With
    // d.clear empty the rows are still written, as zeros, because the header's size counts them.
    for (int y = d.height - 1; y >= 0; --y) {
        Bytes row(static_cast<std::size_t>(andStride), 0);
        for (int x = 0; x < d.width && !d.clear.empty(); ++x) {
            if (d.clear[static_cast<std::size_t>(y * d.width + x)]) {
                // The leftmost pixel is the top bit: x = 0 sets 0x80, x = 2 sets 0x20.
                row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        }
        b.insert(b.end(), row.begin(), row.end());
    }
    return b;
}

// Writes the 6-byte header (reserved, type 1 for icon, count), one 16-byte entry per image, then
// the images in the order given, unsorted.
Bytes EncodeIco(const std::vector<Dib>& dibs) {
    Bytes b;
    Put16(b, 0);
    Put16(b, 1);
    Put16(b, static_cast<std::uint32_t>(dibs.size()));
    std::vector<Bytes> images;
    // Encoded before the directory is written, because each entry states its image's size and
    // offset.
    for (const Dib& d : dibs) images.push_back(EncodeDib(d));
    // The first image follows the directory: 6 + 16 = 22 for a single image, which is the kImage
    // used further down.
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * dibs.size());
    for (std::size_t i = 0; i < dibs.size(); ++i) {
        b.push_back(static_cast<std::uint8_t>(dibs[i].width));
        b.push_back(static_cast<std::uint8_t>(dibs[i].height));
        b.push_back(0);
        b.push_back(0);
        Put16(b, 1);
        Put16(b, static_cast<std::uint32_t>(dibs[i].bitsPerPixel));
        Put32(b, static_cast<std::uint32_t>(images[i].size()));
        Put32(b, offset);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    // Must keep the order of the entries, or the offsets added up above would point at the wrong
    // images.
    for (const Bytes& image : images) b.insert(b.end(), image.begin(), image.end());
    return b;
}

std::string Hex(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

// ---------------------------------------------------------------------------------------
// The built-in icon.

TEST(BuiltInIcon, DecodesToA32And16PixelImage) {
    const auto images = resources::DecodeIco(resources::IconFile());
    // Fatal, since the loop indexes sides by image number and sides has two elements.
    ASSERT_EQ(images.size(), 2u);
    const int sides[] = {32, 16};
    for (std::size_t i = 0; i < images.size(); ++i) {
        SCOPED_TRACE("image " + std::to_string(i));
        EXPECT_EQ(images[i].width, sides[i]);
        EXPECT_EQ(images[i].height, sides[i]);
        ASSERT_EQ(images[i].argb.size(), static_cast<std::size_t>(sides[i] * sides[i]));
        int opaque = 0;
        for (std::uint32_t p : images[i].argb) {
            const std::uint32_t alpha = p >> 24;
            // Four-bit pixels carry no alpha of their own; it comes from the mask, which is either
            // clear or opaque.
            EXPECT_TRUE(alpha == 0 || alpha == 0xFF) << "alpha " << alpha;
            opaque += alpha == 0xFF;
        }
        EXPECT_GT(opaque, 0) << "the image is blank";
    }
}

// Reads the raw file, because the decoded images no longer tell the depth or compression they were
// stored with.
TEST(BuiltInIcon, EveryImageIsA16ColourDib) {
    const std::span<const std::uint8_t> file = resources::IconFile();
    ASSERT_GE(file.size(), 6u);
    const std::uint32_t count = Le16(file, 4);
    ASSERT_EQ(count, 2u);
    // Makes sure the directory is whole before the loop reads its entries.
    ASSERT_GE(file.size(), 6 + 16 * count);
    for (std::uint32_t i = 0; i < count; ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        const std::size_t entry = 6 + 16 * i;
        // Within an entry, byte 2 is the colour count, bytes 6 and 7 the depth, and 12 to 15 the
        // offset of the image.
        EXPECT_LE(file[entry + 2], 16) << "colour count in the directory";
        EXPECT_EQ(Le16(file, entry + 6), 4u) << "bits per pixel in the directory";
        const std::size_t at = Le32(file, entry + 12);
        // The whole 40-byte header has to be in the file before its fields are read.
        ASSERT_LE(at + 40, file.size());
        EXPECT_EQ(Le32(file, at), 40u) << "header size";
        EXPECT_EQ(Le16(file, at + 14), 4u) << "bits per pixel";
        EXPECT_EQ(Le32(file, at + 16), 0u) << "compression";
        // An upper bound and not an equality, as 0 here is the format's way of saying the full 16.
        EXPECT_LE(Le32(file, at + 32), 16u) << "palette colours";
    }
}

// ---------------------------------------------------------------------------------------
// Decoding: each pixel depth, rows turned top-down, the AND mask, padding of odd widths.

struct DecodeCase {
    const char* name;
    Dib dib;
    std::vector<std::uint32_t> expected;  // 0xAARRGGBB, top-down
};

void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.name;
}

class DecodeIcoDepth : public testing::TestWithParam<DecodeCase> {};

// Writes the case's picture as an .ico and decodes it again. A masked pixel must come back as
// 0x00000000 and an unmasked black one as 0xFF000000, so ignoring the mask shows even on black. In
// the 32-bit case the stored alpha must survive, while a masked pixel is cleared in spite of its
// alpha of FF.
TEST_P(DecodeIcoDepth, GivesTopDownArgbWithMaskedPixelsClear) {
    const DecodeCase& c = GetParam();
    const auto images = resources::DecodeIco(EncodeIco({c.dib}));
    ASSERT_EQ(images.size(), 1u);
    ASSERT_EQ(images[0].width, c.dib.width);
    ASSERT_EQ(images[0].height, c.dib.height);
    // Stops here on a wrong size, so the loop below cannot index past the decoded pixels.
    ASSERT_EQ(images[0].argb.size(), c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
        EXPECT_EQ(images[0].argb[i], c.expected[i])
            << "pixel (" << i % c.dib.width << ", " << i / c.dib.width << "): expected "
            << Hex(c.expected[i]) << ", got " << Hex(images[0].argb[i]);
    }
}

// Three wide so every row needs padding; two high and different rows, so a picture left
// bottom-up shows.
const DecodeCase kDepthCases[] = {
    {"OneBit",
     {3, 2, 1, {0x000000, 0xFFA010}, {1, 0, 1, 0, 0, 1}, {false, false, false, true, false, false}},
     {0xFFFFA010, 0xFF000000, 0xFFFFA010, 0x00000000, 0xFF000000, 0xFFFFA010}},
    {"FourBit",
     {3,
      2,
      4,
      {0x000000, 0x112233, 0x445566, 0x778899, 0xAABBCC},
      {4, 3, 2, 1, 0, 4},
      {false, true, false, false, false, false}},
     {0xFFAABBCC, 0x00000000, 0xFF445566, 0xFF112233, 0xFF000000, 0xFFAABBCC}},
    {"EightBit",
     {3, 2, 8, {0x102030, 0x405060, 0x708090}, {2, 1, 0, 0, 2, 1}, {}},
     {0xFF708090, 0xFF405060, 0xFF102030, 0xFF102030, 0xFF708090, 0xFF405060}},
    {"TwentyFourBit",
     {3,
      2,
      24,
      {},
      {0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0x654321, 0xABCDEF},
      {false, false, false, false, false, true}},
     {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF123456, 0xFF654321, 0x00000000}},
    {"ThirtyTwoBitKeepsAlpha",
     {3,
      2,
      32,
      {},
      {0x80FF0000, 0xFF00FF00, 0x000000FF, 0x40123456, 0xFF654321, 0xFFABCDEF},
      {false, false, false, false, true, false}},
     {0x80FF0000, 0xFF00FF00, 0x000000FF, 0x40123456, 0x00000000, 0xFFABCDEF}},
};

// The case's name becomes part of the test's name, so it has to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Icon, DecodeIcoDepth, testing::ValuesIn(kDepthCases),
                         [](const auto& info) { return std::string(info.param.name); });

// White throughout: index 1 of a black and white palette, with no mask. For tests where the size
// or the file layout matters and not the picture. With just two colours, most 4-bit indices lie
// outside the palette, which the last malformed case uses.
Dib Solid(int side) {
    return {side,
            side,
            4,
            {0x000000, 0xFFFFFF},
            std::vector<std::uint32_t>(static_cast<std::size_t>(side * side), 1),
            {}};
}

// The middle image of the file is the largest, so neither file order nor its reverse would pass.
TEST(DecodeIco, ReturnsLargestImageFirst) {
    const auto images = resources::DecodeIco(EncodeIco({Solid(2), Solid(4), Solid(3)}));
    ASSERT_EQ(images.size(), 3u);
    EXPECT_EQ(images[0].width, 4);
    EXPECT_EQ(images[1].width, 3);
    EXPECT_EQ(images[2].width, 2);
}

// ---------------------------------------------------------------------------------------
// Malformed files: each case spoils one field of a good one-image file.

constexpr std::size_t kEntry = 6;   // the one directory entry
// 6 bytes of header plus one 16-byte entry.
constexpr std::size_t kImage = 22;  // its DIB header

struct MalformedCase {
    const char* name;
    // Edits the good file in place, and may shorten it.
    std::function<void(Bytes&)> spoil;
    const char* says;  // part of the message: the fault is reported, and by the right check
};

void PrintTo(const MalformedCase& c, std::ostream* os) {
    *os << c.name;
}

class DecodeIcoMalformed : public testing::TestWithParam<MalformedCase> {};

TEST_P(DecodeIcoMalformed, ThrowsIconError) {
    Bytes file = EncodeIco({Solid(4)});
    // Shows that the file decodes before it is spoiled, so the error below comes from the change.
    ASSERT_NO_THROW(resources::DecodeIco(file));
    GetParam().spoil(file);
    try {
        resources::DecodeIco(file);
        // Reached when nothing was thrown. An exception of another type is not caught here and
        // fails the test as well.
        ADD_FAILURE() << "expected IconError";
    } catch (const resources::IconError& e) {
        // Checking the message tells which check fired; without it a case could pass because some
        // other check refused the file first.
        EXPECT_NE(std::string(e.what()).find(GetParam().says), std::string::npos)
            << "expected a message with \"" << GetParam().says << "\", got \"" << e.what() << "\"";
    }
}

// The good file is 102 bytes: 22 of directory, 40 of header, 8 of palette, 16 of pixels and 16 of
// mask, so its entry gives a size of 80. In OffsetWrapsAround, 0xFFFFFFF0 + 80 is 64 in 32 bits,
// which would look like a place inside the file if the sum were allowed to wrap.
const MalformedCase kMalformedCases[] = {
    {"Empty", [](Bytes& f) { f.clear(); }, "truncated icon directory"},
    {"TruncatedDirectory", [](Bytes& f) { f.resize(4); }, "truncated icon directory"},
    {"TruncatedEntry", [](Bytes& f) { f.resize(kEntry + 10); }, "truncated icon directory"},
    {"ZeroImages", [](Bytes& f) { Set16(f, 4, 0); }, "no images"},
    {"TooManyImages", [](Bytes& f) { Set16(f, 4, 60000); }, "too many images"},
    {"CursorNotIcon", [](Bytes& f) { Set16(f, 2, 2); }, "not an icon"},
    {"OffsetPastEnd",
     [](Bytes& f) { Set32(f, kEntry + 12, static_cast<std::uint32_t>(f.size() + 1)); },
     "outside the file"},
    {"OffsetWrapsAround", [](Bytes& f) { Set32(f, kEntry + 12, 0xFFFFFFF0u); }, "outside the file"},
    {"OffsetInsideDirectory", [](Bytes& f) { Set32(f, kEntry + 12, 0); }, "outside the file"},
    {"SizePastEnd",
     [](Bytes& f) { Set32(f, kEntry + 8, static_cast<std::uint32_t>(f.size() - kImage + 1)); },
     "outside the file"},
    {"ImageTooShortForHeader", [](Bytes& f) { Set32(f, kEntry + 8, 39); },
     "truncated image header"},
    {"PixelsCutShort",
     [](Bytes& f) {
         f.pop_back();
         // The entry has to shrink with the file, from 80 to 79. Left at 80, it would reach past
         // the end and be refused as outside the file, before the pixel data was looked at.
         Set32(f, kEntry + 8, static_cast<std::uint32_t>(f.size() - kImage));
     },
     "truncated image data"},
    {"PngImage",
     [](Bytes& f) {
         const std::uint8_t png[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
         // Covers the start of the DIB header, its size field included, so this passes only if the
         // PNG signature is recognised before the header size is judged.
         std::copy(std::begin(png), std::end(png), f.begin() + kImage);
     },
     "PNG"},
    {"HeaderSizeTooSmall", [](Bytes& f) { Set32(f, kImage, 12); }, "header size"},
    {"ZeroWidth", [](Bytes& f) { Set32(f, kImage + 4, 0); }, "width"},
    {"NegativeWidth", [](Bytes& f) { Set32(f, kImage + 4, 0xFFFFFFFCu); }, "width"},
    {"WiderThan256", [](Bytes& f) { Set32(f, kImage + 4, 257); }, "width"},
    {"OddDoubledHeight", [](Bytes& f) { Set32(f, kImage + 8, 7); }, "height"},
    {"ZeroHeight", [](Bytes& f) { Set32(f, kImage + 8, 0); }, "height"},
    {"TwoPlanes", [](Bytes& f) { Set16(f, kImage + 12, 2); }, "plane"},
    {"SixteenBitsPerPixel", [](Bytes& f) { Set16(f, kImage + 14, 16); }, "bits per pixel"},
    {"RunLengthCompressed", [](Bytes& f) { Set32(f, kImage + 16, 2); }, "compressed"},
    {"PaletteLargerThanDepthAllows", [](Bytes& f) { Set32(f, kImage + 32, 17); },
     "palette too large"},
    {"IndexOutsidePalette",
     [](Bytes& f) {
         // The palette has two colours; the first pixel asks for colour 15.
         f[kImage + 40 + 2 * 4] = 0xF0;
     },
     "palette index"},
};

INSTANTIATE_TEST_SUITE_P(Icon, DecodeIcoMalformed, testing::ValuesIn(kMalformedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// The generated strip, read straight from its headers.

constexpr int kStripWidth = 300;
constexpr int kStripHeight = 600;
// Frames are stacked from the top down: frame f starts at row 30 * f, and 600 / 30 gives the 20
// frames.
constexpr int kFrameHeight = 30;
constexpr int kFrames = 20;

class GeneratedTexture : public testing::Test {
  protected:
    // A fatal failure in SetUp keeps the test body from running, so the tests can read header
    // fields without checking again.
    void SetUp() override {
        std::ifstream in(TEXTURE_BMP, std::ios::binary);
        ASSERT_TRUE(in) << "cannot open " << TEXTURE_BMP;
        file_.assign(std::istreambuf_iterator<char>(in), {});
        // 14 bytes of file header and 40 of info header.
        ASSERT_GE(file_.size(), 54u);
    }

    // Red, green and blue of (x, y), y counted from the top of the picture.
    const std::uint8_t* Pixel(int x, int y) const {
        // Rows are stored bottom-up: y = 0 is stored row 599, y = 599 is stored row 0.
        const std::size_t row = static_cast<std::size_t>(kStripHeight - 1 - y);
        // Bytes 10 to 13 give the start of the pixel data. The three bytes lie blue first, which
        // makes no difference to the callers, as they take a sum or a maximum over them. There is
        // no bounds check, so callers first assert that the pixel data is complete.
        return file_.data() + Le32(file_, 10) + row * kRowBytes + static_cast<std::size_t>(x) * 3;
    }

    // Averages the difference over the 300 * 30 * 3 = 27000 channel values of a frame: 0 for
    // identical frames, 255 for black against white.
    double MeanAbsDiff(int frameA, int frameB) const {
        std::uint64_t sum = 0;
        for (int y = 0; y < kFrameHeight; ++y) {
            for (int x = 0; x < kStripWidth; ++x) {
                const std::uint8_t* a = Pixel(x, frameA * kFrameHeight + y);
                const std::uint8_t* b = Pixel(x, frameB * kFrameHeight + y);
                for (int k = 0; k < 3; ++k)
                    sum += static_cast<std::uint64_t>(std::abs(a[k] - b[k]));
            }
        }
        return static_cast<double>(sum) / (kStripWidth * kFrameHeight * 3);
    }

    // Rows are padded to 4 bytes; 900 is already a multiple, so there is no padding at this width.
    static constexpr std::size_t kRowBytes = (kStripWidth * 3 + 3) / 4 * 4;
    Bytes file_;
};

TEST_F(GeneratedTexture, Is300By600TwentyFourBitUncompressed) {
    EXPECT_EQ(file_[0], 'B');
    EXPECT_EQ(file_[1], 'M');
    EXPECT_EQ(Le32(file_, 2), file_.size()) << "file size field";
    EXPECT_EQ(Le32(file_, 14), 40u) << "info header size";
    EXPECT_EQ(static_cast<std::int32_t>(Le32(file_, 18)), kStripWidth);
    // The field is signed, and a negative height would mean rows stored from the top. Pixel
    // depends on it being positive.
    EXPECT_EQ(static_cast<std::int32_t>(Le32(file_, 22)), kStripHeight) << "bottom-up height";
    EXPECT_EQ(Le16(file_, 26), 1u) << "planes";
    EXPECT_EQ(Le16(file_, 28), 24u) << "bits per pixel";
    EXPECT_EQ(Le32(file_, 30), 0u) << "compression";
    EXPECT_GE(Le32(file_, 10), 54u) << "pixel data offset";
    // At least, not exactly, so bytes after the last row are allowed.
    EXPECT_GE(file_.size(), Le32(file_, 10) + kRowBytes * kStripHeight) << "pixel data";
}

// Over a loop the step from one frame to the next grows and shrinks smoothly, so the step
// across the seam, 19 to 0, should be no larger than the steps beside it; a loop that stops
// short or runs past its start shows up as a jump there.
TEST_F(GeneratedTexture, LoopsSeamlessly) {
    ASSERT_GE(file_.size(), Le32(file_, 10) + kRowBytes * kStripHeight);
    for (int f = 0; f + 1 < kFrames; ++f) {
        // Without this, a strip of identical frames would pass the seam check with 0 on both
        // sides.
        EXPECT_GT(MeanAbsDiff(f, f + 1), 1.0)
            << "frames " << f << " and " << f + 1 << " barely differ";
    }
    // The steps on either side of the seam: frame 18 to 19 and frame 0 to 1.
    const double before = MeanAbsDiff(kFrames - 2, kFrames - 1);
    const double after = MeanAbsDiff(0, 1);
    const double seam = MeanAbsDiff(kFrames - 1, 0);
    // Measured against the larger neighbour with no extra tolerance; an equal step still passes.
    EXPECT_LE(seam, std::max(before, after))
        << "frame 19 to frame 0 differs by " << seam << ", the steps beside it by " << before
        << " and " << after;
}

// It only ever shows inside letters on black, so a dark strip would all but vanish.
TEST_F(GeneratedTexture, IsBright) {
    ASSERT_GE(file_.size(), Le32(file_, 10) + kRowBytes * kStripHeight);
    std::uint64_t sum = 0;
    for (int y = 0; y < kStripHeight; ++y) {
        for (int x = 0; x < kStripWidth; ++x) {
            const std::uint8_t* p = Pixel(x, y);
            // Takes the strongest channel and not the average, so a saturated colour counts as
            // bright: pure red gives 255, where the average would give 85.
            sum += std::max({p[0], p[1], p[2]});
        }
    }
    // On a scale of 0 to 255, averaged over the 180000 pixels of the strip.
    EXPECT_GE(static_cast<double>(sum) / (kStripWidth * kStripHeight), 160.0)
        << "mean brightest channel";
}

}  // namespace
