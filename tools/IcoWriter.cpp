#include "IcoWriter.h"

#include <cstddef>

namespace icon {

namespace {

// What the directory says of one image, and its DIB.
struct Image {
    int side;
    int bits;     // per pixel
    int colours;  // in its palette; 0 for none
    Bytes dib;
};

int AndStride(int size) {
    return (size + 31) / 32 * 4;
}

// The DIB's header as an .ico holds it: the height doubled for the AND mask.
void PutHeader(Bytes& out, int size, int bits, int colours, int imageBytes) {
    Put32(out, 40);
    Put32(out, static_cast<std::uint32_t>(size));
    Put32(out, static_cast<std::uint32_t>(size * 2));
    Put16(out, 1);  // planes
    Put16(out, static_cast<std::uint32_t>(bits));
    Put32(out, 0);  // BI_RGB
    Put32(out, static_cast<std::uint32_t>(imageBytes));
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, static_cast<std::uint32_t>(colours));
    Put32(out, 0);
}

// The AND mask rows, bottom-up: set where the picture is clear.
void PutAndMask(Bytes& out, const Picture& p, int size) {
    for (int y = size - 1; y >= 0; --y) {
        Bytes row(static_cast<std::size_t>(AndStride(size)), 0);
        for (int x = 0; x < size; ++x) {
            if (p[static_cast<std::size_t>(y) * size + x] == kClear) {
                row[static_cast<std::size_t>(x / 8)] |= 0x80 >> (x % 8);
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
}

// One 4-bit DIB: header, palette, colour rows bottom-up, then the AND mask rows bottom-up.
Bytes Dib(const Picture& p, int size) {
    const int xorStride = (size * 4 + 31) / 32 * 4;
    Bytes out;
    PutHeader(out, size, 4, kPaletteSize, (xorStride + AndStride(size)) * size);
    for (std::uint32_t rgb : kPalette) {
        Put8(out, rgb);        // blue
        Put8(out, rgb >> 8);   // green
        Put8(out, rgb >> 16);  // red
        Put8(out, 0);
    }
    for (int y = size - 1; y >= 0; --y) {
        Bytes row(static_cast<std::size_t>(xorStride), 0);
        for (int x = 0; x < size; ++x) {
            const std::uint8_t c = p[static_cast<std::size_t>(y) * size + x];
            row[static_cast<std::size_t>(x / 2)] |= (x % 2 == 0) ? (c << 4) : c;
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    PutAndMask(out, p, size);
    return out;
}

// One 32-bit DIB: BGRA rows bottom-up, the alpha the shape's edge, then an AND mask for
// programs that ignore the alpha.
Bytes ArgbDib(const Picture& p, int size) {
    Bytes out;
    PutHeader(out, size, 32, 0, (size * 4 + AndStride(size)) * size);
    for (int y = size - 1; y >= 0; --y) {
        for (int x = 0; x < size; ++x) {
            const std::uint8_t c = p[static_cast<std::size_t>(y) * size + x];
            Put32(out, c == kClear ? 0 : 0xFF000000u | kPalette[c]);
        }
    }
    PutAndMask(out, p, size);
    return out;
}

// The directory, then the images.
Bytes Ico(const std::vector<Image>& images) {
    Bytes out;
    Put16(out, 0);  // reserved
    Put16(out, 1);  // icon
    Put16(out, static_cast<std::uint32_t>(images.size()));
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
    for (const Image& image : images) {
        // 0 stands for 256.
        Put8(out, static_cast<std::uint32_t>(image.side % 256));
        Put8(out, static_cast<std::uint32_t>(image.side % 256));
        Put8(out, static_cast<std::uint32_t>(image.colours));
        Put8(out, 0);
        Put16(out, 1);  // planes
        Put16(out, static_cast<std::uint32_t>(image.bits));
        Put32(out, static_cast<std::uint32_t>(image.dib.size()));
        Put32(out, offset);
        offset += static_cast<std::uint32_t>(image.dib.size());
    }
    for (const Image& image : images) out.insert(out.end(), image.dib.begin(), image.dib.end());
    return out;
}

}  // namespace

Bytes ClassicIco(std::span<const Layout* const> layouts) {
    std::vector<Image> images;
    for (const Layout* l : layouts)
        images.push_back({l->size, 4, kPaletteSize, Dib(Draw(*l), l->size)});
    return Ico(images);
}

Bytes ArgbIco(std::span<const Sized> sizes) {
    std::vector<Image> images;
    for (const Sized& s : sizes) images.push_back({s.side, 32, 0, ArgbDib(Draw(s), s.side)});
    return Ico(images);
}

}  // namespace icon
