// The fonts driver on fontconfig and FreeType.
#pragma once

#include <memory>
#include <string_view>

#include "platform/Fonts.h"
#include "platform/freetype/FontconfigMatch.h"
#include "platform/freetype/FreeTypeFace.h"

namespace platform::freetype {

class FreeTypeFonts final : public Fonts {
  public:
    // Reads fontconfig's configuration and starts FreeType. Throws DriverError when either
    // fails.
    FreeTypeFonts();

    std::unique_ptr<FontFace> Open(std::string_view family, double points) override;

  private:
    FontconfigMatch match_;
    std::shared_ptr<Library> library_;
};

}  // namespace platform::freetype
