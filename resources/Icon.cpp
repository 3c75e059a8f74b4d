/*
 * Turns the bytes of a .ico file into a list of pictures with alpha. DecodeIco checks the
 * directory, cuts out the byte range each entry names and passes it to DecodeDib, which holds the
 * image header to the icon's limits before the BMP decoder takes memory for pixels. Header fields
 * are read through Reader, and every check that refuses the input ends in Fail, so malformed input
 * surfaces as IconError.
 */
#include "resources/Icon.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <utility>

#include "display/BmpDecoder.h"

namespace resources {
namespace {

// The classic format stores at most 256 x 256 per image. Together with the cap on the image
// count this bounds what a file can make us allocate: entries may share their bytes, so
// the file's own size bounds nothing.
constexpr int kMaxSide = 256;
// With 256 x 256 pixels of four bytes, one image takes at most 256 KiB, so 64 of them stay within
// 16 MiB.
constexpr std::size_t kMaxImages = 64;
constexpr std::size_t kDirectoryBytes = 6;
constexpr std::size_t kEntryBytes = 16;
constexpr std::size_t kInfoHeaderBytes = 40;

constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

[[noreturn]] void Fail(const std::string& what) {
    throw IconError("icon: " + what);
}

// Little-endian reads that refuse to go past the end of `bytes`.
class Reader {
  public:
    Reader(std::span<const std::uint8_t> bytes, const char* what) : bytes_(bytes), what_(what) {}

    std::uint16_t U16(std::size_t at) const {
        Need(at, 2);
        return static_cast<std::uint16_t>(bytes_[at] | bytes_[at + 1] << 8);
    }
    std::uint32_t U32(std::size_t at) const {
        Need(at, 4);
        return static_cast<std::uint32_t>(bytes_[at]) |
               static_cast<std::uint32_t>(bytes_[at + 1]) << 8 |
               static_cast<std::uint32_t>(bytes_[at + 2]) << 16 |
               static_cast<std::uint32_t>(bytes_[at + 3]) << 24;
    }
    std::int32_t I32(std::size_t at) const { return static_cast<std::int32_t>(U32(at)); }

  private:
    // Tested in two steps because `at + count` could wrap; the subtraction cannot once `at` is
    // known to lie within the span.
    void Need(std::size_t at, std::size_t count) const {
        if (at > bytes_.size() || bytes_.size() - at < count)
            Fail(std::string("truncated ") + what_);
    }

    std::span<const std::uint8_t> bytes_;
    const char* what_;
};

// One DIB entry: BITMAPINFOHEADER (height counts colour and mask rows), palette, colour
// rows, AND mask rows. The icon's own limits are checked here, the pixels by the BMP decoder.
platform::IconImage DecodeDib(std::span<const std::uint8_t> dib) {
    // Tested before the header is read: the signature's first four bytes would pass as a header
    // size and the next four would be reported as a bad width.
    if (dib.size() >= kPngSignature.size() &&
        std::equal(kPngSignature.begin(), kPngSignature.end(), dib.begin())) {
        Fail("PNG-compressed images are not supported");
    }
    if (dib.size() < kInfoHeaderBytes) Fail("truncated image header");
    const Reader in(dib, "image header");
    const std::uint32_t headerBytes = in.U32(0);
    // The 12-byte OS/2 header is refused too, since the offsets below hold only for the 40-byte
    // layout and its extensions.
    if (headerBytes < kInfoHeaderBytes) Fail("unknown image header size");
    const std::int32_t width = in.I32(4);
    const std::int32_t doubledHeight = in.I32(8);
    const std::uint16_t bitsPerPixel = in.U16(14);
    const std::uint32_t compression = in.U32(16);
    const std::uint32_t coloursUsed = in.U32(32);

    if (width < 1 || width > kMaxSide) Fail("image width out of range");
    // A 32 x 32 icon stores 64 here. Negative heights, which mark top-down rows, fall out as well;
    // an odd height is left for the decoder to refuse.
    if (doubledHeight < 2 || doubledHeight > 2 * kMaxSide) Fail("image height out of range");
    if (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 24 &&
        bitsPerPixel != 32) {
        Fail("unsupported bits per pixel: " + std::to_string(bitsPerPixel));
    }
    if (compression != 0) Fail("compressed images are not supported");
    // At 4 bits this allows 16 colours. At 24 and 32 bits the palette is not needed for the
    // pixels, yet its length is still capped.
    const std::uint32_t maxColours = bitsPerPixel <= 8 ? 1u << bitsPerPixel : 256u;
    if (coloursUsed > maxColours) Fail("palette too large");

    bmp::Image decoded;
    try {
        decoded = bmp::DecodeDib(dib, {.andMask = true, .alpha = true});
    } catch (const bmp::TruncatedError&) {
        Fail("truncated image data");
    } catch (const bmp::DecodeError& e) {
        Fail(e.what());
    }
    return {decoded.width, decoded.height, std::move(decoded.pixels)};
}

}  // namespace

std::vector<platform::IconImage> DecodeIco(std::span<const std::uint8_t> file) {
    const Reader in(file, "icon directory");
    const std::uint16_t reserved = in.U16(0);
    const std::uint16_t type = in.U16(2);
    const std::uint16_t count = in.U16(4);
    if (reserved != 0 || type != 1) Fail("not an icon file");
    if (count == 0) Fail("icon holds no images");
    if (count > kMaxImages) Fail("too many images");
    // Three images put the end at 6 + 16 * 3 = 54. The cap on `count` keeps the product small.
    const std::size_t directoryEnd = kDirectoryBytes + kEntryBytes * count;
    if (directoryEnd > file.size()) Fail("truncated icon directory");

    std::vector<platform::IconImage> images;
    images.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = kDirectoryBytes + kEntryBytes * i;
        const std::uint64_t bytes = in.U32(entry + 8);
        const std::uint64_t offset = in.U32(entry + 12);
        // The offset is checked first so that the subtraction cannot wrap. Data may not start
        // inside the directory, but entries may overlap one another.
        if (offset < directoryEnd || offset > file.size() || bytes > file.size() - offset) {
            Fail("image " + std::to_string(i) + " lies outside the file");
        }
        images.push_back(DecodeDib(
            file.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(bytes))));
    }
    // Being stable, the sort leaves images of equal area in file order, such as one size at
    // several depths. Areas reach 65536 at most, which fits an int.
    std::stable_sort(images.begin(), images.end(), [](const auto& a, const auto& b) {
        return a.width * a.height > b.width * b.height;
    });
    return images;
}

}  // namespace resources
