/*
 * Simulates a display through plain state that a test scripts and reads back. Present copies the
 * frame into lastFrame before it calls onFlip, PollEvent hands out queued events in order after
 * onPump has run, and OnCall counts down the injected failures. Time is the `ticks` field, moved
 * on by ticksPerRead at a read.
 */
#include "platform/headless/HeadlessBackend.h"

namespace platform {

void HeadlessBackend::LoseExclusive() {
    // Must come before focused_ is cleared, as Active() depends on it. A second loss in a row, or
    // one before ShowWindow, is not counted.
    if (Active()) ++losses_;
    focused_ = false;
    // Like a real display, the desktop gets its own mode back while we are away.
    modeSet = false;
}

void HeadlessBackend::RegainExclusive() {
    focused_ = true;
    if (exclusive && modeWidth != 0) modeSet = true;
}

void HeadlessBackend::FailAt(const std::string& call, std::int32_t error, int occurrence) {
    // Replaces a failure still waiting under the same name.
    failures_[call] = Failure{occurrence, error};
}

void HeadlessBackend::CreateWindow(const WindowDesc& desc) {
    if (noDisplay) throw BackendError("cannot open the display: no display (headless)");
    window = desc;
    windowCreated = true;
}

void HeadlessBackend::ShowWindow() {
    if (recordCalls) calls.emplace_back("Show");
    shown = true;
}

void HeadlessBackend::SetExclusive(bool on) {
    exclusive = on;
    if (!on) modeSet = false;
}

void HeadlessBackend::SetDisplayMode(int width, int height, int bitsPerPixel) {
    modeSet = true;
    modeWidth = width;
    modeHeight = height;
    modeBits = bitsPerPixel;
}

void HeadlessBackend::RestoreDisplayMode() {
    modeSet = false;
}

void HeadlessBackend::Present(const std::uint16_t* pixels, int pitchPixels, int width, int height,
                              bool) {
    ++flips;
    lastFrame.width = width;
    lastFrame.height = height;
    lastFrame.pixels.resize(static_cast<std::size_t>(width) * height);
    if (pitchPixels == width) {
        std::copy_n(pixels, lastFrame.pixels.size(), lastFrame.pixels.begin());
    } else {
        for (int y = 0; y < height; ++y)
            std::copy_n(pixels + static_cast<std::size_t>(y) * pitchPixels, width,
                        lastFrame.pixels.begin() + static_cast<std::ptrdiff_t>(y) * width);
    }
    if (keepFrames) frames.push_back(lastFrame);
    if (onFlip) onFlip(*this, lastFrame);
}

bool HeadlessBackend::PollEvent(Event& event) {
    // A sweep lasts from the first poll to the one that finds the queue empty, so events pushed by
    // onPump are delivered in the same sweep.
    if (!sweepStarted_) {
        sweepStarted_ = true;
        ++pumps;
        if (onPump) onPump(*this);
    }
    if (events_.empty()) {
        sweepStarted_ = false;
        return false;
    }
    event = events_.front();
    events_.pop_front();
    return true;
}

std::uint32_t HeadlessBackend::TicksMs() {
    std::uint32_t now = ticks;
    ticks += ticksPerRead;
    return now;
}

std::string HeadlessBackend::ProgramDirectory() const {
    return programDirectory.empty() ? Backend::ProgramDirectory() : programDirectory;
}

bool HeadlessBackend::BlitterBusy() {
    if (busyBlits <= 0) return false;
    --busyBlits;
    return true;
}

std::int32_t HeadlessBackend::OnCall(std::string_view call) {
    if (recordCalls) calls.emplace_back(call);
    if (failures_.empty()) return 0;
    auto it = failures_.find(call);
    // With an occurrence of 3 the count goes 2, 1, 0 and the third call fails. The entry is then
    // erased, so the failure comes once.
    if (it == failures_.end() || --it->second.remaining > 0) return 0;
    std::int32_t error = it->second.error;
    failures_.erase(it);
    return error;
}

}  // namespace platform
