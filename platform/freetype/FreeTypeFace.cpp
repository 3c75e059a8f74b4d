/*
 * Opens a font file at one size and turns characters into horizontal runs of inked pixels.
 * StartFreeType makes the shared library handle, OpenFace builds a face on it, and the face's
 * constructor settles the size and cell metrics once. Rasterise relies on those metrics as it maps
 * a character to a glyph, loads it, renders it to one bit and scans its rows. A face that cannot
 * be opened or sized throws DriverError, while a glyph that cannot be loaded or rendered just adds
 * no runs.
 */
#include "platform/freetype/FreeTypeFace.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace platform::freetype {

class Library {
  public:
    Library() {
        if (const FT_Error error = FT_Init_FreeType(&library_)) {
            throw DriverError("cannot start FreeType: " + Message(error));
        }
    }
    ~Library() { FT_Done_FreeType(library_); }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    FT_Library Get() const { return library_; }

    // FT_Error_String returns null when FreeType is built without its error texts; the number then
    // stands alone.
    static std::string Message(FT_Error error) {
        const char* message = FT_Error_String(error);
        std::string text = "FreeType error " + std::to_string(error);
        if (message != nullptr) text += std::string(" (") + message + ")";
        return text;
    }

  private:
    FT_Library library_ = nullptr;
};

namespace {

constexpr FT_Pos kMaxAdvance = 1 << 16;

class FreeTypeFace final : public FontFace {
  public:
    FreeTypeFace(std::shared_ptr<Library> library, std::string file, int faceIndex, double points);
    // This body runs before library_ is released, so the face is freed while its library still
    // exists. FT_Done_FreeType frees the faces left open, which would make this a second release.
    ~FreeTypeFace() override { FT_Done_Face(face_); }
    FreeTypeFace(const FreeTypeFace&) = delete;
    FreeTypeFace& operator=(const FreeTypeFace&) = delete;

    int Ascent() const override { return ascent_; }
    int CellHeight() const override { return cellHeight_; }
    const std::string& Source() const override { return file_; }
    std::int32_t Rasterise(char32_t code, std::vector<GlyphRun>& runs) override;

  private:
    std::shared_ptr<Library> library_;
    std::string file_;
    FT_Face face_ = nullptr;
    int ascent_ = 0;
    int cellHeight_ = 0;
};

FreeTypeFace::FreeTypeFace(std::shared_ptr<Library> library, std::string file, int faceIndex,
                           double points)
    : library_(std::move(library)), file_(std::move(file)) {
    if (const FT_Error error = FT_New_Face(library_->Get(), file_.c_str(), faceIndex, &face_)) {
        face_ = nullptr;
        throw DriverError("FreeType cannot load font file " + file_ + ": " +
                          Library::Message(error));
    }
    // The destructor does not run for a half-built face, so release it by hand.
    const auto fail = [&](const std::string& why) {
        FT_Done_Face(face_);
        face_ = nullptr;
        throw DriverError("cannot use font file " + file_ + ": " + why);
    };

    FT_Error error = 0;
    if (FT_IS_SCALABLE(face_)) {
        // FreeType takes the size in 1/64 point, so 9 points become 576; a width of 0 means the
        // same as the height.
        error = FT_Set_Char_Size(face_, 0, std::lround(points * 64.0),
                                 static_cast<FT_UInt>(kDotsPerInch),
                                 static_cast<FT_UInt>(kDotsPerInch));
    } else if (face_->num_fixed_sizes > 0) {
        // Kept in the order of available_sizes, so the index NearestStrike returns is the one
        // FT_Select_Size expects.
        std::vector<long> ppems;
        for (int i = 0; i < face_->num_fixed_sizes; ++i) {
            ppems.push_back(face_->available_sizes[i].y_ppem);
        }
        error = FT_Select_Size(face_, NearestStrike(ppems, points));
    } else {
        fail("it has neither outlines nor bitmap sizes");
    }
    if (error) fail("cannot set its size: " + Library::Message(error));

    const FT_Size_Metrics& metrics = face_->size->metrics;
    // Metrics are in 1/64 pixel, with the descender negative below the baseline. Both parts are
    // rounded up so that the cell does not cut them: 700 and -150 give 11 and 3, a cell of 14.
    ascent_ = std::max(0, static_cast<int>(std::ceil(metrics.ascender / 64.0)));
    const int descent = std::max(0, static_cast<int>(std::ceil(-metrics.descender / 64.0)));
    cellHeight_ = std::max(1, ascent_ + descent);
}

// Appends to `runs` without clearing it and returns the advance in whole pixels. A run's x counts
// from the pen, its y from the top of the cell.
std::int32_t FreeTypeFace::Rasterise(char32_t code, std::vector<GlyphRun>& runs) {
    if (face_->num_glyphs <= 0) return 0;
    FT_UInt index = FT_Get_Char_Index(face_, code);
    // A broken character map must not reach past the glyphs; 0 is the missing glyph.
    if (index >= static_cast<FT_ULong>(face_->num_glyphs)) index = 0;

    // Hinted for a one-bit target, so stems land on whole pixels and no pixel is ever a blend.
    if (FT_Load_Glyph(face_, index, FT_LOAD_TARGET_MONO) != 0) return 0;
    const FT_GlyphSlot slot = face_->glyph;
    // Bounded so that a broken font cannot overflow the pen of a laid-out string.
    const auto advance = static_cast<std::int32_t>(
        std::clamp<FT_Pos>((slot->advance.x + 32) >> 6, -kMaxAdvance, kMaxAdvance));
    // An embedded bitmap already has its pixels; an outline must be rendered first. If that fails,
    // the advance still moves the pen.
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) {
        return advance;
    }

    const FT_Bitmap& bitmap = slot->bitmap;
    // A space ends here: it has an advance but no pixels.
    if (bitmap.buffer == nullptr || bitmap.rows == 0 || bitmap.width == 0) return advance;
    const int rows = static_cast<int>(bitmap.rows);
    const int width = static_cast<int>(bitmap.width);
    // A negative pitch means the rows are stored bottom-up.
    const std::ptrdiff_t pitch = bitmap.pitch;
    // The top row in either layout: with a pitch of -4 and 10 rows it is buffer + 36, and adding
    // the pitch then steps down one row.
    const unsigned char* top = pitch >= 0 ? bitmap.buffer : bitmap.buffer - pitch * (rows - 1);
    // Embedded bitmaps may be grey or colour; they are cut at half coverage so the text
    // stays one colour.
    const auto inked = [&](const unsigned char* row, int column) {
        switch (bitmap.pixel_mode) {
            case FT_PIXEL_MODE_MONO:
                return (row[column >> 3] & (0x80 >> (column & 7))) != 0;
            case FT_PIXEL_MODE_GRAY:
                // With 256 greys, 128 counts as ink and 127 does not.
                return row[column] * 2 >= bitmap.num_grays;
            case FT_PIXEL_MODE_BGRA:
                return row[column * 4 + 3] >= 128;
            default:
                return false;
        }
    };

    // bitmap_top is the first row's height above the baseline: with an ascent of 11 and a
    // bitmap_top of 9, the glyph starts at row 2 of the cell.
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
            runs.push_back({slot->bitmap_left + start, dy0 + r, c - start});
        }
    }
    return advance;
}

}  // namespace

std::shared_ptr<Library> StartFreeType() {
    return std::make_shared<Library>();
}

std::unique_ptr<FontFace> OpenFace(std::shared_ptr<Library> library, const std::string& file,
                                   int faceIndex, double points) {
    return std::make_unique<FreeTypeFace>(std::move(library), file, faceIndex, points);
}

int NearestStrike(std::span<const long> ppems, double points) {
    // Points to 1/64 pixels: 9 points are 12 pixels, or 768. Strikes of 704 and 832 are equally
    // near, and the strict comparison below keeps the first.
    const double wanted = points * kDotsPerInch / 72.0 * 64.0;
    int best = 0;
    for (int i = 1; i < static_cast<int>(ppems.size()); ++i) {
        if (std::abs(ppems[i] - wanted) < std::abs(ppems[best] - wanted)) best = i;
    }
    return best;
}

}  // namespace platform::freetype
