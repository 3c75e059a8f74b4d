/*
 * Checks text drawing at three levels: the UTF-8 decoder, Font drawing into 16-bit pixels, and the
 * host's fonts driver. The pixel tests draw into a Canvas and check the result against the colours
 * allowed or against a second drawing made another way: the pieces side by side, a larger
 * reference picture, or PaintFromFace, which takes a face's runs with no Font in between. Fonts
 * come either from the one host driver the process shares or from fake drivers that record each
 * request and can be told to fail, which makes the font cache's behaviour visible. Since fonts
 * outlive the test that opened them, a test that counts work opens a size or a driver of its own.
 */
#include "display/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <list>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "GlyphRuns.h"
#include "TestFonts.h"
#include "display/TextUtf8.h"
#include "platform/HostFonts.h"

// Counts heap allocations, so a test can show that steady-state drawing makes none.
namespace {
// One count for the whole process, never reset, so a test reads it twice and uses the difference.
// It is atomic because operator new can be called from several threads at once.
std::atomic<long> allocations{0};
}  // namespace

// Out of line, so the compiler never pairs an inlined free() with a new expression.
[[gnu::noinline]] void* operator new(std::size_t size) {
    // Relaxed order is enough: the count stands alone, and no other data is published through it.
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like exhausted memory here, while operator new
    // has to give a non-null pointer even for size 0. Hence the one byte.
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}
// Has to be replaced together with operator new, because the memory now comes from malloc. The
// default array forms forward to these functions, so new[] is counted and freed here as well;
// over-aligned allocations use other overloads and are not counted.
[[gnu::noinline]] void operator delete(void* memory) noexcept {
    std::free(memory);
}
// The compiler may pick this sized form when it knows the object's size. free() has no use for the
// size.
[[gnu::noinline]] void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}

namespace {

using text::Font;
using text::FontError;
using text::Target;

constexpr std::uint16_t kBackground = 0x1234;  // never a colour the tests draw with
constexpr std::uint16_t kWhite = 0xFFFF;

// The first line is the rate line. The test that varies the rate builds its own versions of it and
// takes only the other two from here.
const char* const kFrameLines[] = {"Frame Rate: 60 fps", "Written by Orvandel,",
                                   "Visit my site at www.example.com"};
// Accented capitals and descenders: the tallest and deepest ink a line is likely to hold.
const char* const kTallAndDeep = "\xC3\x85\xC3\x89\xC3\x87\xC3\x91 gjpqy|";

// The driver every test font comes from; fonts are cached per driver for the process's life.
platform::Fonts& Driver() {
    return harness::TestFonts();
}

// Gives the same shared Font on every call, so glyphs drawn by one test are already known in the
// next. Do not count rasterised glyphs or driver requests on it.
std::shared_ptr<Font> BannerFont() {
    return Font::Open(Driver(), "Verdana", 22);
}

std::shared_ptr<Font> DefaultFont() {
    return Font::Default(Driver());
}

// A 16-bit picture with a guard band of `guard` pixels around the part a Target exposes, so a
// stray write outside the target shows up even where the sanitizer cannot see it.
class Canvas {
  public:
    // The pitch covers the guard band on both sides: a 120 by 48 canvas with guard 8 has pitch 136
    // and 136 * 64 = 8704 pixels. Everything, the guard included, starts as `fill`.
    Canvas(int width, int height, int guard = 0, std::uint16_t fill = kBackground)
        : width_(width),
          height_(height),
          guard_(guard),
          pitch_(width + 2 * guard),
          pixels_(static_cast<std::size_t>(pitch_) * (height + 2 * guard), fill),
          fill_(fill) {}

    // Skips `guard_` rows and `guard_` columns, so with pitch 136 and guard 8 the target begins at
    // index 8 * 136 + 8 = 1096. The pitch is in pixels, not bytes. The Target points into pixels_,
    // so the Canvas has to outlive it.
    Target target() { return {pixels_.data() + guard_ * pitch_ + guard_, pitch_, width_, height_}; }
    // (x, y) relative to the target; the guard band lies outside 0..width-1, 0..height-1.
    std::uint16_t At(int x, int y) const {
        // No bounds check: x may run from -guard_ to width_ + guard_ - 1, and y likewise with the
        // height. With guard 8, (-8, -8) is index 0.
        return pixels_[static_cast<std::size_t>((y + guard_) * pitch_ + x + guard_)];
    }
    // Ink is whatever differs from the fill, so text drawn in the fill colour itself counts as
    // nothing drawn.
    bool Inked(int x, int y) const { return At(x, y) != fill_; }
    // (x, y) relative to the target, inside it.
    void Set(int x, int y, std::uint16_t colour) {
        pixels_[static_cast<std::size_t>((y + guard_) * pitch_ + x + guard_)] = colour;
    }
    // Every pixel, the guard band too.
    const std::vector<std::uint16_t>& All() const { return pixels_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int guard() const { return guard_; }

    // Inked extent, inclusive; left > right when nothing is drawn.
    struct Box {
        // The extremes make the first inked pixel win all four comparisons: a lone pixel at (3, 7)
        // gives 3, 7, 3, 7. An empty box keeps them, so check that there is ink before doing
        // arithmetic on the edges.
        int left = INT_MAX;
        int top = INT_MAX;
        int right = INT_MIN;
        int bottom = INT_MIN;
    };
    // Looks at the target only; ink in the guard band does not widen the box.
    Box Ink() const {
        Box box;
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                if (!Inked(x, y)) continue;
                box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x),
                       std::max(box.bottom, y)};
            }
        }
        return box;
    }
    int InkCount() const {
        int count = 0;
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) count += Inked(x, y);
        }
        return count;
    }
    // Row by row from the top, without the guard band. The colour is dropped, so drawings in
    // different colours can be compared, but only between canvases of equal width and height.
    std::vector<bool> Mask() const {
        std::vector<bool> mask;
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) mask.push_back(Inked(x, y));
        }
        return mask;
    }

  private:
    int width_;
    int height_;
    int guard_;
    // Must stay declared before pixels_: members are initialised in declaration order, and the
    // constructor sizes pixels_ from this.
    int pitch_;
    std::vector<std::uint16_t> pixels_;
    std::uint16_t fill_;
};

// Each call draws on a fresh canvas, so the mask shows this one string and nothing left from an
// earlier drawing. `colour` must differ from `background`, or the mask comes out empty.
std::vector<bool> DrawnMask(Font& font, std::string_view utf8, int width, int height, int x, int y,
                            std::uint16_t colour = kWhite, std::uint16_t background = kBackground) {
    Canvas canvas(width, height, 0, background);
    font.Draw(canvas.target(), x, y, utf8, colour);
    return canvas.Mask();
}

// --- UTF-8 -----------------------------------------------------------------------------------

std::u32string DecodeAll(std::string_view bytes) {
    std::u32string out;
    // NextCodePoint moves `pos` itself. The loop ends only because it consumes at least one byte
    // each time, malformed bytes included.
    for (std::size_t pos = 0; pos < bytes.size();) out += text::NextCodePoint(bytes, pos);
    return out;
}

// A sequence that breaks off while still a valid beginning gives one replacement, but a byte that
// cannot continue the one before it starts afresh. So F0 9F 98 at the end is one replacement,
// while E0 80 80 is three: E0 does not allow 80 as its second byte, and each 80 then stands alone.
TEST(Utf8Test, DecodesValidAndReplacesMalformedSequences) {
    constexpr char32_t R = text::kReplacementCharacter;
    struct Case {
        const char* name;
        std::string bytes;
        std::u32string expected;
    };
    // Some literals are split after a hex escape because the next letter is itself a hex digit:
    // written together, \xFF and b would be read as one longer escape.
    const Case cases[] = {
        {"ascii", "Az", U"Az"},
        {"two bytes", "\xC3\xA9", U"\u00E9"},
        {"three bytes", "\xE2\x82\xAC", U"\u20AC"},
        {"four bytes", "\xF0\x9F\x98\x80", U"\U0001F600"},
        {"highest code point", "\xF4\x8F\xBF\xBF", U"\U0010FFFF"},
        {"invalid lead byte",
         "a\xFF"
         "b",
         {U'a', R, U'b'}},
        {"lone continuation", "\x80\xBF", {R, R}},
        {"overlong two bytes", "\xC0\x80", {R, R}},
        {"overlong three bytes", "\xE0\x80\x80", {R, R, R}},
        {"surrogate", "\xED\xA0\x80", {R, R, R}},
        {"above U+10FFFF", "\xF4\x90\x80\x80", {R, R, R, R}},
        {"lead byte past F4", "\xF5\x80", {R, R}},
        {"truncated at the end", "a\xE2\x82", {U'a', R}},
        {"truncated four bytes at the end", "\xF0\x9F\x98", {R}},
        {"truncated before ascii",
         "\xE2\x82"
         "A",
         {R, U'A'}},
        {"lead byte at the end", "a\xC3", {U'a', R}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An exact-size heap copy, so reading past the end is a sanitizer error.
        const std::vector<char> exact(c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(DecodeAll(std::string_view(exact.data(), exact.size())), c.expected);
    }
}

TEST(Utf8Test, MalformedTextIsMeasuredAndDrawnAsReplacementGlyphs) {
    const auto font = DefaultFont();
    const std::string r = "\xEF\xBF\xBD";  // U+FFFD
    struct Case {
        std::string bytes;
        std::string drawnAs;
    };
    const Case cases[] = {
        {"a\xFF", "a" + r},
        {"\xC3", r},
        {"a\xF0\x9F\x98", "a" + r},
        {std::string("\xC0\x80") + "a", r + r + "a"},
        {std::string("\xE2\x82") + "Az", r + "Az"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        const std::vector<char> exact(c.bytes.begin(), c.bytes.end());
        const std::string_view bytes(exact.data(), exact.size());
        EXPECT_EQ(font->MeasureWidth(bytes), font->MeasureWidth(c.drawnAs));
        const auto drawn = DrawnMask(*font, bytes, 80, 20, 2, 2);
        // Two blank masks would also be equal, so the comparison below means something only once
        // there is ink.
        EXPECT_NE(std::count(drawn.begin(), drawn.end(), true), 0);
        EXPECT_EQ(drawn, DrawnMask(*font, c.drawnAs, 80, 20, 2, 2));
    }
}

// --- Pixels ----------------------------------------------------------------------------------

struct FontText {
    const char* fontName;
    // A function rather than a Font, so that building the table before main opens no driver and no
    // font; each test opens the font when it runs.
    std::function<std::shared_ptr<Font>()> open;
    const char* text;
};

const FontText kDrawnTexts[] = {
    {"banner", BannerFont, "www.example.com"}, {"banner", BannerFont, kTallAndDeep},
    {"default", DefaultFont, kFrameLines[0]},  {"default", DefaultFont, kFrameLines[1]},
    {"default", DefaultFont, kFrameLines[2]},  {"default", DefaultFont, kTallAndDeep},
};

TEST(TextPixelsTest, OnlyGlyphPixelsChangeAndTheyAreExactlyTheColour) {
    for (const FontText& c : kDrawnTexts) {
        SCOPED_TRACE(std::string(c.fontName) + ": " + c.text);
        const auto font = c.open();
        Canvas canvas(300, 40);
        font->Draw(canvas.target(), 5, 2, c.text, kWhite);
        int inked = 0;
        for (int y = 0; y < canvas.height(); ++y) {
            for (int x = 0; x < canvas.width(); ++x) {
                const std::uint16_t pixel = canvas.At(x, y);
                if (pixel == kWhite) {
                    ++inked;
                } else if (pixel != kBackground) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is 0x" << std::hex << pixel
                                  << ", expected the colour or the background";
                }
            }
        }
        // A font that drew nothing would pass the loop above, since every pixel would still be
        // background.
        EXPECT_GT(inked, 20);
    }
}

// Unsmoothed glyphs never blend: the pixels drawn depend neither on the colour nor on what was
// underneath.
TEST(TextPixelsTest, GlyphShapeIgnoresColourAndBackground) {
    for (const FontText& c : kDrawnTexts) {
        SCOPED_TRACE(std::string(c.fontName) + ": " + c.text);
        const auto font = c.open();
        // White on black is the reference. The other two pairs swap the colours and then use
        // values one bit away from zero, and in each the colour differs from the background so
        // that the mask can see it.
        const auto whiteOnBlack = DrawnMask(*font, c.text, 300, 40, 5, 2, 0xFFFF, 0x0000);
        EXPECT_EQ(DrawnMask(*font, c.text, 300, 40, 5, 2, 0x0000, 0xFFFF), whiteOnBlack);
        EXPECT_EQ(DrawnMask(*font, c.text, 300, 40, 5, 2, 0x0001, 0x8000), whiteOnBlack);
    }
}

TEST(TextPixelsTest, CellTopIsAtYAndCapitalsSitOnTheBaseline) {
    struct Case {
        const char* fontName;
        std::function<std::shared_ptr<Font>()> open;
        const char* text;
        bool endsOnBaseline;  // every glyph sits on the baseline
    };
    const Case cases[] = {
        {"banner", BannerFont, "HEIMNT", true},
        {"banner", BannerFont, "www.example.com", false},
        {"default", DefaultFont, "HEIMNT", true},
        {"default", DefaultFont, kFrameLines[1], false},
        {"default", DefaultFont, kTallAndDeep, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fontName) + ": " + c.text);
        const auto font = c.open();
        constexpr int y = 7;
        Canvas canvas(300, 60);
        font->Draw(canvas.target(), 3, y, c.text, kWhite);
        const Canvas::Box ink = canvas.Ink();
        EXPECT_GE(ink.top, y) << "ink above the cell";
        // The cell covers the rows from y to y + CellHeight() - 1, so with y at 7 and a cell 30
        // high the last row allowed is 36.
        EXPECT_LT(ink.bottom, y + font->CellHeight()) << "ink below the cell";
        if (c.endsOnBaseline) {
            // Ascent() counts the rows above the baseline, so the last row of a capital is one
            // less than y + Ascent(): with y at 7 and an ascent of 20 that is row 26. The check on
            // the top then shows that the letters also have a believable height.
            EXPECT_EQ(ink.bottom, y + font->Ascent() - 1);
            EXPECT_LE(ink.top, y + font->Ascent() / 2);
        }
    }
}

TEST(TextPixelsTest, DefaultFontLinesFifteenPixelsApartNeverTouch) {
    const auto font = DefaultFont();
    EXPECT_LE(font->CellHeight(), 15);
    std::vector<const char*> texts(std::begin(kFrameLines), std::end(kFrameLines));
    texts.push_back(kTallAndDeep);
    texts.push_back("Frame Rate: Checking fps");

    // Any line may follow any other, so the deepest ink of one line at y = 10 must stay
    // clear of the highest ink of another at y = 25, with a blank row between them.
    int deepest = INT_MIN;
    int highest = INT_MAX;
    for (const char* line : texts) {
        SCOPED_TRACE(line);
        Canvas upper(640, 60);
        font->Draw(upper.target(), 10, 10, line, kWhite);
        Canvas lower(640, 60);
        font->Draw(lower.target(), 10, 25, line, kWhite);
        // An empty canvas would give INT_MIN and INT_MAX, which leave the running extremes
        // unchanged, and a line that never drew would go unnoticed.
        ASSERT_GT(upper.InkCount(), 0);
        deepest = std::max(deepest, upper.Ink().bottom);
        highest = std::min(highest, lower.Ink().top);
    }
    // The + 1 demands the blank row: if the highest ink of the lower line is in row 25, the upper
    // line may reach row 23 but not row 24.
    EXPECT_LT(deepest + 1, highest) << "deepest ink of a line at y 10 is row " << deepest
                                    << ", highest ink of a line at y 25 is row " << highest;
}

// No kerning: a string draws as its pieces placed one advance apart.
TEST(TextPixelsTest, StringIsItsGlyphsPlacedAtTheirAdvances) {
    struct Case {
        const char* first;
        const char* second;
    };
    // The first three are pairs that fonts commonly kern, so a kerned advance would show up in
    // both the width and the pixels. The last joins two longer pieces.
    const Case cases[] = {{"A", "V"}, {"T", "o"}, {"W", "a"}, {"www.", "example.com"}};
    for (const auto& open : {std::function(BannerFont), std::function(DefaultFont)}) {
        const auto font = open();
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.first) + c.second);
            const int firstWidth = font->MeasureWidth(c.first);
            EXPECT_EQ(font->MeasureWidth(std::string(c.first) + c.second),
                      firstWidth + font->MeasureWidth(c.second));
            Canvas pieces(400, 40);
            font->Draw(pieces.target(), 5, 2, c.first, kWhite);
            // The second piece starts where the first one's advances end, not where its ink ends.
            font->Draw(pieces.target(), 5 + firstWidth, 2, c.second, kWhite);
            EXPECT_EQ(DrawnMask(*font, std::string(c.first) + c.second, 400, 40, 5, 2),
                      pieces.Mask());
        }
    }
}

// Strings too long to keep laid out are drawn glyph by glyph; both ways give the same pixels.
TEST(TextPixelsTest, LongStringDrawsLikeItsPieces) {
    const auto font = DefaultFont();
    std::string piece;
    // Each piece is 240 bytes and the doubled string 480, so the two lie on either side of the 256
    // asserted below and are meant to take different ways through Draw.
    for (int i = 0; i < 40; ++i) piece += "gA\xC3\x89y.";  // 6 bytes each
    const std::string whole = piece + piece;
    ASSERT_GT(whole.size(), 256u);
    const int pieceWidth = font->MeasureWidth(piece);
    // The placing below depends on this: if a piece is 1000 wide, drawing starts at x = -1700, the
    // second piece at -700, and the text ends at column 300, the right edge of the canvas.
    EXPECT_EQ(font->MeasureWidth(whole), 2 * pieceWidth);

    // Start far left so the end of the long string is on the canvas.
    const int x = 300 - 2 * pieceWidth;
    Canvas pieces(300, 20);
    font->Draw(pieces.target(), x, 2, piece, kWhite);
    font->Draw(pieces.target(), x + pieceWidth, 2, piece, kWhite);
    EXPECT_GT(pieces.InkCount(), 0);
    EXPECT_EQ(DrawnMask(*font, whole, 300, 20, x, 2), pieces.Mask());
}

// --- Clipping --------------------------------------------------------------------------------

TEST(TextClipTest, DrawsExactlyTheVisiblePartOfTheText) {
    const auto font = BannerFont();
    const char* const sample = "\xC3\x81gjy|W";
    // The whole text, drawn well inside a large canvas, is the reference for every case.
    constexpr int kRefX = 200;
    constexpr int kRefY = 100;
    // Roomy enough that the sample is not clipped here. A case's pixel is looked up in this
    // picture by undoing its shift, so no case needs an expected image of its own.
    Canvas reference(500, 250);
    font->Draw(reference.target(), kRefX, kRefY, sample, kWhite);
    // Ink extent relative to the drawing position, for cases that cross an edge by one pixel.
    const Canvas::Box box = reference.Ink();
    // Ink need not begin exactly at the drawing position. If the leftmost ink is in column 203,
    // inkLeft is 3: drawing at x = -3 puts it in column 0, and drawing at -4 cuts off exactly one
    // column.
    const int inkLeft = box.left - kRefX;
    const int inkTop = box.top - kRefY;
    const int inkRight = box.right - kRefX;
    const int inkBottom = box.bottom - kRefY;

    constexpr int kWidth = 120;
    constexpr int kHeight = 48;
    struct Case {
        const char* name;
        int x;
        int y;
        bool visible;
    };
    // The edge cases come in pairs, one touching and one a pixel further: x = 119 - inkRight puts
    // the last ink in column 119, still inside, and x = 120 - inkRight puts it in column 120,
    // outside. The INT_MIN and INT_MAX cases show that adding a width or height to the position
    // does not wrap round into view.
    const Case cases[] = {
        {"inside", 10, 5, true},
        {"inside, touching right and bottom", kWidth - 1 - inkRight, kHeight - 1 - inkBottom, true},
        {"inside, touching left and top", -inkLeft, -inkTop, true},
        {"one column over the left", -inkLeft - 1, 5, true},
        {"one row over the top", 10, -inkTop - 1, true},
        {"one column over the right", kWidth - inkRight, 5, true},
        {"one row over the bottom", 10, kHeight - inkBottom, true},
        {"off left", -30, 5, true},
        {"off top", 10, -20, true},
        {"off right", 80, 5, true},
        {"off bottom", 10, 30, true},
        {"off top left", -30, -20, true},
        {"off bottom right", 80, 30, true},
        {"outside left", -400, 5, false},
        {"outside right", kWidth, 5, false},
        {"outside top", 10, -60, false},
        {"outside bottom", 10, kHeight, false},
        {"most negative", INT_MIN, INT_MIN, false},
        {"most positive", INT_MAX, INT_MAX, false},
        {"most negative x", INT_MIN, 5, false},
        {"most positive y", 10, INT_MAX, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The loops below run over the guard band too, where no ink is ever expected, so a write
        // up to 8 pixels outside the target counts as a mismatch.
        Canvas canvas(kWidth, kHeight, 8);
        font->Draw(canvas.target(), c.x, c.y, sample, kWhite);
        int mismatches = 0;
        for (int y = -canvas.guard(); y < kHeight + canvas.guard(); ++y) {
            for (int x = -canvas.guard(); x < kWidth + canvas.guard(); ++x) {
                const bool inside = x >= 0 && y >= 0 && x < kWidth && y < kHeight;
                // Where the pixel lies in the reference: with x at -30, column 0 of the canvas is
                // column 230 there. It takes 64 bits because with x at INT_MIN the sum is 200 +
                // 2147483648, more than an int holds.
                const std::int64_t refX = std::int64_t{kRefX} + x - c.x;
                const std::int64_t refY = std::int64_t{kRefY} + y - c.y;
                // Has to be settled before Inked is called, because Canvas::At does not check its
                // coordinates. Beyond the reference there is no ink.
                const bool onReference =
                    refX >= 0 && refY >= 0 && refX < reference.width() && refY < reference.height();
                const bool expected =
                    inside && onReference &&
                    reference.Inked(static_cast<int>(refX), static_cast<int>(refY));
                // The count goes up only on a mismatch and covers them all, but just the first
                // five are reported, so a misplaced text does not flood the log.
                if (canvas.Inked(x, y) != expected && ++mismatches <= 5) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << "): expected "
                                  << (expected ? "ink" : "background") << ", got 0x" << std::hex
                                  << canvas.At(x, y);
                }
            }
        }
        EXPECT_EQ(mismatches, 0);
        // Confirms that the case is what its name says: an edge case whose text lay wholly outside
        // would otherwise pass without testing the edge.
        EXPECT_EQ(canvas.InkCount() > 0, c.visible);
    }
}

TEST(TextClipTest, UnusableTargetsAreLeftAlone) {
    const auto font = DefaultFont();
    // The buffer holds exactly 8 by 8 pixels, and every case is checked against all of it. With no
    // pixels given, the check is that Draw returns at all.
    std::vector<std::uint16_t> pixels(64, kBackground);
    struct Case {
        const char* name;
        Target target;
    };
    const Case cases[] = {
        {"no pixels", {nullptr, 8, 8, 8}},
        {"zero width", {pixels.data(), 8, 0, 8}},
        {"zero height", {pixels.data(), 8, 8, 0}},
        {"negative size", {pixels.data(), 8, -8, -8}},
        {"pitch below width", {pixels.data(), 4, 8, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        font->Draw(c.target, 0, 0, "HHHH", kWhite);
        EXPECT_EQ(std::count(pixels.begin(), pixels.end(), kBackground), 64);
    }
}

// --- Fonts and caches ------------------------------------------------------------------------

TEST(FontTest, SameRequestSharesOneFont) {
    // Comparing shared pointers compares the objects' addresses, so equality means the very same
    // Font and not merely an equal one.
    const auto banner = BannerFont();
    EXPECT_EQ(BannerFont(), banner);
    EXPECT_NE(Font::Open(Driver(), "Verdana", 23), banner);
    EXPECT_EQ(DefaultFont(), DefaultFont());
    EXPECT_FALSE(banner->File().empty());
}

TEST(FontTest, SizeIsPointsAtNinetySixDpi) {
    // A capital is about 0.7 em in any sans, so its inked height tells the pixel size apart
    // from, say, points taken as pixels (0.75 of it) or 72 dpi.
    struct Case {
        const char* family;
        double points;
    };
    const Case cases[] = {{"Verdana", 22}, {"sans-serif", 8.25}, {"Verdana", 44}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.family) + " " + std::to_string(c.points));
        const auto font = Font::Open(Driver(), c.family, c.points);
        // 22 points are 29.33 pixels and 8.25 points are 11. Were points taken as pixels, a
        // capital would measure about 0.7 * 0.75 = 0.53 of this em and fall below the lower limit.
        const double em = c.points * 96 / 72;
        Canvas canvas(100, 100);
        font->Draw(canvas.target(), 2, 2, "H", kWhite);
        const Canvas::Box ink = canvas.Ink();
        // The box is inclusive, so a capital in rows 5 to 25 is 21 pixels high.
        const double capital = (ink.bottom - ink.top + 1) / em;
        EXPECT_GT(capital, 0.62);
        EXPECT_LT(capital, 0.82);
        EXPECT_GE(font->CellHeight(), em) << "ascender and descender span less than an em";
        EXPECT_LT(font->Ascent(), font->CellHeight());
    }
}

TEST(FontTest, GlyphsAreRasterisedOncePerFont) {
    // A size nothing else opens, new on every repetition, so the counts are this test's own.
    static int repetition = 0;
    // The first run asks for 17 + 1/64 points, the next for 17 + 2/64. Sixty-fourths are exact in
    // a double, so every repetition gets a font with no glyphs known yet.
    const auto font = Font::Open(Driver(), "sans-serif", 17 + ++repetition / 64.0);
    Canvas canvas(300, 40);
    const std::uint64_t start = font->RasterisedGlyphs();
    font->Draw(canvas.target(), 0, 0, "abcab", kWhite);
    EXPECT_EQ(font->RasterisedGlyphs() - start, 3u);
    font->Draw(canvas.target(), 0, 0, "abcab", kWhite);
    font->Draw(canvas.target(), 0, 0, "cba", kWhite);
    // Measuring shares the glyphs with drawing, so it must not rasterise them again either.
    font->MeasureWidth("bca");
    EXPECT_EQ(font->RasterisedGlyphs() - start, 3u) << "known glyphs were rasterised again";
    font->Draw(canvas.target(), 0, 0, "abcd", kWhite);
    EXPECT_EQ(font->RasterisedGlyphs() - start, 4u);
}

TEST(FontTest, EvictedStringsDrawTheSameWhenLaidOutAgain) {
    const auto font = Font::Open(Driver(), "sans-serif", 15);
    std::vector<std::string> lines;
    for (int i = 0; i < 20; ++i) lines.push_back("Frame Rate: " + std::to_string(i * 7) + " fps");
    std::vector<std::vector<bool>> first;
    // Every line is drawn once before any is drawn again, so the earliest have had the most later
    // lines to push them out. Below, each is drawn twice in a row: the first draw may have to lay
    // it out anew, and the second follows while it is the latest one used.
    for (const std::string& line : lines) first.push_back(DrawnMask(*font, line, 200, 30, 1, 1));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        EXPECT_EQ(DrawnMask(*font, lines[i], 200, 30, 1, 1), first[i]);
        EXPECT_EQ(DrawnMask(*font, lines[i], 200, 30, 1, 1), first[i]);
    }
}

// The frame loop draws three lines each pass and the rate line changes once a second.
TEST(FontTest, FrameTextDrawsWithoutAllocatingOnceWarm) {
    const auto font = Font::Open(Driver(), "sans-serif", 9.75);
    Canvas canvas(640, 60);
    const Target target = canvas.target();
    std::vector<std::string> rates;
    for (int fps = 55; fps < 65; ++fps)
        rates.push_back("Frame Rate: " + std::to_string(fps) + " fps");
    const auto second = [&](const std::string& rate) {
        for (int pass = 0; pass < 3; ++pass) {
            font->Draw(target, 10, 10, rate, kWhite);
            font->Draw(target, 10, 25, kFrameLines[1], kWhite);
            font->Draw(target, 10, 40, kFrameLines[2], kWhite);
        }
    };
    // Ten rates of nine draws each, eight times over, make 720 draws, so the caches and any
    // buffers they reuse have reached their lasting size before counting starts.
    for (int warm = 0; warm < 8; ++warm) {
        for (const std::string& rate : rates) second(rate);
    }
    const std::uint64_t rasterised = font->RasterisedGlyphs();

    // Every string and the target exist before this reading, and `second` takes the rate by
    // reference, so what is counted from here on comes from drawing.
    const long before = allocations.load();
    second(rates[0]);
    EXPECT_EQ(allocations.load() - before, 0) << "drawing the same lines again allocated";
    for (const std::string& rate : rates) second(rate);
    EXPECT_EQ(allocations.load() - before, 0) << "replacing the rate line allocated";
    EXPECT_EQ(font->RasterisedGlyphs(), rasterised);
}

TEST(FontTest, RejectsSizesAndNamesItCannotUse) {
    // NaN is in the list because every ordering comparison with it is false: a check written only
    // as "too small or too large" would let it through.
    const double sizes[] = {0.0, -1.0, 1e6, std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity()};
    for (const double points : sizes) {
        SCOPED_TRACE(points);
        EXPECT_THROW(Font::Open(Driver(), "Verdana", points), FontError);
    }
    // The explicit length of 8 keeps the part after the null; built from the bare literal, the
    // view would stop at "Ver" and be an ordinary name.
    EXPECT_THROW(Font::Open(Driver(), std::string_view("Ver\0dana", 8), 22), FontError);
}

// --- Against the face ------------------------------------------------------------------------

std::string Utf8(std::u32string_view codes) {
    // Does not check its input: surrogates and values above U+10FFFF would be encoded into
    // malformed text, so pass valid code points only.
    std::string out;
    for (const char32_t c : codes) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // The lead byte holds the top bits and each following byte six more. U+0141 gives 0xC0
            // | 5 and 0x80 | 1, the bytes C5 81.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            // U+10FFFD gives F4 8F BF BD: 4 from the shift by 18, then 0F, 3F and 3D, each with
            // 0x80 added.
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// What drawing `codes` with its cell at (x, y) must give: each glyph's runs straight from
// `face`, one advance after another, clipped to the canvas's target.
void PaintFromFace(platform::FontFace& face, std::u32string_view codes, Canvas& canvas, int x,
                   int y, std::uint16_t colour) {
    // Kept in 64 bits, like the rows and columns below, so a far-off position cannot overflow
    // before the clipping has looked at it.
    std::int64_t pen = x;
    for (const char32_t code : codes) {
        std::vector<platform::GlyphRun> runs;
        // A face may append to the vector, as BitsFace does, so each glyph gets an empty one;
        // otherwise the earlier glyphs would be painted again at this pen position.
        const std::int32_t advance = face.Rasterise(code, runs);
        for (const platform::GlyphRun& run : runs) {
            const std::int64_t row = std::int64_t{y} + run.dy;
            if (row < 0 || row >= canvas.height()) continue;
            // dx counts from the pen and dy from the top of the cell. A run with dx 2, dy 5 and
            // length 3, with the pen at 10, fills columns 12, 13 and 14 of row y + 5.
            for (std::int64_t column = pen + run.dx; column < pen + run.dx + run.length; ++column) {
                if (column >= 0 && column < canvas.width()) {
                    canvas.Set(static_cast<int>(column), static_cast<int>(row), colour);
                }
            }
        }
        // Moves on even when the whole glyph was clipped, or the glyphs after it would slide to
        // the left.
        pen += advance;
    }
}

std::u32string Decoded(std::string_view utf8) {
    std::u32string codes;
    for (std::size_t pos = 0; pos < utf8.size();) codes += text::NextCodePoint(utf8, pos);
    return codes;
}

// The cache, the layouts and the clipping change nothing: the pixels are the driver's runs.
TEST(TextPixelsTest, CachedDrawIsTheFaceRunsAtEachAdvance) {
    struct FontCase {
        const char* family;
        double points;
    };
    const FontCase fonts[] = {{"Verdana", 22}, {"sans-serif", 8.25}, {"sans-serif", 15}};
    const std::string texts[] = {
        "www.example.com",
        "Frame Rate: Checking fps",
        kFrameLines[1],
        kFrameLines[2],
        kTallAndDeep,
        "A\xC5\x81 \xC4\x81"                 // A, then U+0141 and U+0101: same low byte as A
        "\xF4\x8F\xBF\xBD\xF4\x8F\xBF\xBC",  // U+10FFFD, U+10FFFC: no face has them
    };
    struct Place {
        const char* name;
        int x;
        int y;
    };
    const Place places[] = {{"inside", 5, 3},
                            {"over the top left", -9, -6},
                            {"over the right", 150, 4},
                            {"over the bottom", 20, 30},
                            {"outside", 400, 3}};
    for (const FontCase& f : fonts) {
        const auto font = Font::Open(Driver(), f.family, f.points);
        // A face of its own, straight from the driver, so an error in what the Font keeps cannot
        // also be in the expected picture.
        const auto face = Driver().Open(f.family, f.points);
        for (const std::string& text : texts) {
            for (const Place& place : places) {
                SCOPED_TRACE(std::string(f.family) + " " + std::to_string(f.points) + ", " +
                             place.name + ": " + text);
                Canvas expected(200, 40, 6);
                PaintFromFace(*face, Decoded(text), expected, place.x, place.y, kWhite);
                // The second draw comes from the laid-out string.
                for (int pass = 0; pass < 2; ++pass) {
                    Canvas drawn(200, 40, 6);
                    font->Draw(drawn.target(), place.x, place.y, text, kWhite);
                    // All() takes in the guard band, which PaintFromFace never touches, so this
                    // also catches writes outside the target.
                    EXPECT_EQ(drawn.All(), expected.All()) << "pass " << pass;
                }
            }
        }
    }
}

// --- Fonts over a fake driver ----------------------------------------------------------------

// A face drawing each code point as its bits, one pixel a bit below an always-inked pixel, so
// no two code points look alike.
class BitsFace final : public platform::FontFace {
  public:
    explicit BitsFace(int cellHeight = 4) : cellHeight_(cellHeight) {}
    int Ascent() const override { return 3; }
    int CellHeight() const override { return cellHeight_; }
    const std::string& Source() const override { return source_; }
    std::int32_t Rasterise(char32_t code, std::vector<platform::GlyphRun>& runs) override {
        runs.push_back({0, 0, 1});
        // Seven columns by three rows hold 21 bits, enough for every code point up to U+10FFFF.
        // 'A' is 0x41, bits 0 and 6, so it inks columns 0 and 6 of row 1 beside the fixed pixel in
        // row 0. Bit 20 lands in row 3, the last of the default cell.
        for (int bit = 0; bit < 21; ++bit) {
            if ((code >> bit) & 1) runs.push_back({bit % 7, 1 + bit / 7, 1});
        }
        // One more than the seven columns used, so neighbouring glyphs never touch.
        return 8;
    }

  private:
    int cellHeight_;
    std::string source_ = "bits";
};

class FakeFonts final : public platform::Fonts {
  public:
    // Chooses the cell height from the size asked for. By default every size gets the four rows
    // that a BitsFace glyph fills.
    std::function<int(double)> cellFor = [](double) { return 4; };
    std::string failure;  // when set, Open throws it
    std::vector<std::pair<std::string, double>> requests;

    std::unique_ptr<platform::FontFace> Open(std::string_view family, double points) override {
        // Recorded before the failure is thrown, so a test can count the failed requests as well.
        requests.emplace_back(family, points);
        if (!failure.empty()) throw platform::DriverError(failure);
        return std::make_unique<BitsFace>(cellFor(points));
    }
};

// Fonts stay cached per driver for the life of the process, so every fake driver does too.
FakeFonts& NewFakeFonts() {
    // A list, because adding to it never moves the earlier drivers: the references handed out stay
    // valid and no two fakes share an address. In a vector, growth would break both.
    static std::list<FakeFonts> fakes;
    return fakes.emplace_back();
}

TEST(FontTest, EveryCodePointDrawsItsOwnGlyph) {
    const auto font = Font::Open(NewFakeFonts(), "bits", 10);
    BitsFace face;
    // Across the table's end, the same low byte above it, the top of Unicode, and more
    // glyphs than a font keeps.
    std::u32string codes;
    for (char32_t c = 0x20; c < 0x180; ++c) codes += c;
    codes += U"A\u0141\U0010FFFF\uFFFD";
    // Steps of 37 spread 5000 code points over many different low bits, all above U+FFFF. With the
    // 352 from the first loop and the four after it, the string has 5356 code points.
    for (char32_t i = 0; i < 5000; ++i) codes += 0x10000 + i * 37;
    // At four bytes for the longest code point a chunk is at most 96 bytes, far below the 256
    // asserted for the long string.
    constexpr std::size_t kChunk = 24;  // short enough to be laid out

    const auto drawChunks = [&](std::size_t count) {
        for (std::size_t first = 0; first < count * kChunk && first < codes.size();
             first += kChunk) {
            const std::u32string_view chunk = std::u32string_view(codes).substr(first, kChunk);
            Canvas expected(8 * kChunk + 4, 8, 2);
            PaintFromFace(face, chunk, expected, 1, 1, kWhite);
            Canvas drawn(8 * kChunk + 4, 8, 2);
            font->Draw(drawn.target(), 1, 1, Utf8(chunk), kWhite);
            // Compared by hand, and the loop left at the first difference, because EXPECT_EQ on a
            // failure would print both pixel buffers, chunk after chunk.
            if (drawn.All() != expected.All()) {
                ADD_FAILURE() << "code points from index " << first << " drew wrong";
                return;
            }
        }
    };
    drawChunks(codes.size());
    // Too long to lay out: glyph by glyph.
    const std::string whole = Utf8(codes);
    ASSERT_GT(whole.size(), 256u);
    Canvas expected(static_cast<int>(8 * codes.size() + 4), 8);
    PaintFromFace(face, codes, expected, 1, 1, kWhite);
    Canvas drawn(static_cast<int>(8 * codes.size() + 4), 8);
    font->Draw(drawn.target(), 1, 1, whole, kWhite);
    EXPECT_TRUE(drawn.All() == expected.All()) << "the long string drew wrong";

    // The first glyphs are kept: drawing them again, laid out anew, rasterises none.
    const std::uint64_t rasterised = font->RasterisedGlyphs();
    // Forty chunks are the first 960 code points. All of them have been drawn since this font was
    // opened, so only a glyph that was not kept could raise the count.
    drawChunks(40);
    EXPECT_EQ(font->RasterisedGlyphs(), rasterised);
}

TEST(FontTest, FontsAreSharedPerDriver) {
    FakeFonts& one = NewFakeFonts();
    FakeFonts& other = NewFakeFonts();
    const auto font = Font::Open(one, "Verdana", 22);
    EXPECT_EQ(Font::Open(one, "Verdana", 22), font);
    // Still one request after two calls, so the second was answered without going to the driver.
    EXPECT_EQ(one.requests.size(), 1u);
    EXPECT_NE(Font::Open(other, "Verdana", 22), font);
    EXPECT_EQ(other.requests.size(), 1u);

    const auto defaultFont = Font::Default(one);
    EXPECT_EQ(Font::Default(one), defaultFont);
    // The fake's cell of 4 fits at the first size tried, so the default font costs exactly one
    // more request, and asking for it again costs none.
    EXPECT_EQ(one.requests.size(), 2u);
    EXPECT_NE(Font::Default(other), defaultFont);
}

TEST(FontTest, DriverFailuresAreFontErrorsAndNotKept) {
    FakeFonts& fonts = NewFakeFonts();
    fonts.failure = "no face called Verdana";
    try {
        Font::Open(fonts, "Verdana", 22);
        ADD_FAILURE() << "no FontError";
    } catch (const FontError& error) {
        EXPECT_STREQ(error.what(), "no face called Verdana");
    }
    EXPECT_THROW(Font::Default(fonts), FontError);
    fonts.failure.clear();
    EXPECT_NE(Font::Open(fonts, "Verdana", 22), nullptr);
    EXPECT_NE(Font::Default(fonts), nullptr);
    // Two failed and two succeeded. The failed Default made only one request, so a driver error
    // ends the search instead of moving on to a smaller size.
    EXPECT_EQ(fonts.requests.size(), 4u) << "a failure was kept";
}

TEST(FontTest, RequestsItCannotUseNeverReachTheDriver) {
    FakeFonts& fonts = NewFakeFonts();
    // The limit itself is allowed: 1000.5 is refused here, and 1000.0 is accepted at the end.
    const std::pair<std::string, double> requests[] = {
        {"Verdana", 0.0},      {"Verdana", -1.0}, {"Verdana", 1000.5},
        {"Verdana", INFINITY}, {"Verdana", NAN},  {std::string("Ver\0dana", 8), 22},
    };
    for (const auto& [family, points] : requests) {
        SCOPED_TRACE(points);
        EXPECT_THROW(Font::Open(fonts, family, points), FontError);
    }
    // Refusing is not enough: the check has to come before the driver is asked, or an odd size or
    // a name with a null in it would be passed on.
    EXPECT_TRUE(fonts.requests.empty());
    EXPECT_NE(Font::Open(fonts, "Verdana", 1000.0), nullptr);
}

TEST(FontTest, DefaultIsSansSteppedDownAPixelAtATimeUntilItsCellFits) {
    struct Case {
        const char* name;
        std::function<int(double)> cellFor;
        std::vector<double> tried;
    };
    // A pixel is 0.75 points at 96 dpi, so the sizes tried are 11, 10, 9 and 8 pixels. In these
    // cases a cell of 14 fits and 15 does not. At 6 points the search stops and that font is used
    // even if it is too tall, as the last two cases show.
    const Case cases[] = {
        {"fits at once", [](double) { return 14; }, {8.25}},
        {"a pixel too tall", [](double p) { return p > 8 ? 15 : 14; }, {8.25, 7.5}},
        {"two pixels too tall", [](double p) { return p > 7 ? 15 : 14; }, {8.25, 7.5, 6.75}},
        {"never fits", [](double) { return 30; }, {8.25, 7.5, 6.75, 6.0}},
        {"fits only below 6 pt", [](double p) { return p >= 6 ? 15 : 14; }, {8.25, 7.5, 6.75, 6.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFonts& fonts = NewFakeFonts();
        fonts.cellFor = c.cellFor;
        const auto font = Font::Default(fonts);
        std::vector<double> tried;
        for (const auto& [family, points] : fonts.requests) {
            EXPECT_EQ(family, "sans-serif");
            tried.push_back(points);
        }
        // Exact comparison works here because multiples of 0.75 have no rounding error in a
        // double.
        EXPECT_EQ(tried, c.tried);
        // The font returned is the last one tried, not the first or the smallest cell seen.
        EXPECT_EQ(font->CellHeight(), c.cellFor(c.tried.back()));
    }
}

// --- The host's fonts driver ---------------------------------------------------------------

using harness::Runs;
using harness::RunsOf;

TEST(HostFontsTest, CodePointsTheFaceLacksGiveItsMissingGlyph) {
    const auto face = Driver().Open("sans-serif", 12);
    std::int32_t missingAdvance = 0;
    const auto missing = RunsOf(*face, 0x10FFFD, &missingAdvance);
    EXPECT_GT(missingAdvance, 0);
    std::int32_t otherAdvance = 0;
    EXPECT_EQ(RunsOf(*face, 0x10FFFC, &otherAdvance), missing);
    EXPECT_EQ(otherAdvance, missingAdvance);
    // Without this, a face that drew every code point alike would pass.
    EXPECT_NE(RunsOf(*face, 'A'), missing) << "A drew as the missing glyph";
}

TEST(HostFontsTest, FacesOutliveTheirDriver) {
    std::unique_ptr<platform::FontFace> face;
    {
        // The driver is destroyed at the end of this block, so every later use of `face` happens
        // without it. A face from the shared driver, which is still alive, gives the expected
        // runs.
        const auto fonts = platform::OpenHostFonts();
        face = fonts->Open("sans-serif", 12);
    }
    const auto live = Driver().Open("sans-serif", 12);
    // Looping over the literal includes its terminating null, so code point 0 is compared too.
    for (const char32_t code : U"gA\u00C9") {
        SCOPED_TRACE(static_cast<unsigned>(code));
        std::int32_t advance = 0;
        std::int32_t liveAdvance = 0;
        EXPECT_EQ(RunsOf(*face, code, &advance), RunsOf(*live, code, &liveAdvance));
        EXPECT_EQ(advance, liveAdvance);
    }
}

}  // namespace
