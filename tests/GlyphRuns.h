// A glyph's runs as {dx, dy, length}, which gtest can compare and print.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/Fonts.h"

namespace harness {

using Runs = std::vector<std::array<std::int32_t, 3>>;

inline Runs RunsOf(platform::FontFace& face, char32_t code, std::int32_t* advance = nullptr) {
    std::vector<platform::GlyphRun> runs;
    const std::int32_t a = face.Rasterise(code, runs);
    if (advance != nullptr) *advance = a;
    Runs out;
    for (const platform::GlyphRun& run : runs) out.push_back({run.dx, run.dy, run.length});
    return out;
}

}  // namespace harness
