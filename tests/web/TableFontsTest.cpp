// The glyph table the page ships holds what the FreeType driver draws: the same metrics, and
// for every character the same ink and advance; any other character gets the missing glyph.
#include <gtest/gtest.h>

#include <vector>

#include "../TestFonts.h"
#include "platform/web/TableFonts.h"

namespace {

// Compares the shipped glyph table with the FreeType driver, face by face. Both are opened through
// the same interface, each character is rasterised into a Glyph, and the two are compared by
// advance and run by run. A second test checks that opening a face outside the table throws
// DriverError.
struct Glyph {
    std::int32_t advance = 0;
    std::vector<platform::GlyphRun> runs;
};

// Every call starts with an empty run list, so no runs carry over from the character before.
Glyph Rasterise(platform::FontFace& face, char32_t code) {
    Glyph glyph;
    glyph.advance = face.Rasterise(code, glyph.runs);
    return glyph;
}

// Since C++20 a char32_t can't be streamed to a narrow stream; as an integer it prints in hex.
unsigned long Code(char32_t code) {
    return static_cast<unsigned long>(code);
}

void ExpectSame(const Glyph& got, const Glyph& want, char32_t code) {
    EXPECT_EQ(got.advance, want.advance) << "advance of U+" << std::hex << Code(code);
    // The loop indexes both lists by one size, so a mismatch has to stop here. ASSERT leaves only
    // this function, and the caller goes on to the next character.
    ASSERT_EQ(got.runs.size(), want.runs.size()) << "runs of U+" << std::hex << Code(code);
    for (std::size_t i = 0; i < got.runs.size(); ++i) {
        EXPECT_EQ(got.runs[i].dx, want.runs[i].dx)
            << "run " << i << " of U+" << std::hex << Code(code);
        EXPECT_EQ(got.runs[i].dy, want.runs[i].dy)
            << "run " << i << " of U+" << std::hex << Code(code);
        EXPECT_EQ(got.runs[i].length, want.runs[i].length)
            << "run " << i << " of U+" << std::hex << Code(code);
    }
}

TEST(TableFonts, EveryShippedFaceIsTheFreeTypeDriversGlyphForGlyph) {
    platform::web::TableFonts table;
    ASSERT_FALSE(platform::web::ShippedFaces().empty());
    for (const platform::web::TableFace& shipped : platform::web::ShippedFaces()) {
        SCOPED_TRACE(std::string(shipped.family) + " at " + std::to_string(shipped.points));
        const auto got = table.Open(shipped.family, shipped.points);
        const auto want = harness::TestFonts().Open(shipped.family, shipped.points);
        EXPECT_EQ(got->Ascent(), want->Ascent());
        EXPECT_EQ(got->CellHeight(), want->CellHeight());
        EXPECT_EQ(got->Source(), want->Source());
        // ASCII, Latin-1 and Latin Extended-A, which a person's words may hold.
        for (char32_t code = 0x20; code <= 0x17F; ++code)
            if (code < 0x7F || code >= 0xA0)
                ExpectSame(Rasterise(*got, code), Rasterise(*want, code), code);
        // Outside the table, characters the face has and one no face has.
        const Glyph missing = Rasterise(*want, 0x10FFFF);
        for (char32_t code : {char32_t{0x1F}, char32_t{0x7F}, char32_t{0x9F}, char32_t{0x180},
                              char32_t{0x3A9}, char32_t{0x10FFFF}})
            ExpectSame(Rasterise(*got, code), missing, code);
    }
}

TEST(TableFonts, AFaceTheTableWasNotMadeWithIsRefused) {
    platform::web::TableFonts table;
    const platform::web::TableFace& shipped = platform::web::ShippedFaces().front();
    // The first two cases each change one half of a shipped pair, so matching on family or size
    // alone would fail.
    struct Case {
        const char* family;
        double points;
    } cases[] = {{"Courier", shipped.points}, {shipped.family, shipped.points + 1}, {"", 0}};
    for (const Case& c : cases)
        EXPECT_THROW(table.Open(c.family, c.points), platform::DriverError)
            << c.family << " at " << c.points;
}

}  // namespace
