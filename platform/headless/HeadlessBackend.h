// A virtual display for tests and benchmarks: a virtual clock the test sets, scripted
// events (clicks, paints, closes, losing and regaining exclusive use), failures
// injected at a chosen call, and every flipped frame kept for inspection.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/Backend.h"

namespace platform {

class HeadlessBackend : public Backend {
  public:
    struct Frame {
        int width = 0;
        int height = 0;
        std::vector<std::uint16_t> pixels;
        std::uint16_t At(int x, int y) const { return pixels[y * width + x]; }
    };

    explicit HeadlessBackend(PixelFormat format = kRgb565) : format_(format) {}

    // ---- script -------------------------------------------------------------------
    // Runs at the start of every event sweep, i.e. once per DoEvents.
    std::function<void(HeadlessBackend&)> onPump;
    // Runs after every flip, with the frame just shown.
    std::function<void(HeadlessBackend&, const Frame&)> onFlip;

    void PushEvent(Event e) { events_.push_back(e); }
    void LoseExclusive();    // focus taken by another program
    void RegainExclusive();  // focus given back
    // The `occurrence`-th call named `call` (counting from now) raises `error`.
    void FailAt(const std::string& call, std::int32_t error, int occurrence = 1);
    // CreateWindow throws, as with no display.
    bool noDisplay = false;
    // The next `n` unwaited blits find the blitter busy.
    int busyBlits = 0;

    // ---- clock --------------------------------------------------------------------
    std::uint32_t ticks = 0;
    std::uint32_t ticksPerRead = 0;  // added after every read

    // ---- inspection ---------------------------------------------------------------
    bool recordCalls = false;
    std::vector<std::string> calls;
    bool keepFrames = false;
    std::vector<Frame> frames;  // every flipped frame, when keepFrames
    Frame lastFrame;
    std::uint64_t flips = 0;
    std::uint64_t pumps = 0;
    bool windowCreated = false;
    bool shown = false;
    bool exclusive = false;
    bool modeSet = false;
    int modeWidth = 0, modeHeight = 0, modeBits = 0;
    WindowDesc window;
    std::string programDirectory;  // App.Path; empty: the test binary's own directory

    // ---- Backend --------------------------------------------------------------------
    void CreateWindow(const WindowDesc& desc) override;
    void ShowWindow() override;
    std::intptr_t WindowHandle() const override { return windowCreated ? kHandle : 0; }
    void SetExclusive(bool on) override;
    void SetDisplayMode(int width, int height, int bitsPerPixel) override;
    void RestoreDisplayMode() override;
    PixelFormat Format() const override { return format_; }
    void Present(const std::uint16_t* pixels, int pitchPixels, int width, int height,
                 bool waitForVsync) override;
    bool Active() const override { return shown && focused_; }
    std::uint32_t LossCount() const override { return losses_; }
    bool PollEvent(Event& event) override;
    std::uint32_t TicksMs() override;
    std::string ProgramDirectory() const override;
    bool BlitterBusy() override;
    std::int32_t OnCall(std::string_view call) override;

    static constexpr std::intptr_t kHandle = 0x7A11;

  private:
    PixelFormat format_;
    std::deque<Event> events_;
    bool focused_ = true;
    std::uint32_t losses_ = 0;
    bool sweepStarted_ = false;
    struct Failure {
        int remaining;
        std::int32_t error;
    };
    std::map<std::string, Failure, std::less<>> failures_;
};

}  // namespace platform
