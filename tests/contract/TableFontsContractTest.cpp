// The fonts driver on the page's glyph table through the shared suite: the shipped table, and
// tables of one glyph made here for what no shipped face has.
#include <deque>

#include "platform/web/TableFonts.h"
#include "tests/contract/FontsContract.h"

namespace {

class Table {
  public:
    static std::string Unavailable() { return ""; }
    platform::Fonts& Fonts() { return shipped_; }
    // A face whose only glyph, 'A', advances `advance`; the fixture keeps the table.
    std::unique_ptr<platform::FontFace> Advancing(std::int32_t advance) {
        const platform::web::TableGlyph& a = glyphs_.emplace_back(platform::web::TableGlyph{
            .code = 'A', .advance = advance, .firstRun = 0, .runCount = 1});
        const platform::web::TableFace& face =
            faces_.emplace_back(platform::web::TableFace{.family = "Wide",
                                                         .points = 12,
                                                         .source = "made here",
                                                         .ascent = 12,
                                                         .cellHeight = 16,
                                                         .glyphs = {&a, 1},
                                                         .missing = {},
                                                         .runs = kRun});
        return platform::web::TableFonts({&face, 1}).Open("Wide", 12);
    }

  private:
    static constexpr platform::web::TableRun kRun[] = {{0, 11, 4}};
    platform::web::TableFonts shipped_;
    std::deque<platform::web::TableGlyph> glyphs_;
    std::deque<platform::web::TableFace> faces_;
};

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(Table, FontsContract, Table);
