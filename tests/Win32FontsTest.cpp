// The GDI fonts driver: faces asked for by name at 96 dpi, and glyphs rasterised one bit deep
// into the runs the glyph cache takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/win32/GdiFonts.h"

namespace {

using platform::GlyphRun;
using platform::win32::GdiFonts;

TEST(Win32Fonts, PointsArePixelsAtNinetySixDpi) {
    struct Case {
        double points;
        int pixels;
    } cases[] = {{22, 29}, {8.25, 11}, {12, 16}, {9, 12}, {0.1, 1}, {72, 96}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        EXPECT_EQ(platform::win32::EmPixels(c.points), c.pixels);
    }
}

// The lists are compared in order, so the first face is the preferred one. Generic names match in
// either case, other names pass through as the only candidate, and the name is read as UTF-8: the
// bytes C3 A9 become the single character U+00E9.
TEST(Win32Fonts, GenericFamiliesBecomeFacesWindowsHas) {
    struct Case {
        const char* family;
        std::vector<std::wstring> faces;
    } cases[] = {
        {"sans-serif", {L"Microsoft Sans Serif", L"MS Sans Serif"}},
        {"Sans-Serif", {L"Microsoft Sans Serif", L"MS Sans Serif"}},
        {"serif", {L"Times New Roman"}},
        {"monospace", {L"Courier New"}},
        {"Verdana", {L"Verdana"}},
        {"Caf\xC3\xA9", {L"Caf\u00E9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        EXPECT_EQ(platform::win32::FaceCandidates(c.family), c.faces);
    }
}

TEST(Win32Fonts, GlyphsAreInkRunsInsideTheCell) {
    GdiFonts fonts;
    for (const auto& [family, points] :
         std::vector<std::pair<std::string, double>>{{"Verdana", 22}, {"sans-serif", 8.25}}) {
        SCOPED_TRACE(family);
        const auto face = fonts.Open(family, points);
        EXPECT_FALSE(face->Source().empty());
        const int em = platform::win32::EmPixels(points);
        EXPECT_GE(face->CellHeight(), em);
        EXPECT_LE(face->CellHeight(), 2 * em);
        EXPECT_GT(face->Ascent(), 0);
        EXPECT_LT(face->Ascent(), face->CellHeight());

        std::vector<GlyphRun> runs;
        EXPECT_GT(face->Rasterise(' ', runs), 0) << "a space advances";
        EXPECT_TRUE(runs.empty()) << "a space has no ink";

        // Ranging over a string literal also visits its terminating zero, which is no glyph to
        // test.
        for (const char32_t code : U"AgW|") {
            if (code == 0) continue;
            SCOPED_TRACE(static_cast<int>(code));
            runs.clear();
            const std::int32_t advance = face->Rasterise(code, runs);
            EXPECT_GT(advance, 0);
            ASSERT_FALSE(runs.empty());
            // Both start outside the cell's rows, so the first run replaces them.
            int top = face->CellHeight(), bottom = -1;
            for (const GlyphRun& r : runs) {
                EXPECT_GT(r.length, 0);
                EXPECT_GE(r.dx, -2);
                EXPECT_LE(r.dx + r.length, advance + 2);
                EXPECT_GE(r.dy, 0);
                EXPECT_LT(r.dy, face->CellHeight());
                top = std::min(top, r.dy);
                bottom = std::max(bottom, r.dy);
            }
            // 'A' sits on the baseline; 'g' goes below it.
            if (code == 'A') {
                // Rows count down from the cell's top, so with an ascent of 20 the last row above
                // the baseline is 19.
                EXPECT_EQ(bottom, face->Ascent() - 1);
            }
            if (code == 'g') {
                EXPECT_GE(bottom, face->Ascent());
            }
            EXPECT_LT(top, face->Ascent());
        }
        // Runs on one row never touch: each is a whole stretch of ink.
        runs.clear();
        face->Rasterise('W', runs);
        // Sorted by row, then column, so that neighbours on a row are adjacent in the vector.
        std::sort(runs.begin(), runs.end(), [](const GlyphRun& a, const GlyphRun& b) {
            return a.dy != b.dy ? a.dy < b.dy : a.dx < b.dx;
        });
        for (std::size_t i = 1; i < runs.size(); ++i) {
            if (runs[i].dy == runs[i - 1].dy) {
                // Strictly greater: a run at 3 of length 4 ends before column 7, and one starting
                // at 7 would continue the same ink.
                EXPECT_GT(runs[i].dx, runs[i - 1].dx + runs[i - 1].length);
            }
        }
    }
}

}  // namespace
