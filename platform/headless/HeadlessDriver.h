// A virtual display for tests and benchmarks, serving the display, events and system
// contracts: a virtual clock the test sets, scripted events (clicks, paints, closes, losing
// and regaining exclusive use), and every presented frame kept for inspection. It records
// the driver calls it receives; the DirectDraw calls above it are a test observer's business.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Activity.h"
#include "platform/KeptFrame.h"
#include "platform/Pacer.h"
#include "platform/Platform.h"
#include "platform/Scaler.h"

namespace platform {

class HeadlessDriver : public Display, public Events, public System {
  public:
    struct Frame {
        int width = 0;
        int height = 0;
        std::vector<std::uint16_t> pixels;
        std::uint16_t At(int x, int y) const { return pixels[y * width + x]; }
    };

    explicit HeadlessDriver(PixelFormat format = kRgb565, Fonts* fonts = nullptr)
        : drivers{this, this, this, fonts}, format_(format) {
        activity_.SetFocused(true);  // until another program takes the focus
    }
    HeadlessDriver(const HeadlessDriver&) = delete;
    HeadlessDriver& operator=(const HeadlessDriver&) = delete;

    // What a run hands to the forms runtime; fonts come from the host's font driver.
    Drivers drivers;

    // ---- script -------------------------------------------------------------------
    // Runs at the start of every event sweep, i.e. once per DoEvents.
    std::function<void(HeadlessDriver&)> onPump;
    // Runs after every present, with the frame just shown.
    std::function<void(HeadlessDriver&, const Frame&)> onFlip;

    void PushEvent(Event e) { events_.push_back(e); }
    void LoseExclusive();    // focus taken by another program
    void RegainExclusive();  // focus given back
    // The window's picture is lost (uncovered): the kept frame goes up again, whole, and a
    // paint event follows.
    void Expose();
    // CreateWindow throws, as with no display.
    bool noDisplay = false;
    // A termination request (SIGTERM) arrives: TakeTerminationRequest reports it once.
    void RequestTermination() { terminationRequested_ = true; }

    // ---- clock --------------------------------------------------------------------
    std::uint32_t ticks = 0;
    std::uint32_t ticksPerRead = 0;  // added after every read
    // A virtual vertical blank: a waited present first lets the virtual clock run on to the
    // blank that shows the frame before it. Off, presents take no time.
    bool vblank = false;
    int refreshHz = 0;  // what RefreshRateHz reports; the blank's rate (0: 60 Hz)

    // ---- inspection ---------------------------------------------------------------
    // The driver calls received, by name, when recordCalls is set.
    bool recordCalls = false;
    std::vector<std::string> calls;
    // Told of every driver call as it arrives.
    std::function<void(std::string_view)> onDriverCall;
    bool keepFrames = false;
    std::vector<Frame> frames;  // every presented frame, when keepFrames
    Frame lastFrame;            // the frame presented last, as given
    // What the virtual screen shows: presents reach it only while Active, and it gets the
    // kept frame whole again on a regain or an expose. Of screenWidth x screenHeight when
    // set, with the frame scaled onto it between bars as a real display does; else of the
    // frame's own size.
    Frame screen;
    int screenWidth = 0, screenHeight = 0;
    std::uint64_t flips = 0;
    std::uint64_t pumps = 0;
    std::uint64_t waits = 0;     // WaitForEvent calls
    std::uint64_t waitedMs = 0;  // virtual time they let pass
    bool lastWaitedForRefresh = false;
    bool lastPartial = false;
    std::vector<Rect> lastChanged;  // what the last present said had changed
    bool windowCreated = false;
    bool shown = false;
    bool exclusive = false;
    bool modeSet = false;
    int modeWidth = 0, modeHeight = 0, modeBits = 0;
    WindowDesc window;
    std::string programDirectory;  // App.Path; must be set before the program reads a file

    // ---- Display: what the contract's calls ask of the driver without checks -------
    std::intptr_t WindowHandle() const override { return windowCreated ? kHandle : 0; }
    PixelFormat Format() const override { return format_; }
    int RefreshRateHz() const override { return refreshHz; }
    bool PresentPending() const override;
    std::uint32_t PresentCount() const override;
    bool Active() const override { return activity_.Active(); }
    std::uint32_t LossCount() const override { return activity_.LossCount(); }

    // ---- Events -------------------------------------------------------------------
    bool Poll(Event& event) override;
    void WaitForEvent(int timeoutMs) override;

    // ---- System -------------------------------------------------------------------
    std::uint32_t TicksMs() override;
    std::string ProgramDirectory() const override;
    std::vector<std::uint8_t> ReadFile(const std::string& path, std::size_t maxBytes) override;
    void WatchTermination(bool on) override { watchingTermination = on; }
    bool TakeTerminationRequest() override;
    // On stderr, as the tests read it; the kinds are kept in `reports`.
    void ReportError(const std::string& line, Report kind) override;
    std::vector<Report> reports;
    bool watchingTermination = false;

    static constexpr std::intptr_t kHandle = 0x7A11;

  protected:
    // ---- Display: the driver's work, once the contract's checks have passed ---------
    void DoCreateWindow(const WindowDesc& desc) override;
    void DoShowWindow() override;
    void DoSetExclusive(bool on) override;
    void DoSetDisplayMode(int width, int height, int bitsPerPixel) override;
    void DoRestoreDisplayMode() override;
    void DoPresent(const FrameView& frame, const PresentOptions& options) override;

  private:
    void Record(const char* call) {
        if (recordCalls) calls.emplace_back(call);
        if (onDriverCall) onDriverCall(call);
    }

    PixelFormat format_;
    std::deque<Event> events_;
    void ShowKeptFrame();
    void Draw(const FrameView& frame, std::span<const Rect> changed, bool whole);

    Activity activity_;
    KeptFrame kept_;
    Scaler scaler_;
    bool sweepStarted_ = false;
    bool terminationRequested_ = false;
    bool windowChanged_ = false;  // a focus change not yet polled
    // The virtual clock without its wrap, for the blanks.
    std::int64_t NowNs() const;
    mutable std::int64_t clockMs_ = std::int64_t{1} << 20;
    mutable std::uint32_t seenTicks_ = 0;
    mutable bool clockStarted_ = false;
    Pacer pacer_;
};

}  // namespace platform
