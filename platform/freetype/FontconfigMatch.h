// Finding a font file by family name and size through fontconfig, with one FcFontMatch per
// request: listing the fonts would cost start-up time.
#pragma once

#include <string>
#include <string_view>

#include "platform/DriverError.h"

struct _FcConfig;

namespace platform::freetype {

struct FontFile {
    std::string path;
    int faceIndex = 0;
};

class FontconfigMatch {
  public:
    // Loads the configuration and the font list from the environment (FONTCONFIG_FILE and
    // the like). Throws DriverError when it cannot.
    FontconfigMatch();
    ~FontconfigMatch();
    FontconfigMatch(const FontconfigMatch&) = delete;
    FontconfigMatch& operator=(const FontconfigMatch&) = delete;

    // The file of the face that best matches `family` at `points` and 96 dots per inch.
    // `family` holds no NUL. Throws DriverError when fontconfig names no file.
    FontFile Match(std::string_view family, double points) const;

  private:
    _FcConfig* config_ = nullptr;
};

}  // namespace platform::freetype
