// Windows BMP decoding: BITMAPCOREHEADER (OS/2 1.x), OS/2 2.x, BITMAPINFOHEADER and its
// V2..V5 extensions; 1/2/4/8-bit palettes, RLE4/RLE8, 16/24/32-bit direct colour with
// bit fields. Every length is checked against the file before it is used, and all size
// arithmetic is done in 64 bits.
#include "display/BmpDecoder.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>

namespace bmp {
namespace {

// Decode passes this as the base of the info header. DecodeDib passes 0, because a DIB starts
// directly with that header.
constexpr std::uint64_t kFileHeaderSize = 14;

// Compression values as the headers store them.
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;
constexpr std::uint32_t kBiBitFields = 3;
constexpr std::uint32_t kBiAlphaBitFields = 6;  // Windows CE: four masks after the header

// The kind decides which header layout is read, whether a palette entry takes 3 or 4 bytes, and
// what compression numbers from 3 upwards mean.
enum class Kind { Os2v1, Os2v2, Windows };

[[noreturn]] void Fail(const std::string& message) {
    throw DecodeError(message);
}

// TruncatedError derives from DecodeError, so a caller may catch the base for every fault here or
// tell a cut-off file apart.
[[noreturn]] void FailTruncated(const std::string& message) {
    throw TruncatedError(message);
}

// The caller must have checked that two bytes are there. The bytes are combined one by one, so
// neither the host's byte order nor the alignment of `p` matters: 0x36 0x04 gives 0x0436, which is
// 1078.
std::uint16_t U16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// Each byte is widened to 32 unsigned bits before it is shifted. As a plain int, a top byte of
// 0x80 or more would be shifted into the sign bit.
std::uint32_t U32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The kind has to be passed along because the same number means different things: 4 is RLE24 in an
// OS/2 2.x header but JPEG in a Windows one. A number without a name here is reported as unknown
// rather than unsupported.
std::string CompressionProblem(Kind kind, std::uint32_t compression) {
    const char* name = nullptr;
    if (kind == Kind::Os2v2) {
        if (compression == 3) name = "Huffman 1D";
        if (compression == 4) name = "RLE24";
    } else {
        if (compression == 4) name = "JPEG";
        if (compression == 5) name = "PNG";
        if (compression == 11) name = "CMYK";
        if (compression == 12) name = "CMYK RLE8";
        if (compression == 13) name = "CMYK RLE4";
    }
    if (name != nullptr) {
        return "unsupported compression " + std::to_string(compression) + " (" + name + ")";
    }
    return "unknown compression " + std::to_string(compression);
}

// The header fields after checking, in one form for all kinds. Fields that a short header lacks
// keep the defaults given here, so an OS/2 1.x bitmap comes out uncompressed with no colour count.
// Decoder::Run later changes its own copy.
struct Header {
    Kind kind = Kind::Windows;
    std::uint32_t size = 0;
    std::uint64_t dataOffset = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;  // positive; topDown tells the row order
    bool topDown = false;
    int bpp = 0;
    std::uint32_t compression = kBiRgb;
    std::uint32_t colorsUsed = 0;
};

// The info header at `base` of `file`; the pixel data offset is left to the caller.
Header ReadInfo(std::span<const std::uint8_t> file, std::uint64_t base) {
    // The size field must be readable before it can say how long the rest is. Once it is known,
    // the whole header is checked again below, and after that the fields are read without further
    // tests.
    if (file.size() < base + 4) FailTruncated("truncated info header");

    Header h;
    h.size = U32(&file[base]);
    // The exact Windows sizes are matched first. Sizes 40, 52 and 56 would also pass the OS/2 2.x
    // range test in the default branch and would then be taken for the wrong kind.
    switch (h.size) {
        case 12:
            h.kind = Kind::Os2v1;
            break;
        case 40:
        case 52:
        case 56:
        case 108:
        case 124:
            h.kind = Kind::Windows;
            break;
        default:
            // OS/2 2.x headers may be cut short anywhere from 16 to 64 bytes; the
            // missing fields read as zero.
            if (h.size < 16 || h.size > 64 || h.size % 4 != 0) {
                Fail("unsupported header size " + std::to_string(h.size));
            }
            h.kind = Kind::Os2v2;
            break;
    }
    if (file.size() < base + h.size) FailTruncated("truncated info header");

    const std::uint8_t* info = &file[base];
    std::uint32_t planes = 0;
    if (h.kind == Kind::Os2v1) {
        // OS/2 1.x stores unsigned 16-bit sizes, so its height cannot be negative and such a
        // bitmap is always bottom-up. The later kinds store signed 32-bit values, where a negative
        // height means top-down.
        h.width = U16(info + 4);
        h.height = U16(info + 6);
        planes = U16(info + 8);
        h.bpp = U16(info + 10);
    } else {
        h.width = static_cast<std::int32_t>(U32(info + 4));
        h.height = static_cast<std::int32_t>(U32(info + 8));
        planes = U16(info + 12);
        h.bpp = U16(info + 14);
        // A shortened OS/2 2.x header may end before these fields. At size 16 the bit count is the
        // last field present, and both the compression and the colour count stay 0.
        if (h.size >= 20) h.compression = U32(info + 16);
        if (h.size >= 36) h.colorsUsed = U32(info + 32);
    }

    // Compression first: JPEG and PNG files carry a bit count of 0.
    const bool known = h.compression == kBiRgb || h.compression == kBiRle8 ||
                       h.compression == kBiRle4 ||
                       (h.kind == Kind::Windows &&
                        (h.compression == kBiBitFields || h.compression == kBiAlphaBitFields));
    if (!known) Fail(CompressionProblem(h.kind, h.compression));
    if (planes != 1) Fail("invalid plane count " + std::to_string(planes));
    switch (h.bpp) {
        case 1:
        case 2:
        case 4:
        case 8:
        case 16:
        case 24:
        case 32:
            break;
        default:
            Fail("unsupported bit depth " + std::to_string(h.bpp));
    }
    if (h.compression == kBiRle8 && h.bpp != 8) {
        Fail("RLE8 needs 8 bits per pixel, not " + std::to_string(h.bpp));
    }
    if (h.compression == kBiRle4 && h.bpp != 4) {
        Fail("RLE4 needs 4 bits per pixel, not " + std::to_string(h.bpp));
    }
    if ((h.compression == kBiBitFields || h.compression == kBiAlphaBitFields) && h.bpp != 16 &&
        h.bpp != 32) {
        Fail("bit fields need 16 or 32 bits per pixel, not " + std::to_string(h.bpp));
    }

    // Width and height must be positive and bounded from here on: Allocate, the stride arithmetic
    // and the row loops rely on it without testing again.
    if (h.width <= 0) Fail("invalid width " + std::to_string(h.width));
    if (h.height == 0) Fail("invalid height 0");
    h.topDown = h.height < 0;
    const std::int64_t rows = h.topDown ? -h.height : h.height;  // 64 bits: INT32_MIN is fine
    // Both sides are limited as well as their product. 16384 x 1024 is exactly 2^24 pixels and
    // passes, while 16384 x 1025 is refused. Limiting the sides first also keeps the 64-bit
    // product from overflowing.
    if (h.width > kMaxDimension || rows > kMaxDimension || h.width * rows > kMaxPixels) {
        Fail("image too large: " + std::to_string(h.width) + " x " + std::to_string(rows));
    }
    h.height = rows;
    // DecodeRle places its rows bottom-up without looking at topDown, so a top-down RLE image has
    // to be turned away here.
    if (h.topDown && (h.compression == kBiRle8 || h.compression == kBiRle4)) {
        Fail("RLE image stored top-down");
    }
    return h;
}

Header ReadFileHeader(std::span<const std::uint8_t> file) {
    // The signature is tested as soon as two bytes exist, so a short file of another type is
    // called "not a BMP file" instead of truncated. A file of 0 or 1 bytes falls through to the
    // length test.
    if (file.size() >= 2 && (file[0] != 'B' || file[1] != 'M')) Fail("not a BMP file");
    if (file.size() < kFileHeaderSize) FailTruncated("truncated file header");
    Header h = ReadInfo(file, kFileHeaderSize);
    // The offset is stored unchecked. Run compares it with the end of the tables, and DecodeRows
    // or DecodeRle compares it with the file size.
    h.dataOffset = U32(&file[10]);
    return h;
}

// Decodes one bitmap whose header ReadInfo has already checked. Run works out where the tables and
// pixels lie, fills the masks or the palette, and only then decodes rows, because the row code
// reads masks_, widen16_ and palette_ without asking whether they are set.
class Decoder {
  public:
    // The info header starts at `base` of `file`. Without a file header (`packed`) the pixels
    // follow the colour tables.
    Decoder(std::span<const std::uint8_t> file, const Header& header, std::uint64_t base,
            bool packed, const DibOptions& options)
        : file_(file), h_(header), base_(base), packed_(packed), options_(options) {}

    // Run rewrites h_: it halves the height for an AND mask and sets the data offset for a packed
    // DIB. Use a Decoder for a single Run, since a second one would halve the height again.
    Image Run() {
        const bool rle = h_.compression == kBiRle8 || h_.compression == kBiRle4;
        if (options_.andMask) {
            // The mask's place is known only after whole rows of colour.
            if (rle) Fail("an AND mask needs uncompressed pixels");
            if (h_.height % 2 != 0) {
                Fail("an AND mask needs an even height, not " + std::to_string(h_.height));
            }
            // From here on the height means colour rows alone: a 32 x 32 icon is stored with
            // height 64 and becomes 32. The height is non-zero and even at this point, so at least
            // one row remains.
            h_.height /= 2;
        }
        std::uint64_t tablesEnd = base_ + h_.size;
        if (h_.bpp > 8) tablesEnd = ReadMasks(tablesEnd);
        if (packed_) {
            // As many palette entries as the header says, else as the depth can reach; above
            // 8 bits a listed palette is only a hint for old displays.
            const std::uint64_t entries = h_.colorsUsed != 0 ? h_.colorsUsed
                                          : h_.bpp <= 8      ? std::uint64_t{1} << h_.bpp
                                                             : 0;
            // With a 40-byte header at base 0, 8 bits per pixel and no colour count, the pixels
            // start at 40 + 256 * 4 = 1064. ReadPalette then finds room for exactly the entries
            // counted here.
            h_.dataOffset = tablesEnd + entries * EntryBytes();
        }
        if (h_.bpp > 8) {
            // A gap between the tables and the pixels is accepted, but pixels that start inside
            // the header or the masks are not.
            if (h_.dataOffset < tablesEnd) Fail(OverlapMessage());
        } else {
            ReadPalette(tablesEnd);
        }
        Image image = rle ? DecodeRle() : DecodeRows();
        // Decoded pixels have a zero top byte unless StoredAlpha kept the file's own, so the rest
        // are made opaque here.
        if (options_.alpha && !StoredAlpha()) {
            for (std::uint32_t& p : image.pixels) p |= 0xFF000000u;
        }
        // The mask has to come after the alpha step. Otherwise a cleared pixel would be turned
        // from 0 into opaque black.
        if (options_.andMask) ApplyMask(image);
        return image;
    }

  private:
    std::string OverlapMessage() const {
        return "pixel data offset " + std::to_string(h_.dataOffset) + " overlaps the headers";
    }

    // Returns where the colour tables end.
    std::uint64_t ReadMasks(std::uint64_t at) {
        // These are the layouts that apply when the header gives no masks: 5-5-5 for 16 bits and
        // 8-8-8 for 32. In both, red is the highest channel, matching the red, green, blue order
        // of masks_.
        std::array<std::uint32_t, 3> masks = {0x7C00, 0x03E0, 0x001F};
        if (h_.bpp == 32) masks = {0xFF0000, 0x00FF00, 0x0000FF};
        if (h_.bpp == 24) return at;
        if (h_.compression == kBiBitFields || h_.compression == kBiAlphaBitFields) {
            const std::uint8_t* p = nullptr;
            // Here the masks are part of the header, whose length ReadInfo has checked and which
            // `at` already lies beyond. With a 40-byte header they follow it instead, and `at`
            // must move past them or the palette or pixels would be looked for too early.
            if (h_.size >= 52) {
                p = &file_[base_ + 40];  // inside the V2+ header
            } else {
                const std::uint64_t bytes = h_.compression == kBiAlphaBitFields ? 16 : 12;
                if (file_.size() < at + bytes) FailTruncated("truncated bit field masks");
                p = &file_[at];
                at += bytes;
            }
            // A fourth mask, where there is one, is skipped and never read, so alpha is not taken
            // from bit-field images.
            masks = {U32(p), U32(p + 4), U32(p + 8)};
        }
        const std::string problem = platform::MaskProblem(masks[0], masks[1], masks[2], h_.bpp);
        if (!problem.empty()) Fail(problem);
        masks_ = masks;
        if (h_.bpp == 16)
            widen16_ = platform::Widener({masks[0], masks[1], masks[2]}, platform::kXrgb8888);
        return at;
    }

    std::uint64_t EntryBytes() const { return h_.kind == Kind::Os2v1 ? 3 : 4; }
    // Bit-field images are left out even at 32 bits, so with the alpha option they come out
    // opaque.
    bool StoredAlpha() const { return options_.alpha && h_.bpp == 32 && h_.compression == kBiRgb; }

    void ReadPalette(std::uint64_t at) {
        if (h_.dataOffset < at) Fail(OverlapMessage());
        const std::uint64_t entry = EntryBytes();
        // The number of whole entries that fit between the tables and the pixels. In a file with a
        // 40-byte header and pixels at 1078 this is (1078 - 54) / 4 = 256. The subtraction cannot
        // wrap, because a smaller offset has just been refused.
        const std::uint64_t room = (h_.dataOffset - at) / entry;
        const std::uint64_t most = std::uint64_t{1} << h_.bpp;
        std::uint64_t count = 0;
        if (h_.kind != Kind::Os2v1 && h_.colorsUsed != 0) {
            if (h_.colorsUsed > room) {
                Fail("palette of " + std::to_string(h_.colorsUsed) +
                     " colours does not fit before the pixel data");
            }
            // A palette longer than the bit depth can reach is allowed; the rest is unused.
            count = std::min<std::uint64_t>(h_.colorsUsed, most);
        } else {
            // No count given: as many as the bit depth allows, or as fit before the pixels
            // (some OS/2 writers store a short palette).
            count = std::min(room, most);
        }
        // At least one entry must exist: DecodeRle fills its image with entry 0.
        if (count == 0) Fail("missing palette");
        if (file_.size() < at + count * entry) FailTruncated("truncated palette");
        paletteSize_ = static_cast<int>(count);
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint8_t* p = &file_[at + i * entry];
            // Entries are stored blue, green, red. The fourth byte of a 4-byte entry is ignored,
            // which leaves the top byte of the colour zero.
            palette_[i] = (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
        }
    }

    // The palette may be shorter than the bit depth can address, so each index is tested: in a
    // 4-bit image with 10 colours, index 12 throws instead of coming out black.
    std::uint32_t Colour(unsigned index) const {
        if (index >= static_cast<unsigned>(paletteSize_)) {
            Fail("palette index " + std::to_string(index) + " outside a palette of " +
                 std::to_string(paletteSize_) + " colours");
        }
        return palette_[index];
    }

    Image Allocate(std::uint32_t fill) const {
        Image image;
        image.width = static_cast<int>(h_.width);
        image.height = static_cast<int>(h_.height);
        // The product is at most kMaxPixels because of the check in ReadInfo, so neither the
        // multiplication nor the conversion can overflow.
        image.pixels.assign(static_cast<std::size_t>(h_.width * h_.height), fill);
        return image;
    }

    // Handles uncompressed pixels of every depth. The whole length is tested once before anything
    // is allocated, and the loops then read without further checks.
    Image DecodeRows() {
        const std::uint64_t width = static_cast<std::uint64_t>(h_.width);
        const std::uint64_t rows = static_cast<std::uint64_t>(h_.height);
        const std::uint64_t bpp = static_cast<std::uint64_t>(h_.bpp);
        const std::uint64_t rowBytes = (width * bpp + 7) / 8;
        const std::uint64_t stride = Stride();
        // The last row's padding may be missing; only bytes that are read must be there. With
        // an AND mask every row is stored whole.
        const std::uint64_t need =
            options_.andMask ? (stride + MaskStride()) * rows : stride * (rows - 1) + rowBytes;
        // The offset is compared first so that the subtraction cannot wrap. Subtracting also
        // avoids adding a value from the file to `need`.
        if (h_.dataOffset > file_.size() || file_.size() - h_.dataOffset < need) {
            FailTruncated("truncated pixel data");
        }

        Image image = Allocate(0);
        const std::uint8_t* data = file_.data() + h_.dataOffset;
        const int w = image.width;
        for (std::uint64_t r = 0; r < rows; ++r) {
            const std::uint8_t* src = data + r * stride;
            // A bottom-up file's first row is the image's last. With 3 rows, file rows 0, 1, 2 go
            // to image rows 2, 1, 0.
            const std::uint64_t y = h_.topDown ? r : rows - 1 - r;
            std::uint32_t* dst = image.pixels.data() + y * width;
            switch (h_.bpp) {
                case 1:
                case 2:
                case 4: {
                    const int bits = h_.bpp;
                    const unsigned valueMask = (1u << bits) - 1;
                    for (int x = 0; x < w; ++x) {
                        const int bit = x * bits;
                        // Pixels are packed from the high bits of each byte down. With 2 bits per
                        // pixel, x = 1 starts at bit 2 and needs a shift of 8 - 2 - 2 = 4; with 4
                        // bits, x = 3 is the low half of byte 1 and needs a shift of 0.
                        const int shift = 8 - bits - (bit & 7);
                        dst[x] = Colour((src[bit >> 3] >> shift) & valueMask);
                    }
                    break;
                }
                case 8:
                    for (int x = 0; x < w; ++x) dst[x] = Colour(src[x]);
                    break;
                case 16:
                    for (int x = 0; x < w; ++x) dst[x] = widen16_(U16(src + 2 * x));
                    break;
                case 24:
                    for (int x = 0; x < w; ++x) {
                        const std::uint8_t* p = src + 3 * x;
                        dst[x] = (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
                    }
                    break;
                case 32:
                    for (int x = 0; x < w; ++x) {
                        const std::uint32_t pixel = U32(src + 4 * x);
                        dst[x] = Direct(pixel) | (StoredAlpha() ? pixel & 0xFF000000u : 0);
                    }
                    break;
            }
        }
        return image;
    }

    // The masks may place the channels anywhere in the pixel. Channel8 brings each to 8 bits, and
    // the shifts put them in the image's fixed red, green, blue order.
    std::uint32_t Direct(std::uint32_t pixel) const {
        return (platform::Channel8(pixel, masks_[0]) << 16) |
               (platform::Channel8(pixel, masks_[1]) << 8) | platform::Channel8(pixel, masks_[2]);
    }

    // Rows are padded to 4 bytes.
    std::uint64_t Stride() const {
        return (static_cast<std::uint64_t>(h_.width) * static_cast<std::uint64_t>(h_.bpp) + 31) /
               32 * 4;
    }
    std::uint64_t MaskStride() const {
        return (static_cast<std::uint64_t>(h_.width) + 31) / 32 * 4;
    }

    // The 1-bit rows after the colour rows, in the same order; a set bit clears its pixel.
    void ApplyMask(Image& image) const {
        const std::uint64_t width = static_cast<std::uint64_t>(h_.width);
        const std::uint64_t rows = static_cast<std::uint64_t>(h_.height);
        // DecodeRows has already made sure that all colour rows and all mask rows are in the file,
        // so no length is tested here. h_.height was halved before, which makes this product the
        // end of the colour rows.
        const std::uint8_t* mask = file_.data() + h_.dataOffset + Stride() * rows;
        for (std::uint64_t r = 0; r < rows; ++r, mask += MaskStride()) {
            const std::uint64_t y = h_.topDown ? r : rows - 1 - r;
            std::uint32_t* dst = image.pixels.data() + y * width;
            for (std::uint64_t x = 0; x < width; ++x) {
                // The leftmost pixel is the highest bit: x = 0 reads bit 7 of the first mask byte
                // and x = 8 reads bit 7 of the second.
                if ((mask[x >> 3] >> (7 - (x & 7))) & 1) dst[x] = 0;
            }
        }
    }

    // RLE rows run bottom-up; pixels never written (delta, early end of line or of
    // bitmap) keep palette entry 0.
    Image DecodeRle() {
        // An offset equal to the file size passes this test and gives an empty span. The first
        // take then reports the truncation.
        if (h_.dataOffset > file_.size()) FailTruncated("truncated RLE data");
        const std::span<const std::uint8_t> data = file_.subspan(h_.dataOffset);
        const bool rle4 = h_.compression == kBiRle4;
        const std::int64_t width = h_.width;
        const std::int64_t rows = h_.height;

        Image image = Allocate(palette_[0]);
        std::size_t at = 0;
        // Every read of RLE data goes through here, which keeps `at` within the data. That is why
        // the subtraction cannot wrap.
        auto take = [&](std::size_t n) {
            if (data.size() - at < n) FailTruncated("truncated RLE data");
            const std::uint8_t* p = data.data() + at;
            at += n;
            return p;
        };
        std::int64_t x = 0;
        std::int64_t y = 0;  // rows from the bottom
        // Checks that `n` pixels fit in the current row before any are written, and returns where
        // they go. A run never wraps into the next row. Because y counts from the bottom, the row
        // is turned round here.
        auto startRun = [&](std::int64_t n) {
            if (y >= rows) Fail("RLE data past the last row");
            if (x + n > width) Fail("RLE run past the end of row");
            return image.pixels.data() + (rows - 1 - y) * width + x;
        };

        for (;;) {
            const std::uint8_t* op = take(2);
            const unsigned count = op[0];
            const unsigned value = op[1];
            if (count > 0) {
                std::uint32_t* dst = startRun(count);
                if (rle4) {
                    // The two halves of the byte alternate: count 5 with value 0x12 writes colours
                    // 1, 2, 1, 2, 1. The second half is looked up only when it is used, so a
                    // single-pixel run is not refused for an index it never draws.
                    const std::uint32_t colours[2] = {Colour(value >> 4),
                                                      count > 1 ? Colour(value & 15) : 0};
                    for (unsigned i = 0; i < count; ++i) dst[i] = colours[i & 1];
                } else {
                    std::fill_n(dst, count, Colour(value));
                }
                x += count;
            } else if (value == 0) {  // end of line
                // y may reach `rows` after the last row's end-of-line code. After that, the
                // end-of-bitmap code is the one operation still accepted.
                if (y >= rows) Fail("RLE data past the last row");
                x = 0;
                ++y;
            } else if (value == 1) {  // end of bitmap
                break;
            } else if (value == 2) {  // delta
                const std::uint8_t* d = take(2);
                // x may land just past the last column, since a run starting there would fail on
                // its own. y must stay on an existing row.
                if (x + d[0] > width || y + d[1] >= rows) Fail("RLE delta moves outside the image");
                x += d[0];
                y += d[1];
            } else {  // absolute run of `value` pixels, padded to 16 bits
                // An RLE4 run of 5 pixels holds 3 bytes of data, and take is asked for 4 so that
                // the next operation starts on a 16-bit boundary. Without the rounding, the
                // padding byte would be read as an operation.
                const std::size_t bytes = rle4 ? (value + 1) / 2 : value;
                std::uint32_t* dst = startRun(value);
                const std::uint8_t* src = take((bytes + 1) & ~std::size_t{1});
                for (unsigned i = 0; i < value; ++i) {
                    const unsigned index =
                        rle4 ? (i & 1 ? src[i / 2] & 15 : src[i / 2] >> 4) : src[i];
                    dst[i] = Colour(index);
                }
                x += value;
            }
        }
        return image;
    }

    // The span does not own the file's bytes, so the caller's buffer must stay alive until Run has
    // returned.
    std::span<const std::uint8_t> file_;
    Header h_;
    std::uint64_t base_;
    bool packed_;
    DibOptions options_;
    std::array<std::uint32_t, 256> palette_{};
    int paletteSize_ = 0;
    std::array<std::uint32_t, 3> masks_{};
    platform::Widener widen16_;
};

}  // namespace

Image Decode(std::span<const std::uint8_t> file) {
    return Decoder(file, ReadFileHeader(file), kFileHeaderSize, false, {}).Run();
}

Image DecodeDib(std::span<const std::uint8_t> dib, const DibOptions& options) {
    return Decoder(dib, ReadInfo(dib, 0), 0, true, options).Run();
}

std::vector<std::uint16_t> Convert(const Image& image, int width, int height,
                                   platform::PixelFormat format) {
    // The image may have been built by hand, so its size is checked against its pixel count. The
    // sampling below indexes the pixels directly and relies on this.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() !=
            static_cast<std::uint64_t>(image.width) * static_cast<std::uint64_t>(image.height)) {
        Fail("empty or malformed image");
    }
    if (width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension ||
        std::int64_t{width} * height > kMaxPixels) {
        Fail("invalid target size " + std::to_string(width) + " x " + std::to_string(height));
    }
    const std::string problem =
        platform::MaskProblem(format.redMask, format.greenMask, format.blueMask, 16);
    if (!problem.empty()) Fail(problem);
    const platform::Packer pack(format);

    // Nearest neighbour through pixel centres: source = floor((dst + 0.5) * src / dst).
    std::vector<int> column(static_cast<std::size_t>(width));
    // The source columns are the same in every row, so they are computed once. Scaling 4 columns
    // to 2 picks (1 * 4) / 4 = 1 and (3 * 4) / 4 = 3. The largest numerator factor is 2 * width -
    // 1, so the result stays below image.width.
    for (int x = 0; x < width; ++x) {
        column[x] =
            static_cast<int>((2 * std::int64_t{x} + 1) * image.width / (2 * std::int64_t{width}));
    }
    std::vector<std::uint16_t> out(static_cast<std::size_t>(width) * height);
    std::uint16_t* dst = out.data();
    for (int y = 0; y < height; ++y) {
        const std::int64_t sy =
            (2 * std::int64_t{y} + 1) * image.height / (2 * std::int64_t{height});
        const std::uint32_t* row = image.pixels.data() + sy * image.width;
        for (int x = 0; x < width; ++x) {
            *dst++ = pack(row[column[x]]);
        }
    }
    return out;
}

}  // namespace bmp
