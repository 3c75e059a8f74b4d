#include "display/Text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "display/TextUtf8.h"
#include "platform/Rect.h"

namespace text {
namespace {

using Run = platform::GlyphRun;
using platform::Rect;

// Large enough for any banner; small enough that one glyph bitmap stays a few megabytes.
constexpr double kMaxPoints = 1000.0;

// The surface default. Frame text lines are 15 px apart, so a cell of at most 14 px leaves a
// blank row between them. With DejaVu Sans (fontconfig's sans on Debian) 8.25 pt = 11 px gives
// a 14 px cell that holds all its ink, accented capitals to descenders; 9 pt = 12 px fills
// 15 px, so a descender would sit on an accent of the line below. A sans with taller metrics
// is stepped down a pixel at a time until its cell fits.
constexpr const char* kDefaultFamily = "sans-serif";
constexpr double kDefaultPoints = 8.25;
constexpr double kDefaultMinPoints = 6.0;
constexpr double kPointsPerPixel = 72.0 / 96.0;
constexpr int kDefaultMaxCell = 14;

// Code points below this find their glyph in a table; the rest in a map.
constexpr char32_t kTableGlyphs = 256;
// Glyphs kept beyond the table, so text cycling through all of Unicode cannot grow a font
// without bound; further ones are rasterised whenever they are drawn.
constexpr std::size_t kMaxMappedGlyphs = 4096;

// Laid-out strings kept per font. A frame draws three lines and one of them changes once a
// second; a few spare entries cover the odd extra caller.
constexpr std::size_t kLayoutSlots = 8;
// Longer strings are drawn glyph by glyph, so one huge string cannot pin a huge layout.
constexpr std::size_t kMaxLaidOutBytes = 256;
// Pixel offsets kept per laid-out string; bigger text draws from its runs.
constexpr std::int64_t kMaxResolvedPixels = 1 << 16;

// Ink extent of a set of runs.
Rect BoundsOf(std::span<const Run> runs) {
    Rect bounds;
    for (const Run& run : runs)
        bounds = platform::Union(bounds, {run.dx, run.dy, run.dx + run.length, run.dy + 1});
    return bounds;
}

std::string PointsText(double points) {
    char text[32];
    std::snprintf(text, sizeof text, "%g pt", points);
    return text;
}

bool Usable(const Target& target) {
    return target.pixels != nullptr && target.width > 0 && target.height > 0 &&
           target.pitch >= target.width;
}

enum class Overlap { kNone, kPartial, kFull };

// How ink with extent `bounds`, drawn with its origin at (x, y), meets the target.
Overlap Classify(const Target& target, std::int64_t x, std::int64_t y, const Rect& bounds) {
    if (bounds.Empty() || x + bounds.right <= 0 || y + bounds.bottom <= 0 ||
        x + bounds.left >= target.width || y + bounds.top >= target.height) {
        return Overlap::kNone;
    }
    if (x + bounds.left >= 0 && y + bounds.top >= 0 && x + bounds.right <= target.width &&
        y + bounds.bottom <= target.height) {
        return Overlap::kFull;
    }
    return Overlap::kPartial;
}

// Fills `runs` with their origin at (x, y), keeping to the target.
void FillRuns(const Target& target, std::int64_t x, std::int64_t y, std::span<const Run> runs,
              const Rect& bounds, std::uint16_t colour) {
    const Overlap overlap = Classify(target, x, y, bounds);
    if (overlap == Overlap::kNone) return;
    const std::ptrdiff_t pitch = target.pitch;
    if (overlap == Overlap::kFull) {
        for (const Run& run : runs) {
            std::fill_n(target.pixels + (y + run.dy) * pitch + (x + run.dx), run.length, colour);
        }
        return;
    }
    for (const Run& run : runs) {
        const std::int64_t row = y + run.dy;
        if (row < 0 || row >= target.height) continue;
        const std::int64_t left = std::max<std::int64_t>(x + run.dx, 0);
        const std::int64_t right = std::min<std::int64_t>(x + run.dx + run.length, target.width);
        if (left >= right) continue;
        std::fill_n(target.pixels + row * pitch + left, right - left, colour);
    }
}

// One store per offset. Unrolled: the loop's own bookkeeping would otherwise cost more than
// the stores.
void StoreAt(std::uint16_t* origin, std::span<const std::int32_t> offsets, std::uint16_t colour) {
    const std::int32_t* o = offsets.data();
    const std::int32_t* const end = o + offsets.size();
    for (; end - o >= 8; o += 8) {
        origin[o[0]] = colour;
        origin[o[1]] = colour;
        origin[o[2]] = colour;
        origin[o[3]] = colour;
        origin[o[4]] = colour;
        origin[o[5]] = colour;
        origin[o[6]] = colour;
        origin[o[7]] = colour;
    }
    for (; o != end; ++o) origin[*o] = colour;
}

class CachedFont final : public Font {
  public:
    explicit CachedFont(std::unique_ptr<platform::FontFace> face)
        : face_(std::move(face)), ascent_(face_->Ascent()), cellHeight_(face_->CellHeight()) {
        tableSlots_.fill(-1);
    }

    int Ascent() const override { return ascent_; }
    int CellHeight() const override { return cellHeight_; }
    int MeasureWidth(std::string_view utf8) override;
    void Draw(const Target& target, int x, int y, std::string_view utf8,
              std::uint16_t colour) override;
    std::uint64_t RasterisedGlyphs() const override { return rasterised_; }
    const std::string& File() const override { return face_->Source(); }

  private:
    struct Glyph {
        std::uint32_t firstRun = 0;
        std::uint32_t runCount = 0;
        std::int32_t advance = 0;
        Rect bounds;
    };
    // A glyph's ink, valid until the next GlyphFor.
    struct GlyphView {
        std::span<const Run> runs;
        std::int32_t advance = 0;
        Rect bounds;
    };
    struct Layout {
        std::string text;
        std::vector<Run> runs;
        // Every inked pixel as its distance from the origin for resolvedPitch (0: none yet),
        // so drawing wholly inside the target is one store per pixel with no per-run set-up.
        // Left empty when the text has too many pixels or the offsets do not fit.
        std::vector<std::int32_t> offsets;
        std::ptrdiff_t resolvedPitch = 0;
        Rect bounds;
        std::int32_t width = 0;
        std::uint64_t lastUse = 0;  // 0: never filled
    };

    GlyphView GlyphFor(char32_t code);
    std::int32_t* SlotFor(char32_t code);
    Layout* FindLayout(std::string_view utf8);
    Layout& LayOut(std::string_view utf8);
    static void Resolve(Layout& layout, std::ptrdiff_t pitch);

    std::unique_ptr<platform::FontFace> face_;
    int ascent_ = 0;
    int cellHeight_ = 0;

    // Code point -> position in glyphs_, or -1 before the glyph is first drawn.
    std::array<std::int32_t, kTableGlyphs> tableSlots_;
    std::unordered_map<char32_t, std::int32_t> mappedSlots_;
    std::vector<Glyph> glyphs_;
    // The runs of every glyph, back to back.
    std::vector<Run> runs_;
    // The runs of a glyph past kMaxMappedGlyphs, rasterised each time.
    std::vector<Run> scratchRuns_;
    std::array<Layout, kLayoutSlots> layouts_;
    std::uint64_t useClock_ = 0;
    std::uint64_t rasterised_ = 0;
};

// nullptr when the code point can have no slot.
std::int32_t* CachedFont::SlotFor(char32_t code) {
    if (code < kTableGlyphs) return &tableSlots_[code];
    if (const auto found = mappedSlots_.find(code); found != mappedSlots_.end()) {
        return &found->second;
    }
    if (mappedSlots_.size() >= kMaxMappedGlyphs) return nullptr;
    return &mappedSlots_.emplace(code, -1).first->second;
}

CachedFont::GlyphView CachedFont::GlyphFor(char32_t code) {
    std::int32_t* slot = SlotFor(code);
    if (slot == nullptr) {
        ++rasterised_;
        scratchRuns_.clear();
        const std::int32_t advance = face_->Rasterise(code, scratchRuns_);
        return {scratchRuns_, advance, BoundsOf(scratchRuns_)};
    }
    if (*slot < 0) {
        ++rasterised_;
        const std::size_t first = runs_.size();
        Glyph glyph;
        try {
            glyph.advance = face_->Rasterise(code, runs_);
            glyphs_.reserve(glyphs_.size() + 1);
        } catch (...) {
            // Out of memory: keep no half glyph, so the next draw tries again.
            runs_.resize(first);
            throw;
        }
        glyph.firstRun = static_cast<std::uint32_t>(first);
        glyph.runCount = static_cast<std::uint32_t>(runs_.size() - first);
        glyph.bounds = BoundsOf(std::span<const Run>(runs_).subspan(first));
        *slot = static_cast<std::int32_t>(glyphs_.size());
        glyphs_.push_back(glyph);
    }
    const Glyph& glyph = glyphs_[static_cast<std::size_t>(*slot)];
    return {std::span<const Run>(runs_).subspan(glyph.firstRun, glyph.runCount), glyph.advance,
            glyph.bounds};
}

CachedFont::Layout* CachedFont::FindLayout(std::string_view utf8) {
    for (Layout& layout : layouts_) {
        if (layout.lastUse != 0 && layout.text == utf8) {
            layout.lastUse = ++useClock_;
            return &layout;
        }
    }
    return nullptr;
}

// Lays out `utf8` in the least recently used slot. The slot's string and run buffers are
// reused, so once they have grown, replacing a line allocates nothing.
CachedFont::Layout& CachedFont::LayOut(std::string_view utf8) {
    Layout& layout =
        *std::min_element(layouts_.begin(), layouts_.end(),
                          [](const Layout& a, const Layout& b) { return a.lastUse < b.lastUse; });
    layout.lastUse = 0;  // stays unusable if anything below throws
    layout.text.assign(utf8);
    layout.runs.clear();
    layout.resolvedPitch = 0;
    layout.offsets.clear();

    std::int32_t pen = 0;
    for (std::size_t pos = 0; pos < utf8.size();) {
        const GlyphView glyph = GlyphFor(NextCodePoint(utf8, pos));
        for (const Run& run : glyph.runs) {
            layout.runs.push_back({run.dx + pen, run.dy, run.length});
        }
        pen += glyph.advance;
    }

    // Row order keeps the stores in address order; where neighbouring glyphs touch or overlap
    // their runs are joined, so no pixel is stored twice.
    std::sort(layout.runs.begin(), layout.runs.end(),
              [](const Run& a, const Run& b) { return a.dy != b.dy ? a.dy < b.dy : a.dx < b.dx; });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < layout.runs.size(); ++i) {
        const Run run = layout.runs[i];
        if (kept > 0) {
            Run& last = layout.runs[kept - 1];
            if (last.dy == run.dy && run.dx <= last.dx + last.length) {
                last.length = std::max(last.length, run.dx + run.length - last.dx);
                continue;
            }
        }
        layout.runs[kept++] = run;
    }
    layout.runs.resize(kept);

    layout.bounds = BoundsOf(layout.runs);
    layout.width = pen;
    layout.lastUse = ++useClock_;
    return layout;
}

void CachedFont::Resolve(Layout& layout, std::ptrdiff_t pitch) {
    layout.resolvedPitch = pitch;
    layout.offsets.clear();
    std::int64_t pixels = 0;
    for (const Run& run : layout.runs) pixels += run.length;
    const Rect& bounds = layout.bounds;
    const std::int64_t reach =
        (std::max(std::abs(std::int64_t{bounds.top}), std::abs(std::int64_t{bounds.bottom})) + 1) *
            pitch +
        std::max(std::abs(std::int64_t{bounds.left}), std::abs(std::int64_t{bounds.right}));
    if (pixels > kMaxResolvedPixels || reach > std::numeric_limits<std::int32_t>::max()) return;
    layout.offsets.reserve(static_cast<std::size_t>(pixels));
    for (const Run& run : layout.runs) {
        const auto first = static_cast<std::int32_t>(run.dy * pitch + run.dx);
        for (std::int32_t i = 0; i < run.length; ++i) layout.offsets.push_back(first + i);
    }
}

int CachedFont::MeasureWidth(std::string_view utf8) {
    if (const Layout* layout = FindLayout(utf8)) return layout->width;
    std::int64_t width = 0;
    for (std::size_t pos = 0; pos < utf8.size();) {
        width += GlyphFor(NextCodePoint(utf8, pos)).advance;
    }
    return static_cast<int>(std::clamp<std::int64_t>(width, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

void CachedFont::Draw(const Target& target, int x, int y, std::string_view utf8,
                      std::uint16_t colour) {
    if (!Usable(target) || utf8.empty()) return;
    if (utf8.size() <= kMaxLaidOutBytes) {
        Layout* layout = FindLayout(utf8);
        if (layout == nullptr) layout = &LayOut(utf8);
        if (Classify(target, x, y, layout->bounds) != Overlap::kFull) {
            FillRuns(target, x, y, layout->runs, layout->bounds, colour);
            return;
        }
        if (layout->resolvedPitch != target.pitch) Resolve(*layout, target.pitch);
        if (layout->offsets.empty()) {
            FillRuns(target, x, y, layout->runs, layout->bounds, colour);
            return;
        }
        StoreAt(target.pixels + (std::ptrdiff_t{y} * target.pitch + x), layout->offsets, colour);
        return;
    }
    std::int64_t pen = x;
    for (std::size_t pos = 0; pos < utf8.size();) {
        const GlyphView glyph = GlyphFor(NextCodePoint(utf8, pos));
        FillRuns(target, pen, y, glyph.runs, glyph.bounds, colour);
        pen += glyph.advance;
    }
}

// Every font opened so far, per driver. Fonts are kept for the life of the process: the
// program asks for the same one after every display loss.
class Registry {
  public:
    static Registry& Instance() {
        static Registry registry;
        return registry;
    }

    std::shared_ptr<Font> Open(platform::Fonts& fonts, std::string_view family, double points) {
        for (const Entry& entry : DriverFor(fonts).entries) {
            if (entry.points == points && entry.family == family) return entry.font;
        }
        std::unique_ptr<platform::FontFace> face;
        try {
            face = fonts.Open(family, points);
        } catch (const platform::DriverError& error) {
            throw FontError(error.what());
        }
        if (!face) {
            throw FontError("the font driver gave no face for \"" + std::string(family) + "\" at " +
                            PointsText(points));
        }
        auto font = std::make_shared<CachedFont>(std::move(face));
        DriverFor(fonts).entries.push_back({std::string(family), points, font});
        return font;
    }

    // The driver's default font, empty until it is first chosen.
    std::shared_ptr<Font>& DefaultOf(platform::Fonts& fonts) { return DriverFor(fonts).default_; }

  private:
    struct Entry {
        std::string family;
        double points = 0;
        std::shared_ptr<Font> font;
    };
    struct Driver {
        const platform::Fonts* fonts = nullptr;
        std::vector<Entry> entries;
        std::shared_ptr<Font> default_;
    };

    Driver& DriverFor(const platform::Fonts& fonts) {
        for (Driver& driver : drivers_) {
            if (driver.fonts == &fonts) return driver;
        }
        return drivers_.emplace_back(Driver{&fonts, {}, nullptr});
    }

    std::vector<Driver> drivers_;
};

}  // namespace

std::shared_ptr<Font> Font::Open(platform::Fonts& fonts, std::string_view family, double points) {
    if (!std::isfinite(points) || points <= 0 || points > kMaxPoints) {
        throw FontError("font size must be above 0 and at most " + PointsText(kMaxPoints) +
                        ", got " + PointsText(points));
    }
    if (family.find('\0') != std::string_view::npos) {
        throw FontError("font family name contains a NUL character");
    }
    return Registry::Instance().Open(fonts, family, points);
}

std::shared_ptr<Font> Font::Default(platform::Fonts& fonts) {
    Registry& registry = Registry::Instance();
    if (const std::shared_ptr<Font>& font = registry.DefaultOf(fonts)) return font;
    double points = kDefaultPoints;
    std::shared_ptr<Font> candidate = Open(fonts, kDefaultFamily, points);
    while (candidate->CellHeight() > kDefaultMaxCell &&
           points - kPointsPerPixel >= kDefaultMinPoints) {
        points -= kPointsPerPixel;
        candidate = Open(fonts, kDefaultFamily, points);
    }
    registry.DefaultOf(fonts) = candidate;
    return candidate;
}

}  // namespace text
