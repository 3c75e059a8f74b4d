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
