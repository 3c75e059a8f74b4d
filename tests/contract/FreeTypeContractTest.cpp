// The fonts driver on fontconfig and FreeType through the shared suite, on the host's fonts.
#include "platform/freetype/FreeTypeFonts.h"
#include "tests/contract/FontsContract.h"

namespace {

class FreeType {
  public:
    static std::string Unavailable() { return ""; }
    platform::Fonts& Fonts() { return fonts_; }

  private:
    platform::freetype::FreeTypeFonts fonts_;
};

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(FreeType, FontsContract, FreeType);
