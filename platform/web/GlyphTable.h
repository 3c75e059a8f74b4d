// Glyphs rasterised at build time by the host's fonts driver, for a system that has no fonts
// driver of its own (the browser). The table holds the faces the program asks for, each with
// the characters it can draw and the face's missing glyph; make_glyph_table writes it.
#pragma once

#include <cstdint>
#include <span>

namespace platform::web {

struct TableRun {
    std::int16_t dx = 0;
    std::int16_t dy = 0;
    std::int16_t length = 0;
};

struct TableGlyph {
    char32_t code = 0;
    std::int32_t advance = 0;
    std::uint32_t firstRun = 0;  // into the face's runs
    std::uint32_t runCount = 0;
};

struct TableFace {
    const char* family = "";  // as the program asks for it
    double points = 0;
    const char* source = "";  // the font file it was rasterised from
    int ascent = 0;
    int cellHeight = 0;
    std::span<const TableGlyph> glyphs;  // ascending by code
    TableGlyph missing;                  // for every code not in `glyphs`
    std::span<const TableRun> runs;
};

// The characters the table holds: printable ASCII, Latin-1 and Latin Extended-A (the words a
// person chooses may hold any of them); every other one gets the face's missing glyph.
struct TableRange {
    char32_t first, last;
};
inline constexpr TableRange kTableRanges[] = {{0x20, 0x7E}, {0xA0, 0x17F}};

// The table built into the program (the generated GlyphTable.cpp).
std::span<const TableFace> ShippedFaces();

}  // namespace platform::web
