// The driver of a web page, serving the display, events and system contracts: a canvas the
// frames are put on, the browser's animation frames for pacing, a hidden tab as the loss of
// the display, clicks, and the program's file fetched from beside the page. Every wait
// yields to the browser (Asyncify), so the program's own loop runs as it is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Activity.h"
#include "platform/Damage.h"
#include "platform/Platform.h"
#include "platform/web/TableFonts.h"

namespace platform::web {

class WebDriver final : public Display, public Events, public System {
  public:
    WebDriver() = default;
    // Leaves nothing running on the page: no listener, animation frame or timer.
    ~WebDriver() override;
    WebDriver(const WebDriver&) = delete;
    WebDriver& operator=(const WebDriver&) = delete;

    Drivers drivers{this, this, this, &fonts_};

    // ---- Display: what the contract's calls ask of the driver without checks -------
    std::intptr_t WindowHandle() const override { return windowCreated_ ? kHandle : 0; }
    PixelFormat Format() const override { return kRgb565; }
    // Browsers do not tell; the animation frames pace at whatever it is.
    int RefreshRateHz() const override { return 0; }
    // True from a put until the browser's next animation frame.
    bool PresentPending() const override;
    std::uint32_t PresentCount() const override { return presents_; }
    bool Active() const override { return activity_.Active(); }
    std::uint32_t LossCount() const override { return activity_.LossCount(); }

    // ---- Events -------------------------------------------------------------------
    bool Poll(Event& event) override;
    // Yields to the browser until a click, a change of the tab's visibility or the
    // time-out; animation frames play no part, as hidden tabs get none.
    void WaitForEvent(int timeoutMs) override;

    // ---- System -------------------------------------------------------------------
    // performance.now(), wrapped to 32 bits.
    std::uint32_t TicksMs() override;
    // The page's own folder (its URL without the file name).
    std::string ProgramDirectory() const override;
    // Fetches the URL; the program waits for it while the browser runs on.
    std::vector<std::uint8_t> ReadFile(const std::string& path, std::size_t maxBytes) override;
    // Nothing outside the page asks a page to end: closing it ends everything.
    void WatchTermination(bool) override {}
    bool TakeTerminationRequest() override { return false; }
    // To the page, which shows it once the program has ended.
    void ReportError(const std::string& line, Report kind) override;
    // A picture not read is a note beside the last frame (and on the console), with the line
    // the program would end on; read, the note goes.
    void PictureRead(const std::string& path, const Error& failure) override;

    static constexpr std::intptr_t kHandle = 0x3EB;

  private:
    // ---- Display: the driver's work, once the contract's checks have passed ---------
    // Takes the page's canvas (id "screen"); throws DriverError when the page has none.
    void DoCreateWindow(const WindowDesc& desc) override;
    void DoShowWindow() override;
    // The page is the program's whole screen already: full screen is the page's own (key F).
    void DoSetExclusive(bool) override {}
    // Sizes the canvas; the page scales it to fit.
    void DoSetDisplayMode(int width, int height, int bitsPerPixel) override;
    void DoRestoreDisplayMode() override {}
    // Converts the changed rectangles and puts only those on the canvas, after the
    // animation frame of the frame before when asked to wait.
    void DoPresent(const FrameView& frame, const PresentOptions& options) override;

    void Convert(const FrameView& frame, const Rect& r);
    void PutUnshown();
    void Track();

    TableFonts fonts_;
    bool windowCreated_ = false;
    std::string caption_;
    int width_ = 0;
    int height_ = 0;
    Activity activity_;
    std::uint32_t presents_ = 0;
    // The frame as the canvas shows it, RGBA, plus what of it is not on the canvas yet.
    std::vector<std::uint32_t> rgba_;
    Damage unshown_;
    Widener widen_{kRgb565, Format32{0x000000FF, 0x0000FF00, 0x00FF0000}};
};

}  // namespace platform::web
