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
#include <utility>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "display/TextUtf8.h"

namespace text {
namespace {

constexpr double kDotsPerInch = 96.0;
// Large enough for any banner; small enough that one glyph bitmap stays a few megabytes.
constexpr double kMaxPoints = 1000.0;
constexpr FT_Pos kMaxAdvance = 1 << 16;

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

// Laid-out strings kept per font. A frame draws three lines and one of them changes once a
// second; a few spare entries cover the odd extra caller.
constexpr std::size_t kLayoutSlots = 8;
// Longer strings are drawn glyph by glyph, so one huge string cannot pin a huge layout.
constexpr std::size_t kMaxLaidOutBytes = 256;
// Pixel offsets kept per laid-out string; bigger text draws from its runs.
constexpr std::int64_t kMaxResolvedPixels = 1 << 16;

// One horizontal stretch of ink, relative to the pen at the top of the text cell.
struct Run {
    std::int32_t dx = 0;
    std::int32_t dy = 0;
    std::int32_t length = 0;
};

// Ink extent of a set of runs, right and bottom exclusive.
struct Bounds {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    bool Empty() const { return right <= left; }
    void Add(const Run& run) {
        if (Empty()) {
            *this = {run.dx, run.dy, run.dx + run.length, run.dy + 1};
            return;
        }
        left = std::min(left, run.dx);
        top = std::min(top, run.dy);
        right = std::max(right, run.dx + run.length);
        bottom = std::max(bottom, run.dy + 1);
    }
};

std::string PointsText(double points) {
    char text[32];
    std::snprintf(text, sizeof text, "%g pt", points);
    return text;
}

std::string FreeTypeMessage(FT_Error error) {
    const char* message = FT_Error_String(error);
    std::string text = "FreeType error " + std::to_string(error);
    if (message != nullptr) text += std::string(" (") + message + ")";
    return text;
}

bool Usable(const Target& target) {
    return target.pixels != nullptr && target.width > 0 && target.height > 0 &&
           target.pitch >= target.width;
}

enum class Overlap { kNone, kPartial, kFull };

// How ink with extent `bounds`, drawn with its origin at (x, y), meets the target.
Overlap Classify(const Target& target, std::int64_t x, std::int64_t y, const Bounds& bounds) {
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
              const Bounds& bounds, std::uint16_t colour) {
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

// FreeType's library handle. Every face keeps it alive, so a font held past the registry's
// destruction at exit still has a library under it.
class FreeTypeLibrary {
  public:
    FreeTypeLibrary() {
        if (const FT_Error error = FT_Init_FreeType(&library_)) {
            throw FontError("cannot start FreeType: " + FreeTypeMessage(error));
        }
    }
    ~FreeTypeLibrary() { FT_Done_FreeType(library_); }
    FreeTypeLibrary(const FreeTypeLibrary&) = delete;
    FreeTypeLibrary& operator=(const FreeTypeLibrary&) = delete;

    FT_Library Get() const { return library_; }

  private:
    FT_Library library_ = nullptr;
};

class FreeTypeFont final : public Font {
  public:
    FreeTypeFont(std::shared_ptr<FreeTypeLibrary> library, std::string file, int faceIndex,
                 double points);
    ~FreeTypeFont() override { FT_Done_Face(face_); }
    FreeTypeFont(const FreeTypeFont&) = delete;
    FreeTypeFont& operator=(const FreeTypeFont&) = delete;

    int Ascent() const override { return ascent_; }
    int CellHeight() const override { return cellHeight_; }
    int MeasureWidth(std::string_view utf8) override;
    void Draw(const Target& target, int x, int y, std::string_view utf8,
              std::uint16_t colour) override;
    std::uint64_t RasterisedGlyphs() const override { return rasterised_; }
    const std::string& File() const override { return file_; }

  private:
    struct Glyph {
        std::uint32_t firstRun = 0;
        std::uint32_t runCount = 0;
        std::int32_t advance = 0;
        Bounds bounds;
    };
    struct Layout {
        std::string text;
        std::vector<Run> runs;
        // Every inked pixel as its distance from the origin for resolvedPitch (0: none yet),
        // so drawing wholly inside the target is one store per pixel with no per-run set-up.
        // Left empty when the text has too many pixels or the offsets do not fit.
        std::vector<std::int32_t> offsets;
        std::ptrdiff_t resolvedPitch = 0;
        Bounds bounds;
        std::int32_t width = 0;
        std::uint64_t lastUse = 0;  // 0: never filled
    };

    const Glyph& GlyphFor(char32_t code);
    Glyph Rasterise(FT_UInt index);
    std::span<const Run> RunsOf(const Glyph& glyph) const {
        return std::span<const Run>(runs_).subspan(glyph.firstRun, glyph.runCount);
    }
    Layout* FindLayout(std::string_view utf8);
    Layout& LayOut(std::string_view utf8);
    static void Resolve(Layout& layout, std::ptrdiff_t pitch);

    std::shared_ptr<FreeTypeLibrary> library_;
    std::string file_;
    FT_Face face_ = nullptr;
    int ascent_ = 0;
    int cellHeight_ = 0;

    // Glyph index -> position in glyphs_, or -1 before the glyph is first drawn.
    std::vector<std::int32_t> glyphSlots_;
    std::vector<Glyph> glyphs_;
    // The runs of every glyph, back to back.
    std::vector<Run> runs_;
    std::array<Layout, kLayoutSlots> layouts_;
    std::uint64_t useClock_ = 0;
    std::uint64_t rasterised_ = 0;
};

FreeTypeFont::FreeTypeFont(std::shared_ptr<FreeTypeLibrary> library, std::string file,
                           int faceIndex, double points)
    : library_(std::move(library)), file_(std::move(file)) {
    if (const FT_Error error = FT_New_Face(library_->Get(), file_.c_str(), faceIndex, &face_)) {
        face_ = nullptr;
        throw FontError("FreeType cannot load font file " + file_ + ": " + FreeTypeMessage(error));
    }
    // The destructor does not run for a half-built font, so release the face by hand.
    const auto fail = [&](const std::string& why) {
        FT_Done_Face(face_);
        face_ = nullptr;
        throw FontError("cannot use font file " + file_ + ": " + why);
    };

    FT_Error error = 0;
    if (FT_IS_SCALABLE(face_)) {
        error = FT_Set_Char_Size(face_, 0, std::lround(points * 64.0),
                                 static_cast<FT_UInt>(kDotsPerInch),
                                 static_cast<FT_UInt>(kDotsPerInch));
    } else if (face_->num_fixed_sizes > 0) {
        // A bitmap-only font: take the strike nearest the requested size.
        const double wanted = points * kDotsPerInch / 72.0 * 64.0;
        int best = 0;
        for (int i = 1; i < face_->num_fixed_sizes; ++i) {
            if (std::abs(face_->available_sizes[i].y_ppem - wanted) <
                std::abs(face_->available_sizes[best].y_ppem - wanted)) {
                best = i;
            }
        }
        error = FT_Select_Size(face_, best);
    } else {
        fail("it has neither outlines nor bitmap sizes");
    }
    if (error) fail("cannot set its size: " + FreeTypeMessage(error));

    const FT_Size_Metrics& metrics = face_->size->metrics;
    ascent_ = std::max(0, static_cast<int>(std::ceil(metrics.ascender / 64.0)));
    const int descent = std::max(0, static_cast<int>(std::ceil(-metrics.descender / 64.0)));
    cellHeight_ = std::max(1, ascent_ + descent);
    glyphSlots_.assign(static_cast<std::size_t>(std::max<FT_Long>(face_->num_glyphs, 0)), -1);
}

FreeTypeFont::Glyph FreeTypeFont::Rasterise(FT_UInt index) {
    ++rasterised_;
    Glyph glyph;
    glyph.firstRun = static_cast<std::uint32_t>(runs_.size());

    // Hinted for a one-bit target, so stems land on whole pixels and no pixel is ever a blend.
    if (FT_Load_Glyph(face_, index, FT_LOAD_TARGET_MONO) != 0) return glyph;
    const FT_GlyphSlot slot = face_->glyph;
    // Bounded so that a broken font cannot overflow the pen of a laid-out string.
    glyph.advance = static_cast<std::int32_t>(
        std::clamp<FT_Pos>((slot->advance.x + 32) >> 6, -kMaxAdvance, kMaxAdvance));
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) {
        return glyph;
    }

    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.buffer == nullptr || bitmap.rows == 0 || bitmap.width == 0) return glyph;
    const int rows = static_cast<int>(bitmap.rows);
    const int width = static_cast<int>(bitmap.width);
    // A negative pitch means the rows are stored bottom-up.
    const std::ptrdiff_t pitch = bitmap.pitch;
    const unsigned char* top = pitch >= 0 ? bitmap.buffer : bitmap.buffer - pitch * (rows - 1);
    // Embedded bitmaps may be grey or colour; they are cut at half coverage so the text
    // stays one colour.
    const auto inked = [&](const unsigned char* row, int column) {
        switch (bitmap.pixel_mode) {
            case FT_PIXEL_MODE_MONO:
                return (row[column >> 3] & (0x80 >> (column & 7))) != 0;
            case FT_PIXEL_MODE_GRAY:
                return row[column] * 2 >= bitmap.num_grays;
            case FT_PIXEL_MODE_BGRA:
                return row[column * 4 + 3] >= 128;
            default:
                return false;
        }
    };

    const int dy0 = ascent_ - slot->bitmap_top;
    for (int r = 0; r < rows; ++r) {
        const unsigned char* row = top + pitch * r;
        for (int c = 0; c < width;) {
            if (!inked(row, c)) {
                ++c;
                continue;
            }
            const int start = c;
            while (c < width && inked(row, c)) ++c;
            const Run run{slot->bitmap_left + start, dy0 + r, c - start};
            runs_.push_back(run);
            glyph.bounds.Add(run);
        }
    }
    glyph.runCount = static_cast<std::uint32_t>(runs_.size() - glyph.firstRun);
    return glyph;
}

const FreeTypeFont::Glyph& FreeTypeFont::GlyphFor(char32_t code) {
    static const Glyph kNoGlyph;
    FT_UInt index = FT_Get_Char_Index(face_, code);
    if (index >= glyphSlots_.size()) index = 0;
    if (glyphSlots_.empty()) return kNoGlyph;
    std::int32_t& slot = glyphSlots_[index];
    if (slot < 0) {
        const Glyph glyph = Rasterise(index);
        slot = static_cast<std::int32_t>(glyphs_.size());
        glyphs_.push_back(glyph);
    }
    return glyphs_[static_cast<std::size_t>(slot)];
}

FreeTypeFont::Layout* FreeTypeFont::FindLayout(std::string_view utf8) {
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
FreeTypeFont::Layout& FreeTypeFont::LayOut(std::string_view utf8) {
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
        const Glyph& glyph = GlyphFor(NextCodePoint(utf8, pos));
        for (const Run& run : RunsOf(glyph)) {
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

    layout.bounds = {};
    for (const Run& run : layout.runs) layout.bounds.Add(run);
    layout.width = pen;
    layout.lastUse = ++useClock_;
    return layout;
}

void FreeTypeFont::Resolve(Layout& layout, std::ptrdiff_t pitch) {
    layout.resolvedPitch = pitch;
    layout.offsets.clear();
    std::int64_t pixels = 0;
    for (const Run& run : layout.runs) pixels += run.length;
    const Bounds& bounds = layout.bounds;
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

int FreeTypeFont::MeasureWidth(std::string_view utf8) {
    if (const Layout* layout = FindLayout(utf8)) return layout->width;
    std::int64_t width = 0;
    for (std::size_t pos = 0; pos < utf8.size();) {
        width += GlyphFor(NextCodePoint(utf8, pos)).advance;
    }
    return static_cast<int>(std::clamp<std::int64_t>(width, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

void FreeTypeFont::Draw(const Target& target, int x, int y, std::string_view utf8,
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
        const Glyph& glyph = GlyphFor(NextCodePoint(utf8, pos));
        FillRuns(target, pen, y, RunsOf(glyph), glyph.bounds, colour);
        pen += glyph.advance;
    }
}

// Process-wide fontconfig and FreeType state, and every font opened so far. Fonts are kept for
// the life of the process: the program asks for the same one after every display loss.
class Registry {
  public:
    static Registry& Instance() {
        // A failed start throws out of here and is tried again on the next call.
        static Registry registry;
        return registry;
    }

    std::shared_ptr<Font> Open(std::string_view family, double points) {
        for (const Entry& entry : fonts_) {
            if (entry.points == points && entry.family == family) return entry.font;
        }
        const auto [file, index] = Match(family, points);
        auto font = std::make_shared<FreeTypeFont>(freeType_, file, index, points);
        fonts_.push_back({std::string(family), points, font});
        return font;
    }

    ~Registry() {
        fonts_.clear();
        FcConfigDestroy(config_);
    }
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

  private:
    struct Entry {
        std::string family;
        double points = 0;
        std::shared_ptr<Font> font;
    };
    struct PatternDeleter {
        void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
    };
    using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;

    Registry() : config_(FcInitLoadConfigAndFonts()) {
        if (config_ == nullptr) throw FontError("fontconfig could not load its configuration");
        try {
            freeType_ = std::make_shared<FreeTypeLibrary>();
        } catch (...) {
            FcConfigDestroy(config_);
            throw;
        }
    }

    // One FcFontMatch and nothing else: listing the fonts would cost start-up time.
    std::pair<std::string, int> Match(std::string_view family, double points) {
        const std::string name(family);
        const Pattern pattern(FcPatternCreate());
        if (!pattern ||
            !FcPatternAddString(pattern.get(), FC_FAMILY,
                                reinterpret_cast<const FcChar8*>(name.c_str())) ||
            !FcPatternAddDouble(pattern.get(), FC_SIZE, points) ||
            !FcPatternAddDouble(pattern.get(), FC_DPI, kDotsPerInch) ||
            !FcConfigSubstitute(config_, pattern.get(), FcMatchPattern)) {
            throw FontError("fontconfig ran out of memory looking for \"" + name + "\"");
        }
        FcDefaultSubstitute(pattern.get());
        FcResult result = FcResultNoMatch;
        const Pattern match(FcFontMatch(config_, pattern.get(), &result));
        FcChar8* file = nullptr;
        if (!match || FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch ||
            file == nullptr || *file == '\0') {
            throw FontError("fontconfig found no font file for \"" + name + "\" at " +
                            PointsText(points) + "; are any fonts installed?");
        }
        int index = 0;
        if (FcPatternGetInteger(match.get(), FC_INDEX, 0, &index) != FcResultMatch) index = 0;
        return {reinterpret_cast<const char*>(file), index};
    }

    FcConfig* config_ = nullptr;
    std::shared_ptr<FreeTypeLibrary> freeType_;
    std::vector<Entry> fonts_;
};

}  // namespace

std::shared_ptr<Font> Font::Open(std::string_view family, double points) {
    if (!std::isfinite(points) || points <= 0 || points > kMaxPoints) {
        throw FontError("font size must be above 0 and at most " + PointsText(kMaxPoints) +
                        ", got " + PointsText(points));
    }
    if (family.find('\0') != std::string_view::npos) {
        throw FontError("font family name contains a NUL character");
    }
    return Registry::Instance().Open(family, points);
}

std::shared_ptr<Font> Font::Default() {
    // Surfaces without a font ask on every draw; skip the registry after the first.
    static const std::shared_ptr<Font> font = [] {
        double points = kDefaultPoints;
        std::shared_ptr<Font> candidate = Open(kDefaultFamily, points);
        while (candidate->CellHeight() > kDefaultMaxCell &&
               points - kPointsPerPixel >= kDefaultMinPoints) {
            points -= kPointsPerPixel;
            candidate = Open(kDefaultFamily, points);
        }
        return candidate;
    }();
    return font;
}

}  // namespace text
