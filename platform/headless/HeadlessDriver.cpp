#include "platform/headless/HeadlessDriver.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

namespace platform {

void HeadlessDriver::LoseExclusive() {
    if (Active()) ++losses_;
    focused_ = false;
    // Like a real display, the desktop gets its own mode back while we are away.
    modeSet = false;
}

void HeadlessDriver::RegainExclusive() {
    focused_ = true;
    windowChanged_ = true;  // a focus event, as a window system would send
    if (exclusive && modeWidth != 0) modeSet = true;
}

void HeadlessDriver::CreateWindow(const WindowDesc& desc) {
    Record("CreateWindow");
    if (noDisplay) throw DriverError("cannot open the display: no display (headless)");
    window = desc;
    windowCreated = true;
}

void HeadlessDriver::ShowWindow() {
    Record("ShowWindow");
    shown = true;
}

void HeadlessDriver::SetExclusive(bool on) {
    Record(on ? "SetExclusive(true)" : "SetExclusive(false)");
    exclusive = on;
    if (!on) modeSet = false;
}

void HeadlessDriver::SetDisplayMode(int width, int height, int bitsPerPixel) {
    Record("SetDisplayMode");
    modeSet = true;
    modeWidth = width;
    modeHeight = height;
    modeBits = bitsPerPixel;
}

void HeadlessDriver::RestoreDisplayMode() {
    Record("RestoreDisplayMode");
    modeSet = false;
}

std::int64_t HeadlessDriver::NowNs() const {
    if (!clockStarted_) {
        clockStarted_ = true;
        seenTicks_ = ticks;
    }
    clockMs_ += static_cast<std::uint32_t>(ticks - seenTicks_);
    seenTicks_ = ticks;
    return clockMs_ * 1'000'000;
}

std::uint32_t HeadlessDriver::PresentCount() const {
    return static_cast<std::uint32_t>(flips);
}

bool HeadlessDriver::PresentPending() const {
    return vblank && pacer_.Pending(NowNs());
}

void HeadlessDriver::Present(const FrameView& frame, const PresentOptions& options) {
    if (vblank) {
        pacer_.SetRefresh(refreshHz);
        const std::int64_t now = NowNs();
        if (options.waitForRefresh && pacer_.Pending(now)) {
            const std::int64_t waitMs = (pacer_.ShownAtNs() - now + 999'999) / 1'000'000;
            ticks += static_cast<std::uint32_t>(waitMs);
        }
        pacer_.Presented(NowNs());
    }
    ++flips;
    lastWaitedForRefresh = options.waitForRefresh;
    lastPartial = options.partial;
    lastChanged.assign(options.changed.begin(), options.changed.end());
    lastFrame.width = frame.width;
    lastFrame.height = frame.height;
    lastFrame.pixels.resize(static_cast<std::size_t>(frame.width) * frame.height);
    for (int y = 0; y < frame.height; ++y)
        std::copy_n(frame.pixels + static_cast<std::ptrdiff_t>(y) * frame.pitch, frame.width,
                    lastFrame.pixels.begin() + static_cast<std::ptrdiff_t>(y) * frame.width);
    if (keepFrames) frames.push_back(lastFrame);
    if (onFlip) onFlip(*this, lastFrame);
}

bool HeadlessDriver::Poll(Event& event) {
    if (!sweepStarted_) {
        sweepStarted_ = true;
        ++pumps;
        if (onPump) onPump(*this);
    }
    windowChanged_ = false;
    if (events_.empty()) {
        sweepStarted_ = false;
        return false;
    }
    event = events_.front();
    events_.pop_front();
    return true;
}

void HeadlessDriver::WaitForEvent(int timeoutMs) {
    ++waits;
    // Nothing pending: the virtual clock moves on by the whole time-out.
    if (events_.empty() && !windowChanged_ && !terminationRequested_ && timeoutMs > 0) {
        ticks += static_cast<std::uint32_t>(timeoutMs);
        waitedMs += static_cast<std::uint32_t>(timeoutMs);
    }
}

std::uint32_t HeadlessDriver::TicksMs() {
    std::uint32_t now = ticks;
    ticks += ticksPerRead;
    return now;
}

std::string HeadlessDriver::ProgramDirectory() const {
    if (programDirectory.empty())
        throw DriverError("the headless display has no program directory");
    return programDirectory;
}

std::vector<std::uint8_t> HeadlessDriver::ReadFile(const std::string& path, std::size_t maxBytes) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (status.type() == fs::file_type::not_found)
        throw FileError(FileError::Kind::NotFound, path, "no such file");
    if (error) throw FileError(FileError::Kind::Access, path, error.message());
    if (status.type() != fs::file_type::regular)
        throw FileError(FileError::Kind::Access, path, "not a regular file");
    const std::uintmax_t size = fs::file_size(path, error);
    if (error) throw FileError(FileError::Kind::Access, path, error.message());
    if (size > maxBytes)
        throw FileError(FileError::Kind::TooLarge, path,
                        "file too large (" + std::to_string(size) + " bytes)");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw FileError(FileError::Kind::Access, path, "cannot be opened");
    std::vector<std::uint8_t> data(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
    data.resize(static_cast<std::size_t>(in.gcount()));
    return data;
}

bool HeadlessDriver::TakeTerminationRequest() {
    return std::exchange(terminationRequested_, false);
}

void HeadlessDriver::ReportError(const std::string& line, Report kind) {
    reports.push_back(kind);
    std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace platform
