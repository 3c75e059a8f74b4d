// The program's one form: every piece of its state is a field here, and its methods
// are all of the program's own routines.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/Runtime.h"
#include "display/DirectDraw.h"

// A reference that creates its object the first time it is used.
template <class T>
class AutoNew {
  public:
    T* operator->() {
        if (!object_) object_ = std::make_unique<T>();
        return object_.get();
    }

  private:
    std::unique_ptr<T> object_;
};

// The picture's geometry in pixels, named once: the mode, the banner (one frame of the strip,
// and the overlay over it) centred on the screen, the strip's frames stacked top to bottom,
// and where the lines of text stand.
namespace geometry {
inline constexpr std::int32_t kScreenWidth = 640, kScreenHeight = 480;
inline constexpr std::int32_t kBannerWidth = 300, kBannerHeight = 30;
inline constexpr std::int16_t kStripFrames = 20;
inline constexpr std::int32_t kStripHeight = kStripFrames * kBannerHeight;
inline constexpr std::int32_t kBannerX = (kScreenWidth - kBannerWidth) / 2;
inline constexpr std::int32_t kBannerY = (kScreenHeight - kBannerHeight) / 2;
// The site's address inside the overlay.
inline constexpr std::int32_t kBannerTextX = 5, kBannerTextY = 0;
// The rate line and the two credit lines, top left.
inline constexpr std::int32_t kLineX = 10;
inline constexpr std::int32_t kRateRow = 10, kAuthorRow = 25, kSiteRow = 40;
static_assert(kStripHeight == 600 && kBannerX == 170 && kBannerY == 225);
}  // namespace geometry

class Form1 : public vb::Form {
  public:
    Form1();

    void Form_Load() override { Init(); }
    void Form_Click() override { EndIt(); }
    void Form_Paint() override { blt(); }
    void Form_QueryUnload() override { EndIt(); }

    // Takes the display, builds the surfaces and runs the main loop; never returns.
    void Init();
    // Gives the display back and ends the program.
    [[noreturn]] void EndIt();
    // (Re)builds the strip and the banner overlay.
    void InitSurfaces();
    // One frame pass; never passes a failure on.
    void blt();
    bool ExModeActive();

    // The animation and rate clocks, one call each per pass.
    dx7::RECT StripSourceRect() const;
    void AnimationStep();
    void RateStep();

    static constexpr vb::ChosenWords siteAddress{"www.example.com"};

    bool ready = false;
    AutoNew<dx7::DirectX7> directX;
    dx7::DirectDraw7 directDraw;
    dx7::DirectDrawSurface7 overlaySurface;
    dx7::DirectDrawSurface7 stripSurface;
    dx7::DirectDrawSurface7 primarySurface;
    dx7::DirectDrawSurface7 backBuffer;
    dx7::DDSURFACEDESC2 primaryDesc;
    dx7::DDSURFACEDESC2 stripDesc;
    dx7::DDSURFACEDESC2 overlayDesc;
    bool running = false;
    bool restorePending = false;
    std::int16_t frameIndex = 0;
    std::int32_t lastFrameTick = 0;
    std::int32_t lastRateTick = 0;
    // 32 bits, not 16: a fast display can count more than 32767 passes in a second.
    std::int32_t framesCounted = 0;
    std::string rateText;
};
