// The desktop icons, resources/tarnavel-N.png as the package installs them, read back with
// a small PNG reader of this test's own and compared pixel for pixel with the window icon's
// images: the 16 and 32 pixel ones as they are, the larger ones as the 32 x 32 image scaled
// up with nearest-pixel sampling.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "resources/Icon.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A type of its own, so the test can turn a rejected file into a failure that names the path and
// the reason.
struct PngError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Bit-by-bit CRC-32 in its reflected form, low bit first, with the register inverted at the start
// and the end. It is constexpr so that the check below runs at compile time.
constexpr std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint8_t byte : bytes) {
        crc ^= byte;
        // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is mixed in exactly when a 1 is shifted out.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Reducing at each step keeps both sums below 65521, so neither addition overflows and each fits
// its 16-bit half. The single byte 'W' (87) gives a = 88 and b = 88, so 0x00580058.
constexpr std::uint32_t Adler32(std::span<const std::uint8_t> bytes) {
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : bytes) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

// The reader's own checksums against the published check values.
constexpr std::uint8_t kCheckInput[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
// A wrong checksum stops the build, so a mismatch at run time points at the PNG and not at the
// reader.
static_assert(Crc32(kCheckInput) == 0xCBF43926u);
constexpr std::uint8_t kWikipedia[] = {'W', 'i', 'k', 'i', 'p', 'e', 'd', 'i', 'a'};
static_assert(Adler32(kWikipedia) == 0x11E60398u);

// Big-endian reads that refuse to go past the end.
class Cursor {
  public:
    explicit Cursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    // Hands out the next n bytes as a view into the caller's buffer, which must outlive it.
    // Comparing n with what is left, rather than adding it to at_, keeps a huge n from wrapping.
    // On a throw the position has not moved; the text passed in names the field in the message.
    std::span<const std::uint8_t> Take(std::size_t n, const char* what) {
        if (bytes_.size() - at_ < n) throw PngError(std::string("truncated ") + what);
        const auto part = bytes_.subspan(at_, n);
        at_ += n;
        return part;
    }
    std::uint32_t Be32(const char* what) {
        const auto b = Take(4, what);
        // Bytes are widened before the shift, as a promoted int would push a high bit into its
        // sign. 00 00 01 2C reads as 300.
        return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 |
               b[3];
    }
    std::uint8_t U8(const char* what) { return Take(1, what)[0]; }
    bool AtEnd() const { return at_ == bytes_.size(); }

  private:
    std::span<const std::uint8_t> bytes_;
    // Stays at or below bytes_.size(), which the subtraction in Take relies on.
    std::size_t at_ = 0;
};

// Inflates a zlib stream of stored deflate blocks, the only kind the icon generator writes.
Bytes InflateStored(std::span<const std::uint8_t> zlib) {
    Cursor in(zlib);
    const std::uint8_t cmf = in.U8("zlib header");
    const std::uint8_t flg = in.U8("zlib header");
    // The low four bits must name deflate (8), the two bytes read as one big-endian number must be
    // a multiple of 31, and bit 0x20 would announce a preset dictionary. 78 01 passes: 120 * 256 +
    // 1 = 30721 = 31 * 991.
    if ((cmf & 0x0F) != 8 || (cmf * 256 + flg) % 31 != 0 || (flg & 0x20) != 0) {
        throw PngError("bad zlib header");
    }
    Bytes out;
    for (bool last = false; !last;) {
        // Stored blocks end on a byte boundary, so every block header starts a byte.
        const std::uint8_t header = in.U8("deflate block header");
        // Bit 0 marks the last block; the next two bits give the block type, 0 being stored.
        last = header & 1;
        if (((header >> 1) & 3) != 0) throw PngError("compressed deflate block");
        const auto lengths = in.Take(4, "stored block length");
        // Little-endian, unlike the rest of a PNG. A block holds at most 65535 bytes, so larger
        // images need several, joined in out.
        const unsigned len = lengths[0] | lengths[1] << 8;
        const unsigned nlen = lengths[2] | lengths[3] << 8;
        // The second length is the complement of the first: 0x0005 goes with 0xFFFA, and their XOR
        // is 0xFFFF.
        if ((len ^ nlen) != 0xFFFF) throw PngError("stored block length check");
        const auto data = in.Take(len, "stored block");
        out.insert(out.end(), data.begin(), data.end());
    }
    // The checksum covers the inflated bytes, so it can be compared only after the last block.
    if (in.Be32("Adler-32") != Adler32(out)) throw PngError("Adler-32 mismatch");
    if (!in.AtEnd()) throw PngError("bytes after the zlib stream");
    return out;
}

struct Picture {
    int width = 0;
    int height = 0;
    // Each pixel is 0xAARRGGBB; (x, y) is at y * width + x.
    std::vector<std::uint32_t> argb;  // top-down
};

// 8-bit RGBA, not interlaced, filter type 0 on every row: what the generator writes.
Picture ReadPng(std::span<const std::uint8_t> file) {
    constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Cursor in(file);
    const auto signature = in.Take(sizeof kSignature, "signature");
    if (!std::equal(signature.begin(), signature.end(), std::begin(kSignature))) {
        throw PngError("no PNG signature");
    }
    Picture p;
    Bytes idat;
    bool sawHeader = false, sawEnd = false;
    while (!sawEnd) {
        const std::uint32_t length = in.Be32("chunk length");
        // The length counts the data alone, while the CRC covers type and data, so the two are
        // taken together. Widening to size_t before adding 4 keeps a length near 2^32 from
        // wrapping where size_t is 64 bits.
        const auto typeAndData = in.Take(std::size_t{4} + length, "chunk");
        if (in.Be32("chunk CRC") != Crc32(typeAndData)) throw PngError("chunk CRC mismatch");
        const std::string_view type(reinterpret_cast<const char*>(typeAndData.data()), 4);
        const auto data = typeAndData.subspan(4);
        if (!sawHeader && type != "IHDR") throw PngError("IHDR is not the first chunk");
        if (type == "IHDR") {
            if (sawHeader || data.size() != 13) throw PngError("bad IHDR");
            Cursor h(data);
            // A value of 0x80000000 or more turns negative here and fails the range check.
            p.width = static_cast<int>(h.Be32("width"));
            p.height = static_cast<int>(h.Be32("height"));
            // An icon; the cap keeps a broken file from asking for a huge buffer.
            if (p.width < 1 || p.width > 256 || p.height < 1 || p.height > 256) {
                throw PngError("size out of range");
            }
            const auto rest = h.Take(5, "IHDR");
            // Bit depth 8 and colour type 6, which is RGB with alpha.
            if (rest[0] != 8 || rest[1] != 6) throw PngError("not 8-bit RGBA");
            // Compression, filter and interlace methods, in that order.
            if (rest[2] != 0 || rest[3] != 0 || rest[4] != 0) throw PngError("unknown method");
            sawHeader = true;
        } else if (type == "IDAT") {
            // One zlib stream may be split over several IDAT chunks at arbitrary bytes, so they
            // are joined before inflating.
            idat.insert(idat.end(), data.begin(), data.end());
        } else if (type == "IEND") {
            sawEnd = true;
        } else if ((type[0] & 0x20) == 0) {
            // Bit 0x20 of the first letter is its lower case, which marks a chunk a reader may
            // skip, such as tEXt. An upper-case one, even PLTE, is refused here.
            throw PngError("unknown critical chunk " + std::string(type));
        }
    }
    if (!in.AtEnd()) throw PngError("bytes after IEND");

    const Bytes raw = InflateStored(idat);
    // One filter byte, then four bytes a pixel: 65 for a 16 pixel row, 1040 for the whole image.
    const std::size_t stride = 1 + 4 * static_cast<std::size_t>(p.width);
    // An exact match is what keeps the row reads below inside raw.
    if (raw.size() != stride * static_cast<std::size_t>(p.height)) {
        throw PngError("image data is " + std::to_string(raw.size()) + " bytes");
    }
    for (int y = 0; y < p.height; ++y) {
        const std::uint8_t* row = raw.data() + stride * static_cast<std::size_t>(y);
        if (row[0] != 0) throw PngError("row " + std::to_string(y) + " is filtered");
        for (int x = 0; x < p.width; ++x) {
            const std::uint8_t* px = row + 1 + 4 * x;
            // The file holds red, green, blue, alpha: 11 22 33 FF becomes 0xFF112233.
            p.argb.push_back(std::uint32_t{px[3]} << 24 | std::uint32_t{px[0]} << 16 |
                             std::uint32_t{px[1]} << 8 | px[2]);
        }
    }
    return p;
}

std::string Hex(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

struct IconSize {
    int side;    // of the PNG
    int source;  // side of the .ico image it shows
};

// GoogleTest finds this by argument type and uses it to show the parameter in place of a dump of
// its bytes.
void PrintTo(const IconSize& size, std::ostream* os) {
    *os << size.side << " from " << size.source;
}

class DesktopIcon : public testing::TestWithParam<IconSize> {};

TEST_P(DesktopIcon, IsTheWindowIconImageAtItsSize) {
    const int side = GetParam().side;
    const int source = GetParam().source;
    const std::string path = RESOURCES_DIR "/tarnavel-" + std::to_string(side) + ".png";
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file) << "cannot open " << path;
    const Bytes bytes((std::istreambuf_iterator<char>(file)), {});

    Picture png;
    try {
        png = ReadPng(bytes);
    } catch (const PngError& e) {
        // FAIL returns from the test, so an unfinished picture is not compared.
        FAIL() << path << ": " << e.what();
    }
    ASSERT_EQ(png.width, side);
    ASSERT_EQ(png.height, side);

    const auto images = resources::DecodeIco(resources::IconFile());
    const platform::IconImage* ico = nullptr;
    for (const auto& image : images) {
        // Points into images, which has to stay alive through the comparison.
        if (image.width == source && image.height == source) ico = &image;
    }
    ASSERT_NE(ico, nullptr) << "the .ico has no " << source << " x " << source << " image";

    // Pixel centres: PNG pixel x shows .ico pixel floor((x + 0.5) * source / side).
    auto from = [&](int v) { return (2 * v + 1) * source / (2 * side); };
    int mismatches = 0;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const std::uint32_t want =
                ico->argb[static_cast<std::size_t>(from(y)) * source + from(x)];
            const std::uint32_t raw = png.argb[static_cast<std::size_t>(y) * side + x];
            // A clear pixel may keep any colour under alpha 0.
            const std::uint32_t got = (raw >> 24) == 0 ? 0 : raw;
            // The count goes up at each mismatch, but only the first five are printed, so a wholly
            // wrong image does not flood the log.
            if (got != want && ++mismatches <= 5) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << "): .ico " << Hex(want) << ", PNG "
                              << Hex(raw);
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// 16 and 32 compare one to one; 48, 64 and 128 exercise the scaling. The names come out as 16px,
// 32px and so on.
INSTANTIATE_TEST_SUITE_P(Icon, DesktopIcon,
                         testing::Values(IconSize{16, 16}, IconSize{32, 32}, IconSize{48, 32},
                                         IconSize{64, 32}, IconSize{128, 32}),
                         [](const auto& info) { return std::to_string(info.param.side) + "px"; });

}  // namespace
