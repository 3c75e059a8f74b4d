// The fonts driver on fontconfig and FreeType through the shared suite, on the host's fonts,
// and on a TrueType font made here for the advance bound: one empty glyph whose advance is
// as wide as a font can say (65535 units of a 16-unit em).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/freetype/FreeTypeFace.h"
#include "platform/freetype/FreeTypeFonts.h"
#include "tests/contract/FontsContract.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void Be16(Bytes& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}
void Be32(Bytes& b, std::uint32_t v) {
    Be16(b, v >> 16);
    Be16(b, v & 0xFFFF);
}

constexpr int kUnitsPerEm = 16;

// The tables FreeType needs of a TrueType font: one glyph, empty, advancing `units`.
Bytes OneGlyphFont(std::uint16_t units) {
    Bytes head, hhea, maxp, hmtx, loca, glyf;
    Be32(head, 0x10000);  // version
    Be32(head, 0x10000);  // revision
    Be32(head, 0);        // checksum adjustment
    Be32(head, 0x5F0F3CF5);
    Be16(head, 0);  // flags
    Be16(head, kUnitsPerEm);
    for (int i = 0; i < 4; ++i) Be32(head, 0);                         // created, modified
    for (int i = 0; i < 4; ++i) Be16(head, 0);                         // bounding box
    for (const std::uint32_t v : {0u, 8u, 2u, 0u, 0u}) Be16(head, v);  // ..., short loca
    Be32(hhea, 0x10000);
    Be16(hhea, 12);      // ascender
    Be16(hhea, 0xFFFC);  // descender, -4
    Be16(hhea, 0);       // line gap
    Be16(hhea, units);   // the widest advance
    for (int i = 0; i < 3; ++i) Be16(hhea, 0);
    Be16(hhea, 1);  // caret slope
    for (int i = 0; i < 7; ++i) Be16(hhea, 0);
    Be16(hhea, 1);  // advances given
    Be32(maxp, 0x10000);
    Be16(maxp, 1);                                            // glyphs
    for (int i = 0; i < 13; ++i) Be16(maxp, i == 5 ? 1 : 0);  // one zone
    Be16(hmtx, units);
    Be16(hmtx, 0);
    Be16(loca, 0);
    Be16(loca, 0);  // glyph 0 is empty
    Be32(glyf, 0);
    struct Table {
        const char* tag;
        Bytes* data;
    };
    const Table tables[] = {{"glyf", &glyf}, {"head", &head}, {"hhea", &hhea},
                            {"hmtx", &hmtx}, {"loca", &loca}, {"maxp", &maxp}};
    Bytes out;
    for (const std::uint32_t v : {0x10000u, 6u << 16 | 64u, 2u << 16 | 32u}) Be32(out, v);
    std::uint32_t offset = 12 + 16 * std::size(tables);
    for (const Table& t : tables) {
        t.data->resize((t.data->size() + 3) / 4 * 4);
        out.insert(out.end(), t.tag, t.tag + 4);
        Be32(out, 0);
        Be32(out, offset);
        Be32(out, static_cast<std::uint32_t>(t.data->size()));
        offset += static_cast<std::uint32_t>(t.data->size());
    }
    for (const Table& t : tables) out.insert(out.end(), t.data->begin(), t.data->end());
    return out;
}

class FreeType {
  public:
    static std::string Unavailable() { return ""; }
    platform::Fonts& Fonts() { return fonts_; }
    // At 12k points an em is 16k pixels, so a unit is k pixels: the advance is `advance` or up
    // to k - 1 more. A font says no advance past 65535 units, nor one that goes back.
    std::unique_ptr<platform::FontFace> Advancing(std::int32_t advance) {
        const std::int32_t k = (advance + 65534) / 65535;
        if (advance <= 0 || k > 4000) return nullptr;
        const std::string file = testing::TempDir() + "/wide-" + std::to_string(getpid()) + ".ttf";
        const Bytes font = OneGlyphFont(static_cast<std::uint16_t>((advance + k - 1) / k));
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(font.data()),
                   static_cast<std::streamsize>(font.size()));
        auto face =
            platform::freetype::OpenFace(platform::freetype::StartFreeType(), file, 0, 12.0 * k);
        std::remove(file.c_str());
        return face;
    }

  private:
    platform::freetype::FreeTypeFonts fonts_;
};

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(FreeType, FontsContract, FreeType);
