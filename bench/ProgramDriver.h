// The real program, Form1 on the headless display, handed to a benchmark from inside its
// first event sweep: by then Init has taken the display and built every surface exactly as
// it does at run time, and the benchmark can run passes (or pieces of one) on it.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>

#include "app/Form1.h"
#include "platform/freetype/FreeTypeFonts.h"
#include "platform/headless/HeadlessDriver.h"

namespace bench {

// The headless display with a clock that moves a fixed step a flip, as a display showing
// 1000 frames a second would: the strip steps every 48th pass and the rate line settles on
// "1000". By default a flip hands nothing over (a pass measured without its present);
// copyFrames keeps the headless display's own copy of every frame.
class BenchDriver : public platform::HeadlessDriver {
  public:
    BenchDriver() : HeadlessDriver(platform::kRgb565, &Fonts()) {}
    // The one fonts driver of the process, which the passes draw with.
    static platform::Fonts& Fonts() {
        static platform::freetype::FreeTypeFonts fonts;
        return fonts;
    }

    bool copyFrames = false;
    std::uint32_t msPerFlip = 1;
    // The monotonic clock instead of the virtual one, for passes shown on a real display.
    bool realClock = false;

    std::uint32_t TicksMs() override {
        if (!realClock) return HeadlessDriver::TicksMs();
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<std::uint32_t>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
    }

  protected:
    void DoPresent(const platform::FrameView& frame,
                   const platform::PresentOptions& options) override {
        if (copyFrames)
            HeadlessDriver::DoPresent(frame, options);
        else
            ++flips;
        ticks += msPerFlip;
    }
};

// Runs the program on `driver` (its directory: the build's, which holds texture.bmp),
// calls `body` once the program is up, then ends it with a click. Returns the program's
// exit status. With `display`, frames go there instead (a real display driver; the
// driver's clock should then be the real one).
int RunProgram(BenchDriver& driver, const std::function<void(Form1&)>& body,
               platform::Display* display = nullptr);

// The three lines a pass draws, as the pass builds them.
struct FrameLines {
    std::string rate;
    std::string credit = "Written by Orvandel,";
    std::string site = "Visit my site at " + std::string(Form1::siteAddress);
    explicit FrameLines(const Form1& form) : rate("Frame Rate: " + form.rateText + " fps") {}
};

}  // namespace bench
