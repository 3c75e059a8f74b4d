#include "resources/Icon.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>

namespace resources {
namespace {

// The classic format stores at most 256 x 256 per image. Together with the cap on the image
// count this bounds what a file can make us allocate: entries may share their bytes, so
// the file's own size bounds nothing.
constexpr int kMaxSide = 256;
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
    void Need(std::size_t at, std::size_t count) const {
        if (at > bytes_.size() || bytes_.size() - at < count)
            Fail(std::string("truncated ") + what_);
    }

    std::span<const std::uint8_t> bytes_;
    const char* what_;
};

std::uint32_t Opaque(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
    return 0xFF000000u | red << 16 | green << 8 | blue;
}

// One DIB entry: BITMAPINFOHEADER (height counts colour and mask rows), palette, colour
// rows bottom-up, AND mask rows bottom-up.
platform::IconImage DecodeDib(std::span<const std::uint8_t> dib) {
    if (dib.size() >= kPngSignature.size() &&
        std::equal(kPngSignature.begin(), kPngSignature.end(), dib.begin())) {
        Fail("PNG-compressed images are not supported");
    }
    if (dib.size() < kInfoHeaderBytes) Fail("truncated image header");
    const Reader in(dib, "image header");
    const std::uint32_t headerBytes = in.U32(0);
    if (headerBytes < kInfoHeaderBytes) Fail("unknown image header size");
    const std::int32_t width = in.I32(4);
    const std::int32_t doubledHeight = in.I32(8);
    const std::uint16_t planes = in.U16(12);
    const std::uint16_t bitsPerPixel = in.U16(14);
    const std::uint32_t compression = in.U32(16);
    const std::uint32_t coloursUsed = in.U32(32);

    if (width < 1 || width > kMaxSide) Fail("image width out of range");
    if (doubledHeight < 2 || doubledHeight > 2 * kMaxSide || doubledHeight % 2 != 0) {
        Fail("image height out of range");
    }
    const int height = doubledHeight / 2;
    if (planes != 1) Fail("image must have one plane");
    if (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 24 &&
        bitsPerPixel != 32) {
        Fail("unsupported bits per pixel: " + std::to_string(bitsPerPixel));
    }
    if (compression != 0) Fail("compressed images are not supported");

    // Up to 8 bits the palette is the colour table; above, a listed palette is only a hint
    // for old displays and is skipped.
    const std::uint32_t maxColours = bitsPerPixel <= 8 ? 1u << bitsPerPixel : 256u;
    if (coloursUsed > maxColours) Fail("palette too large");
    const std::uint32_t paletteColours =
        bitsPerPixel <= 8 ? (coloursUsed != 0 ? coloursUsed : maxColours) : coloursUsed;

    const std::uint64_t xorStride =
        (static_cast<std::uint64_t>(width) * bitsPerPixel + 31) / 32 * 4;
    const std::uint64_t andStride = (static_cast<std::uint64_t>(width) + 31) / 32 * 4;
    const std::uint64_t paletteAt = headerBytes;
    const std::uint64_t xorAt = paletteAt + std::uint64_t{paletteColours} * 4;
    const std::uint64_t andAt = xorAt + xorStride * static_cast<std::uint64_t>(height);
    const std::uint64_t end = andAt + andStride * static_cast<std::uint64_t>(height);
    if (end > dib.size()) Fail("truncated image data");

    std::vector<std::uint32_t> palette(paletteColours);
    for (std::uint32_t i = 0; i < paletteColours && bitsPerPixel <= 8; ++i) {
        const std::size_t at = static_cast<std::size_t>(paletteAt) + 4 * i;
        palette[i] = Opaque(dib[at + 2], dib[at + 1], dib[at]);
    }

    platform::IconImage image;
    image.width = width;
    image.height = height;
    image.argb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const std::size_t stored = static_cast<std::size_t>(height - 1 - y);
        const std::uint8_t* colours = dib.data() + static_cast<std::size_t>(xorAt) +
                                      stored * static_cast<std::size_t>(xorStride);
        const std::uint8_t* mask = dib.data() + static_cast<std::size_t>(andAt) +
                                   stored * static_cast<std::size_t>(andStride);
        std::uint32_t* out = image.argb.data() + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            std::uint32_t pixel = 0;
            if (bitsPerPixel <= 8) {
                const int bit = x * bitsPerPixel;
                const int shift = 8 - bitsPerPixel - bit % 8;
                const std::uint32_t index =
                    (colours[bit / 8] >> shift) & ((1u << bitsPerPixel) - 1);
                if (index >= paletteColours) Fail("palette index out of range");
                pixel = palette[index];
            } else if (bitsPerPixel == 24) {
                const std::uint8_t* p = colours + 3 * x;
                pixel = Opaque(p[2], p[1], p[0]);
            } else {
                const std::uint8_t* p = colours + 4 * x;
                pixel =
                    static_cast<std::uint32_t>(p[3]) << 24 | (Opaque(p[2], p[1], p[0]) & 0xFFFFFF);
            }
            const bool transparent = (mask[x / 8] >> (7 - x % 8)) & 1;
            out[x] = transparent ? 0 : pixel;
        }
    }
    return image;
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
    const std::size_t directoryEnd = kDirectoryBytes + kEntryBytes * count;
    if (directoryEnd > file.size()) Fail("truncated icon directory");

    std::vector<platform::IconImage> images;
    images.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = kDirectoryBytes + kEntryBytes * i;
        const std::uint64_t bytes = in.U32(entry + 8);
        const std::uint64_t offset = in.U32(entry + 12);
        if (offset < directoryEnd || offset > file.size() || bytes > file.size() - offset) {
            Fail("image " + std::to_string(i) + " lies outside the file");
        }
        images.push_back(DecodeDib(
            file.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(bytes))));
    }
    std::stable_sort(images.begin(), images.end(), [](const auto& a, const auto& b) {
        return a.width * a.height > b.width * b.height;
    });
    return images;
}

}  // namespace resources
