// The icon's picture: a strip of film whose frames show a band of colour, the picture the
// program puts inside its banner letters, drawn in 16 palette colours at 32 or 16 px.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace icon {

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
inline constexpr int kPaletteSize = 16;
static_assert(kColours <= kPaletteSize);

// 0xRRGGBB; the unused tail stays black.
inline constexpr std::array<std::uint32_t, kPaletteSize> kPalette = {
    0x000000, 0x1C1C24, 0x5A5A68, 0xF0F0F0, 0xFF2A2A, 0xFF8C00, 0xFFE020, 0x30D040,
    0x10D0F0, 0x3050FF, 0x9040FF, 0xFF40C0, 0x000000, 0x000000, 0x000000, 0x000000,
};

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

inline constexpr Layout kLarge{32, 4, 27, 6, 24, 2, 4, 2, 1, 10, 21, 15, 3};
inline constexpr Layout kSmall{16, 2, 13, 3, 12, 1, 3, 1, 1, 5, 10, 7, 2};

using Picture = std::vector<std::uint8_t>;  // palette index per pixel, rows top-down

// A picture of `side` px drawn at its source layout's size and scaled to its own.
struct Sized {
    const Layout* source;
    int side;
};

Picture Draw(const Layout& l);
// Nearest neighbour through pixel centres, as the program scales its strip:
// source = floor((dst + 0.5) * from / to).
Picture Scale(const Picture& p, int from, int to);
inline Picture Draw(const Sized& s) {
    return Scale(Draw(*s.source), s.source->size, s.side);
}

}  // namespace icon
