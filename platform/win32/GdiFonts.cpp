#include "platform/win32/GdiFonts.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cwctype>

#include "platform/win32/Wide.h"

namespace platform::win32 {

namespace {

constexpr double kDotsPerInch = 96.0;
constexpr std::int32_t kMaxAdvance = 1 << 16;
constexpr WORD kNoGlyph = 0xFFFF;  // GetGlyphIndices' mark for a missing glyph

bool SameName(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](wchar_t x, wchar_t y) { return std::towlower(x) == std::towlower(y); });
}

std::string AsciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

class GdiFace final : public FontFace {
  public:
    GdiFace(HDC dc, HFONT font, HGDIOBJ old, std::string source)
        : dc_(dc), font_(font), old_(old), source_(std::move(source)) {
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc_, &metrics);
        ascent_ = std::max(0, static_cast<int>(metrics.tmAscent));
        cellHeight_ = std::max(1, static_cast<int>(metrics.tmAscent + metrics.tmDescent));
    }
    ~GdiFace() override {
        SelectObject(dc_, old_);
        DeleteObject(font_);
        DeleteDC(dc_);
    }
    GdiFace(const GdiFace&) = delete;
    GdiFace& operator=(const GdiFace&) = delete;

    int Ascent() const override { return ascent_; }
    int CellHeight() const override { return cellHeight_; }
    const std::string& Source() const override { return source_; }
    std::int32_t Rasterise(char32_t code, std::vector<GlyphRun>& runs) override;

  private:
    HDC dc_;
    HFONT font_;
    HGDIOBJ old_;
    std::string source_;
    int ascent_ = 0;
    int cellHeight_ = 0;
    std::vector<std::uint8_t> bits_;  // reused: one glyph's bitmap at a time
};

std::int32_t GdiFace::Rasterise(char32_t code, std::vector<GlyphRun>& runs) {
    // Through glyph indices, so a code point the face lacks draws its missing glyph (index 0)
    // rather than one GDI substitutes. GDI maps only the basic plane this way; code points
    // beyond it are missing here.
    WORD index = kNoGlyph;
    if (code < 0x10000 && (code < 0xD800 || code > 0xDFFF)) {
        const wchar_t unit = static_cast<wchar_t>(code);
        if (GetGlyphIndicesW(dc_, &unit, 1, &index, GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR)
            index = kNoGlyph;
    }
    if (index == kNoGlyph) index = 0;

    // One bit a pixel, hinted for it: every pixel is ink or not, as on Linux.
    const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    GLYPHMETRICS metrics{};
    const UINT format = GGO_BITMAP | GGO_GLYPH_INDEX;
    const DWORD size = GetGlyphOutlineW(dc_, index, format, &metrics, 0, nullptr, &identity);
    if (size == GDI_ERROR) return 0;
    const auto advance =
        static_cast<std::int32_t>(std::clamp<int>(metrics.gmCellIncX, -kMaxAdvance, kMaxAdvance));
    if (size == 0) return advance;  // a space: no ink
    bits_.resize(size);
    if (GetGlyphOutlineW(dc_, index, format, &metrics, size, bits_.data(), &identity) == GDI_ERROR)
        return advance;

    // Rows top-down, each padded to four bytes, the box's top gmptGlyphOrigin.y above the
    // baseline.
    const int width = static_cast<int>(metrics.gmBlackBoxX);
    const int rows = static_cast<int>(metrics.gmBlackBoxY);
    const std::size_t pitch = ((static_cast<std::size_t>(width) + 31) / 32) * 4;
    if (pitch * static_cast<std::size_t>(rows) > bits_.size()) return advance;
    const int dy0 = ascent_ - metrics.gmptGlyphOrigin.y;
    for (int r = 0; r < rows; ++r) {
        const std::uint8_t* row = bits_.data() + pitch * static_cast<std::size_t>(r);
        const auto inked = [&](int c) { return (row[c >> 3] & (0x80 >> (c & 7))) != 0; };
        for (int c = 0; c < width;) {
            if (!inked(c)) {
                ++c;
                continue;
            }
            const int start = c;
            while (c < width && inked(c)) ++c;
            runs.push_back({metrics.gmptGlyphOrigin.x + start, dy0 + r, c - start});
        }
    }
    return advance;
}

struct Opened {
    HDC dc = nullptr;
    HFONT font = nullptr;
    HGDIOBJ old = nullptr;
    std::wstring face;
    void Release() {
        if (dc) {
            SelectObject(dc, old);
            DeleteDC(dc);
        }
        if (font) DeleteObject(font);
        *this = Opened{};
    }
};

Opened OpenCandidate(const std::wstring& name, int em) {
    LOGFONTW request{};
    request.lfHeight = -em;
    request.lfWeight = FW_NORMAL;
    request.lfCharSet = DEFAULT_CHARSET;
    // Outline faces first: GetGlyphOutline rasterises only those.
    request.lfOutPrecision = OUT_OUTLINE_PRECIS;
    request.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    request.lfQuality = NONANTIALIASED_QUALITY;
    request.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
    const std::size_t n = std::min<std::size_t>(name.size(), LF_FACESIZE - 1);
    std::copy_n(name.data(), n, request.lfFaceName);
    Opened opened;
    opened.font = CreateFontIndirectW(&request);
    if (!opened.font) return opened;
    opened.dc = CreateCompatibleDC(nullptr);
    if (!opened.dc) {
        opened.Release();
        return opened;
    }
    opened.old = SelectObject(opened.dc, opened.font);
    wchar_t face[LF_FACESIZE] = {};
    if (GetTextFaceW(opened.dc, LF_FACESIZE, face) > 0) opened.face = face;
    return opened;
}

}  // namespace

std::vector<std::wstring> FaceCandidates(std::string_view family) {
    const std::string generic = AsciiLower(family);
    // Microsoft Sans Serif is the outline cut of MS Sans Serif on every Windows; Wine ships
    // MS Sans Serif as an outline face itself.
    if (generic == "sans-serif" || generic == "sans")
        return {L"Microsoft Sans Serif", L"MS Sans Serif"};
    if (generic == "serif") return {L"Times New Roman"};
    if (generic == "monospace") return {L"Courier New"};
    return {Widen(family)};
}

int EmPixels(double points) {
    return std::max(1, static_cast<int>(std::lround(points * kDotsPerInch / 72.0)));
}

std::unique_ptr<FontFace> GdiFonts::Open(std::string_view family, double points) {
    const int em = EmPixels(points);
    const std::vector<std::wstring> candidates = FaceCandidates(family);
    // The first candidate GDI really has; failing all, whatever it gave for the first, as
    // fontconfig gives its nearest match.
    Opened fallback;
    for (const std::wstring& name : candidates) {
        Opened opened = OpenCandidate(name, em);
        if (!opened.dc) continue;
        if (SameName(opened.face, name)) {
            fallback.Release();
            return std::make_unique<GdiFace>(opened.dc, opened.font, opened.old,
                                             Narrow(opened.face));
        }
        if (!fallback.dc)
            fallback = opened;
        else
            opened.Release();
    }
    if (!fallback.dc)
        throw DriverError("GDI found no font for \"" + std::string(family) +
                          "\": " + SystemMessage(GetLastError()));
    return std::make_unique<GdiFace>(fallback.dc, fallback.font, fallback.old,
                                     Narrow(fallback.face));
}

}  // namespace platform::win32
