// One font file's face at one size, rasterised by FreeType without smoothing.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "platform/Fonts.h"

namespace platform::freetype {

// The resolution of every size, whatever the display's.
inline constexpr double kDotsPerInch = 96.0;

// FreeType's library handle. Every face keeps it alive, so a face held past its driver (by a
// cache torn down at exit, say) still has a library under it.
class Library;
// Throws DriverError when FreeType cannot start.
std::shared_ptr<Library> StartFreeType();

// Face `faceIndex` of `file` at `points`: scalable faces are sized exactly, bitmap-only ones
// take their nearest strike. Throws DriverError when the file cannot be loaded or sized.
std::unique_ptr<FontFace> OpenFace(std::shared_ptr<Library> library, const std::string& file,
                                   int faceIndex, double points);

// Of a bitmap face's strikes (pixels per em in 26.6), the one nearest `points`; the first of
// two as near. `ppems` is not empty.
int NearestStrike(std::span<const long> ppems, double points);

}  // namespace platform::freetype
