// The fonts contract (platform/Fonts.h) as one typed suite that every fonts driver passes,
// on the faces the program asks for: sizes at 96 dots per inch, one missing glyph for every
// code point a face lacks, and advances bounded to +-65536.
//
// A driver takes part with a fixture type F and one line,
//   INSTANTIATE_TYPED_TEST_SUITE_P(Name, FontsContract, F);
// where F offers:
//   static std::string Unavailable();  why the driver cannot run here ("" when it can)
//   platform::Fonts& Fonts();
// and, where the driver can be given a face whose 'A' advances `advance` pixels (or, past the
// bound, a little more),
//   std::unique_ptr<platform::FontFace> Advancing(std::int32_t advance);
// which gives nullptr for an advance its faces cannot say.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Fonts.h"
#include "tests/GlyphRuns.h"

namespace contract {

// The faces the program opens: the banner's and the text lines'.
struct AskedFace {
    const char* family;
    double points;
};
inline constexpr AskedFace kProgramFaces[] = {{"Verdana", 22}, {"sans-serif", 8.25}};

}  // namespace contract

template <class F>
class FontsContract : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const std::string why = F::Unavailable(); !why.empty()) GTEST_SKIP() << why;
    }
    F driver_;
};

TYPED_TEST_SUITE_P(FontsContract);

TYPED_TEST_P(FontsContract, FacesAreSizedAtNinetySixDotsPerInch) {
    for (const contract::AskedFace& asked : contract::kProgramFaces) {
        SCOPED_TRACE(std::string(asked.family) + " at " + std::to_string(asked.points));
        const auto face = this->driver_.Fonts().Open(asked.family, asked.points);
        ASSERT_TRUE(face);
        EXPECT_FALSE(face->Source().empty());
        const double em = asked.points * 96 / 72;
        EXPECT_GE(face->CellHeight(), static_cast<int>(em));
        EXPECT_LE(face->CellHeight(), 2 * em);
        EXPECT_GT(face->Ascent(), 0);
        EXPECT_LT(face->Ascent(), face->CellHeight());
        // A capital stands most of an em tall: at 72 dpi it would be a quarter short.
        const harness::Runs h = harness::RunsOf(*face, 'H');
        ASSERT_FALSE(h.empty()) << "an H without ink";
        const auto [low, high] = std::minmax_element(
            h.begin(), h.end(), [](const auto& a, const auto& b) { return a[1] < b[1]; });
        const int rows = (*high)[1] - (*low)[1] + 1;
        EXPECT_GE(rows, 0.6 * em) << "H is " << rows << " rows tall";
        EXPECT_LE(rows, 0.8 * em) << "H is " << rows << " rows tall";
        EXPECT_EQ((*high)[1], face->Ascent() - 1) << "H does not stand on the baseline";
    }
}

TYPED_TEST_P(FontsContract, EveryCodePointAFaceLacksDrawsItsMissingGlyph) {
    for (const contract::AskedFace& asked : contract::kProgramFaces) {
        SCOPED_TRACE(std::string(asked.family) + " at " + std::to_string(asked.points));
        const auto face = this->driver_.Fonts().Open(asked.family, asked.points);
        std::int32_t advance = 0;
        const harness::Runs missing = harness::RunsOf(*face, 0x10FFFF, &advance);
        EXPECT_FALSE(missing.empty()) << "the missing glyph has no ink";
        EXPECT_GT(advance, 0);
        // A surrogate, a noncharacter, past Unicode's end, and as far as a code goes.
        for (const char32_t code : {char32_t{0xD800}, char32_t{0xFFFF}, char32_t{0x10FFFE},
                                    char32_t{0x110000}, char32_t{0xFFFFFFFF}}) {
            SCOPED_TRACE(static_cast<unsigned long>(code));
            std::int32_t a = 0;
            EXPECT_EQ(harness::RunsOf(*face, code, &a), missing);
            EXPECT_EQ(a, advance);
        }
        EXPECT_NE(harness::RunsOf(*face, 'A'), missing) << "A draws the missing glyph";
    }
}

TYPED_TEST_P(FontsContract, AnAdvanceIsBoundedToPlusOrMinus65536) {
    if constexpr (!requires { this->driver_.Advancing(0); }) {
        GTEST_SKIP() << "this driver can be given no face with an advance of our choosing";
    } else {
        const struct {
            std::int32_t advance, bounded;
        } cases[] = {{65536, 65536},   {65537, 65536},   {1 << 20, 65536},
                     {-65536, -65536}, {-65537, -65536}, {-(1 << 20), -65536}};
        int past = 0;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.advance);
            const auto face = this->driver_.Advancing(c.advance);
            if (!face) continue;  // past what this driver's faces can say
            past += c.advance != c.bounded;
            std::int32_t advance = 0;
            harness::RunsOf(*face, 'A', &advance);
            EXPECT_EQ(advance, c.bounded);
        }
        EXPECT_GT(past, 0) << "no face advancing past the bound was made";
    }
}

REGISTER_TYPED_TEST_SUITE_P(FontsContract, FacesAreSizedAtNinetySixDotsPerInch,
                            EveryCodePointAFaceLacksDrawsItsMissingGlyph,
                            AnAdvanceIsBoundedToPlusOrMinus65536);
