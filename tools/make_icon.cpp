// Writes the window icon, resources/tarnavel.ico: a strip of film whose frames show a band
// of colour, the picture the program puts inside its banner letters. Two classic images,
// 32 x 32 and 16 x 16, 16 colours each, with an AND mask for the transparent corners.
// Optionally also PNGs for the desktop's icon theme: the same two pictures, and the 32 x 32
// one scaled up (nearest pixel) to the larger sizes software centres ask for. Written with
// stored (uncompressed) deflate blocks so no compression library is needed.
//
// With --windows, the program file's icon instead: the same pictures at 16, 24, 32, 48 and
// 256 px in 32-bit colour with alpha, for Explorer's large views and high-DPI title bars.
//
// Usage: make_icon OUTPUT.ico [OUTPUT-16.png OUTPUT-32.png OUTPUT-48.png OUTPUT-64.png
//                              OUTPUT-128.png]
//        make_icon --windows OUTPUT.ico

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string_view>
#include <vector>

namespace {

// Palette indices. Transparent pixels carry kClear in the colour bits and a set AND bit.
enum : std::uint8_t {
    kClear = 0,
    kFilm,
    kEdge,
    kHole,
    kRed,
    kOrange,
    kYellow,
    kGreen,
    kCyan,
    kBlue,
    kViolet,
    kMagenta,
    kColours
};
constexpr int kPaletteSize = 16;

// 0xRRGGBB; the unused tail stays black.
constexpr std::array<std::uint32_t, kPaletteSize> kPalette = {
    0x000000, 0x1C1C24, 0x5A5A68, 0xF0F0F0, 0xFF2A2A, 0xFF8C00, 0xFFE020, 0x30D040,
    0x10D0F0, 0x3050FF, 0x9040FF, 0xFF40C0, 0x000000, 0x000000, 0x000000, 0x000000,
};

constexpr std::array<std::uint8_t, 8> kBand = {kRed,  kOrange, kYellow, kGreen,
                                               kCyan, kBlue,   kViolet, kMagenta};

// Where the parts of the strip sit, in rows and columns of one image size.
struct Layout {
    int size;
    int top, bottom;          // first and last row of the film
    int holeTop, holeBottom;  // first row of each row of sprocket holes
    int holeHeight;
    int holePitch, holeWidth, holeOffset;
    int windowTop, windowBottom;  // rows of the picture area
    int divider;                  // column of the line between two frames
    int bandWidth;
};

constexpr Layout kLarge{32, 4, 27, 6, 24, 2, 4, 2, 1, 10, 21, 15, 3};
constexpr Layout kSmall{16, 2, 13, 3, 12, 1, 3, 1, 1, 5, 10, 7, 2};

using Picture = std::vector<std::uint8_t>;  // palette index per pixel, rows top-down

Picture Draw(const Layout& l) {
    Picture p(static_cast<std::size_t>(l.size) * l.size, kClear);
    for (int y = l.top; y <= l.bottom; ++y) {
        for (int x = 0; x < l.size; ++x) {
            std::uint8_t c = kFilm;
            const bool edgeRow = y == l.top || y == l.bottom;
            const bool holeRow = (y >= l.holeTop && y < l.holeTop + l.holeHeight) ||
                                 (y >= l.holeBottom && y < l.holeBottom + l.holeHeight);
            const bool holeColumn = (x - l.holeOffset + l.holePitch) % l.holePitch < l.holeWidth;
            if (edgeRow) {
                c = kEdge;
            } else if (holeRow && holeColumn) {
                c = kHole;
            } else if (y >= l.windowTop && y <= l.windowBottom && x != l.divider && x > 0 &&
                       x < l.size - 1) {
                // Diagonal bands running down to the right.
                const int d = (x + (l.windowBottom - y)) / l.bandWidth;
                c = kBand[static_cast<std::size_t>(d) % kBand.size()];
            }
            p[static_cast<std::size_t>(y) * l.size + x] = c;
        }
    }
    return p;
}

// Nearest neighbour through pixel centres, as the program scales its strip:
// source = floor((dst + 0.5) * from / to).
Picture Scale(const Picture& p, int from, int to) {
    Picture out(static_cast<std::size_t>(to) * to);
    for (int y = 0; y < to; ++y) {
        const int sy = (2 * y + 1) * from / (2 * to);
        for (int x = 0; x < to; ++x) {
            const int sx = (2 * x + 1) * from / (2 * to);
            out[static_cast<std::size_t>(y) * to + x] = p[static_cast<std::size_t>(sy) * from + sx];
        }
    }
    return out;
}

// The theme's PNGs in the order of the command line: each drawn at its source layout's
// size and scaled to its own.
struct PngIcon {
    const Layout* source;
    int side;
};
constexpr std::array<PngIcon, 5> kPngIcons = {
    {{&kSmall, 16}, {&kLarge, 32}, {&kLarge, 48}, {&kLarge, 64}, {&kLarge, 128}}};

// The program file's icon images, from the same pictures as the theme's.
constexpr std::array<PngIcon, 5> kWindowsIcons = {
    {{&kSmall, 16}, {&kSmall, 24}, {&kLarge, 32}, {&kLarge, 48}, {&kLarge, 256}}};

void Put8(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
}
void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put8(out, v);
    Put8(out, v >> 8);
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// The AND mask rows, bottom-up: set where the picture is clear.
void PutAndMask(std::vector<std::uint8_t>& out, const Picture& p, int size) {
    const int andStride = (size + 31) / 32 * 4;
    for (int y = size - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(static_cast<std::size_t>(andStride), 0);
        for (int x = 0; x < size; ++x) {
            if (p[static_cast<std::size_t>(y) * size + x] == kClear) {
                row[static_cast<std::size_t>(x / 8)] |= 0x80 >> (x % 8);
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
}

// One 4-bit DIB as an .ico holds it: header with doubled height, palette, colour rows
// bottom-up, then the AND mask rows bottom-up.
std::vector<std::uint8_t> Dib(const Picture& p, int size) {
    const int xorStride = (size * 4 + 31) / 32 * 4;
    const int andStride = (size + 31) / 32 * 4;
    std::vector<std::uint8_t> out;
    Put32(out, 40);
    Put32(out, static_cast<std::uint32_t>(size));
    Put32(out, static_cast<std::uint32_t>(size * 2));
    Put16(out, 1);  // planes
    Put16(out, 4);  // bits per pixel
    Put32(out, 0);  // BI_RGB
    Put32(out, static_cast<std::uint32_t>((xorStride + andStride) * size));
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, kPaletteSize);
    Put32(out, 0);
    for (std::uint32_t rgb : kPalette) {
        Put8(out, rgb);        // blue
        Put8(out, rgb >> 8);   // green
        Put8(out, rgb >> 16);  // red
        Put8(out, 0);
    }
    for (int y = size - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(static_cast<std::size_t>(xorStride), 0);
        for (int x = 0; x < size; ++x) {
            const std::uint8_t c = p[static_cast<std::size_t>(y) * size + x];
            row[static_cast<std::size_t>(x / 2)] |= (x % 2 == 0) ? (c << 4) : c;
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    PutAndMask(out, p, size);
    return out;
}

std::vector<std::uint8_t> BuildIco(const std::array<const Layout*, 2>& layouts) {
    static_assert(kColours <= kPaletteSize);
    std::vector<std::vector<std::uint8_t>> images;
    for (const Layout* l : layouts) images.push_back(Dib(Draw(*l), l->size));

    std::vector<std::uint8_t> out;
    Put16(out, 0);  // reserved
    Put16(out, 1);  // icon
    Put16(out, static_cast<std::uint32_t>(images.size()));
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        Put8(out, static_cast<std::uint32_t>(layouts[i]->size));
        Put8(out, static_cast<std::uint32_t>(layouts[i]->size));
        Put8(out, kPaletteSize);
        Put8(out, 0);
        Put16(out, 1);  // planes
        Put16(out, 4);  // bits per pixel
        Put32(out, static_cast<std::uint32_t>(images[i].size()));
        Put32(out, offset);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    for (const auto& image : images) out.insert(out.end(), image.begin(), image.end());
    return out;
}

// One 32-bit DIB as an .ico holds it: BGRA rows bottom-up, the alpha the shape's edge, then
// an AND mask for programs that ignore the alpha.
std::vector<std::uint8_t> ArgbDib(const Picture& p, int size) {
    const int andStride = (size + 31) / 32 * 4;
    std::vector<std::uint8_t> out;
    Put32(out, 40);
    Put32(out, static_cast<std::uint32_t>(size));
    Put32(out, static_cast<std::uint32_t>(size * 2));
    Put16(out, 1);   // planes
    Put16(out, 32);  // bits per pixel
    Put32(out, 0);   // BI_RGB
    Put32(out, static_cast<std::uint32_t>((size * 4 + andStride) * size));
    for (int i = 0; i < 4; ++i) Put32(out, 0);
    for (int y = size - 1; y >= 0; --y) {
        for (int x = 0; x < size; ++x) {
            const std::uint8_t c = p[static_cast<std::size_t>(y) * size + x];
            Put32(out, c == kClear ? 0 : 0xFF000000u | kPalette[c]);
        }
    }
    PutAndMask(out, p, size);
    return out;
}

std::vector<std::uint8_t> BuildWindowsIco() {
    std::vector<std::uint8_t> out;
    Put16(out, 0);  // reserved
    Put16(out, 1);  // icon
    Put16(out, static_cast<std::uint32_t>(kWindowsIcons.size()));
    std::vector<std::vector<std::uint8_t>> images;
    for (const PngIcon& icon : kWindowsIcons)
        images.push_back(
            ArgbDib(Scale(Draw(*icon.source), icon.source->size, icon.side), icon.side));
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        // 0 stands for 256.
        Put8(out, static_cast<std::uint32_t>(kWindowsIcons[i].side % 256));
        Put8(out, static_cast<std::uint32_t>(kWindowsIcons[i].side % 256));
        Put8(out, 0);  // no palette
        Put8(out, 0);
        Put16(out, 1);
        Put16(out, 32);
        Put32(out, static_cast<std::uint32_t>(images[i].size()));
        Put32(out, offset);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    for (const auto& image : images) out.insert(out.end(), image.begin(), image.end());
    return out;
}

// PNG stores its numbers big-endian.
void PutBe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) Put8(out, v >> shift);
}

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::uint32_t Adler32(const std::vector<std::uint8_t>& data) {
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

void PutChunk(std::vector<std::uint8_t>& out, const char (&type)[5],
              const std::vector<std::uint8_t>& data) {
    PutBe32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutBe32(out, Crc32(out.data() + typeAt, out.size() - typeAt));
}

// A zlib stream of stored deflate blocks: bigger than a compressed one, but a few kilobytes
// for these sizes.
std::vector<std::uint8_t> StoredZlib(const std::vector<std::uint8_t>& raw) {
    constexpr std::size_t kMaxBlock = 0xFFFF;
    std::vector<std::uint8_t> out = {0x78, 0x01};  // deflate, 32K window, no dictionary
    std::size_t at = 0;
    do {
        const std::size_t n = std::min(kMaxBlock, raw.size() - at);
        Put8(out, at + n == raw.size() ? 1 : 0);  // BFINAL, BTYPE 00 (stored)
        Put16(out, static_cast<std::uint32_t>(n));
        Put16(out, static_cast<std::uint32_t>(~n & 0xFFFF));
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                   raw.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    } while (at < raw.size());
    PutBe32(out, Adler32(raw));
    return out;
}

// 8-bit RGBA; the pixels the .ico masks out are fully transparent black.
std::vector<std::uint8_t> BuildPng(const Picture& p, int size) {
    std::vector<std::uint8_t> raw;
    for (int y = 0; y < size; ++y) {
        Put8(raw, 0);  // filter: none
        for (int x = 0; x < size; ++x) {
            const std::uint8_t c = p[static_cast<std::size_t>(y) * size + x];
            const std::uint32_t rgb = c == kClear ? 0 : kPalette[c];
            Put8(raw, rgb >> 16);
            Put8(raw, rgb >> 8);
            Put8(raw, rgb);
            Put8(raw, c == kClear ? 0 : 0xFF);
        }
    }
    std::vector<std::uint8_t> header;
    PutBe32(header, static_cast<std::uint32_t>(size));
    PutBe32(header, static_cast<std::uint32_t>(size));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // depth, RGBA, deflate, filter 0, no interlace

    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    PutChunk(out, "IHDR", header);
    PutChunk(out, "IDAT", StoredZlib(raw));
    PutChunk(out, "IEND", {});
    return out;
}

bool WriteFile(const char* path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (file) {
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        file.close();
    }
    if (!file) std::fprintf(stderr, "make_icon: cannot write %s\n", path);
    return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
    constexpr int kPngArgs = static_cast<int>(kPngIcons.size());
    if (argc == 3 && std::string_view(argv[1]) == "--windows")
        return WriteFile(argv[2], BuildWindowsIco()) ? 0 : 1;
    if (argc != 2 && argc != 2 + kPngArgs) {
        std::fprintf(stderr,
                     "usage: %s OUTPUT.ico [OUTPUT-16.png OUTPUT-32.png OUTPUT-48.png "
                     "OUTPUT-64.png OUTPUT-128.png]\n"
                     "       %s --windows OUTPUT.ico\n",
                     argc > 0 ? argv[0] : "make_icon", argc > 0 ? argv[0] : "make_icon");
        return 2;
    }
    if (!WriteFile(argv[1], BuildIco({&kLarge, &kSmall}))) return 1;
    if (argc == 2 + kPngArgs) {
        for (int i = 0; i < kPngArgs; ++i) {
            const PngIcon& icon = kPngIcons[static_cast<std::size_t>(i)];
            const Picture picture = Scale(Draw(*icon.source), icon.source->size, icon.side);
            if (!WriteFile(argv[2 + i], BuildPng(picture, icon.side))) return 1;
        }
    }
    return 0;
}
