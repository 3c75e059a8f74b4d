// The fonts driver on fontconfig and FreeType: what it finds, files it cannot use, and faces
// with bitmap strikes only.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "GlyphRuns.h"
#include "display/Text.h"
#include "platform/freetype/FreeTypeFace.h"
#include "platform/freetype/FreeTypeFonts.h"

namespace {

using text::Font;
using text::FontError;

using harness::Runs;
using harness::RunsOf;

// Only asks that the source be a regular file, not that it be Verdana, so a machine where
// fontconfig substitutes another family still passes.
TEST(FreeTypeFontsTest, TheBannerFaceIsAFontFile) {
    platform::freetype::FreeTypeFonts fonts;
    const auto face = fonts.Open("Verdana", 22);
    EXPECT_TRUE(std::filesystem::is_regular_file(face->Source())) << face->Source();
}

// Runs in a fresh process, so setting the environment races no other thread.
void OpenWithoutFonts() {
    const std::string config =
        testing::TempDir() + "/text-test-no-fonts-" + std::to_string(getpid()) + ".conf";
    // No directory is listed, so fontconfig has nowhere to look for fonts. The stream is a
    // temporary: it is flushed and closed at the end of this statement, before fontconfig reads
    // the file.
    std::ofstream(config) << "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n";
    // Must come before the driver is built, since fontconfig picks its configuration file when it
    // first loads.
    setenv("FONTCONFIG_FILE", config.c_str(), 1);
    try {
        platform::freetype::FreeTypeFonts fonts;
        Font::Open(fonts, "Verdana", 22);
    } catch (const FontError& error) {
        // std::exit runs no local destructors, so both ways out remove the file by hand first.
        std::remove(config.c_str());
        std::fprintf(stderr, "FontError: %s\n", error.what());
        std::exit(0);
    }
    std::remove(config.c_str());
    std::exit(1);
}

TEST(FontDeathTest, NoFontFileIsAFontError) {
    // Re-executes the test binary for the child, so fontconfig state loaded by an earlier test is
    // not carried over.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(OpenWithoutFonts(), testing::ExitedWithCode(0),
                "FontError: fontconfig found no font file for \"Verdana\"");
}

// One 16 px strike: 12 up, 4 down. A is a 6 x 3 ring 2 px above the baseline; the default
// character, U+007F, a 4 x 2 cup on it.
constexpr const char* kBitmapFont = R"(STARTFONT 2.1
FONT -tarnavel-test-medium-r-normal--16-120-96-96-c-80-iso10646-1
SIZE 12 96 96
FONTBOUNDINGBOX 8 16 0 -4
STARTPROPERTIES 3
FONT_ASCENT 12
FONT_DESCENT 4
DEFAULT_CHAR 127
ENDPROPERTIES
CHARS 2
STARTCHAR A
ENCODING 65
SWIDTH 500 0
DWIDTH 8 0
BBX 6 3 1 2
BITMAP
FC
84
FC
ENDCHAR
STARTCHAR cup
ENCODING 127
SWIDTH 500 0
DWIDTH 7 0
BBX 4 2 0 0
BITMAP
90
F0
ENDCHAR
ENDFONT
)";

TEST(FreeTypeFaceTest, BitmapFaceDrawsItsStrikeAtAnySize) {
    const std::string file =
        testing::TempDir() + "/text-test-strike-" + std::to_string(getpid()) + ".bdf";
    std::ofstream(file) << kBitmapFont;
    const auto library = platform::freetype::StartFreeType();
    // Rows count down from the cell top. The ring's box is 3 high and 2 above the baseline, so its
    // top row is 12 - (2 + 3) = 7; 84 is binary 100001 in six columns, giving runs at 1 and 6.
    const Runs ring = {{1, 7, 6}, {1, 8, 1}, {6, 8, 1}, {1, 9, 6}};
    // Top row 12 - 2 = 10; 90 sets columns 0 and 3, F0 sets four in a row.
    const Runs cup = {{0, 10, 1}, {3, 10, 1}, {0, 11, 4}};
    for (const double points : {6.0, 12.0, 22.0, 200.0}) {
        SCOPED_TRACE(points);
        std::unique_ptr<platform::FontFace> face;
        try {
            face = platform::freetype::OpenFace(library, file, 0, points);
        } catch (const platform::DriverError& error) {
            if (std::string(error.what()).starts_with("FreeType cannot load font file")) {
                // GTEST_SKIP returns from the test, so the file goes first.
                std::remove(file.c_str());
                GTEST_SKIP() << "SKIPPED: this FreeType reads no BDF bitmap fonts: "
                             << error.what();
            }
            throw;
        }
        EXPECT_EQ(face->Ascent(), 12);
        EXPECT_EQ(face->CellHeight(), 16);
        std::int32_t advance = 0;
        EXPECT_EQ(RunsOf(*face, 'A', &advance), ring);
        EXPECT_EQ(advance, 8);
        // The font has no B, so the default character's runs and its advance of 7 are expected.
        EXPECT_EQ(RunsOf(*face, 'B', &advance), cup);
        EXPECT_EQ(advance, 7);
    }
    std::remove(file.c_str());
}

TEST(FreeTypeFaceTest, BitmapFacesTakeTheStrikeNearestTheSize) {
    struct Case {
        const char* name;
        // Units of 1/64 pixel, so 16 px is written 16 * 64.
        std::vector<long> ppems;  // 26.6 pixels
        double points;
        int strike;
    };
    // At 96 dpi 12 pt is 16 px, 9 pt 12 px, 7.5 pt 10 px.
    const Case cases[] = {
        {"only one", {20 * 64}, 12, 0},
        {"exact", {10 * 64, 16 * 64, 24 * 64}, 12, 1},
        {"nearer below", {10 * 64, 13 * 64, 24 * 64}, 9, 1},
        {"nearer above", {10 * 64, 17 * 64, 24 * 64}, 12, 1},
        {"tie keeps the first", {14 * 64, 18 * 64}, 12, 0},
        {"below all", {20 * 64, 30 * 64}, 7.5, 0},
        {"above all", {10 * 64, 12 * 64}, 72, 1},
        {"points are not pixels", {12 * 64, 16 * 64}, 12, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // In the last case 12 pt is 16 px and picks index 1; reading 12 as pixels would pick index
        // 0.
        EXPECT_EQ(platform::freetype::NearestStrike(c.ppems, c.points), c.strike);
    }
}

}  // namespace
