/*
 * Stands in for a real display, with its state in plain fields that a script sets and reads. A
 * present is saved in kept_, drawn onto screen while the window is active, paced against the
 * virtual clock when vblank is on, and then handed to onFlip. Regaining focus, showing the window
 * and exposing it draw the saved frame again through ShowKeptFrame. Time is the ticks counter,
 * which waits, paced presents and clock reads move on, so nothing here sleeps.
 */
#include "platform/headless/HeadlessDriver.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

namespace platform {

void HeadlessDriver::LoseExclusive() {
    activity_.SetFocused(false);
    // Marked now, so that the draw on regaining focus covers the whole screen and not just what
    // changed last.
    kept_.WholeAgain();
    // Like a real display, the desktop gets its own mode back while we are away.
    modeSet = false;
}

void HeadlessDriver::RegainExclusive() {
    windowChanged_ = true;  // a focus event, as a window system would send
    if (exclusive && modeWidth != 0) modeSet = true;
    if (activity_.SetFocused(true) == Activity::Turn::Won) ShowKeptFrame();
}

void HeadlessDriver::Expose() {
    // Whatever a later draw fails to cover stays visible as this pattern. While the window is
    // inactive nothing is drawn over it yet, and the whole mark set below waits for the next draw.
    std::fill(screen.pixels.begin(), screen.pixels.end(), std::uint16_t{0xA5A5});
    kept_.WholeAgain();
    ShowKeptFrame();
    PushEvent(Event::Paint);
}

void HeadlessDriver::DoCreateWindow(const WindowDesc& desc) {
    Record("CreateWindow");
    // Thrown after the call is recorded and before any state changes, so a refused window shows in
    // calls but windowCreated stays false.
    if (noDisplay) throw DriverError("cannot open the display: no display (headless)");
    window = desc;
    windowCreated = true;
}

void HeadlessDriver::DoShowWindow() {
    Record("ShowWindow");
    shown = true;
    if (activity_.SetShown(true) == Activity::Turn::Won) {
        kept_.WholeAgain();
        ShowKeptFrame();
    }
}

void HeadlessDriver::DoSetExclusive(bool on) {
    Record(on ? "SetExclusive(true)" : "SetExclusive(false)");
    exclusive = on;
    if (!on) modeSet = false;
}

void HeadlessDriver::DoSetDisplayMode(int width, int height, int bitsPerPixel) {
    Record("SetDisplayMode");
    kept_.Reserve(width, height);
    kept_.WholeAgain();
    modeSet = true;
    modeWidth = width;
    modeHeight = height;
    modeBits = bitsPerPixel;
}

void HeadlessDriver::DoRestoreDisplayMode() {
    Record("RestoreDisplayMode");
    modeSet = false;
}

std::int64_t HeadlessDriver::NowNs() const {
    if (!clockStarted_) {
        clockStarted_ = true;
        seenTicks_ = ticks;
    }
    // Unsigned subtraction carries the clock over the wrap of ticks: from 4294967290 to 4 counts
    // as 10 ms. Setting ticks backwards therefore counts as a jump of almost a full wrap forwards.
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

void HeadlessDriver::DoPresent(const FrameView& frame, const PresentOptions& options) {
    const std::span<const Rect> changed =
        options.partial ? options.changed : std::span<const Rect>{};
    // Kept even while inactive, so the window comes back with the newest frame.
    kept_.Keep(frame, changed, !options.partial);
    if (Active())
        Draw(frame, changed, !options.partial);
    else
        kept_.WholeAgain();  // nothing of the window is on the screen
    if (vblank) {
        pacer_.SetRefresh(refreshHz);
        const std::int64_t now = NowNs();
        if (options.waitForRefresh && pacer_.Pending(now)) {
            // Rounded up, since ticks counts whole milliseconds and must not stop short of the
            // blank: 16,666,667 ns left gives 17 ms, not 16.
            const std::int64_t waitMs = (pacer_.ShownAtNs() - now + 999'999) / 1'000'000;
            ticks += static_cast<std::uint32_t>(waitMs);
        }
        // The clock is read again because the wait above may have moved ticks.
        pacer_.Presented(NowNs());
    }
    ++flips;
    lastWaitedForRefresh = options.waitForRefresh;
    lastPartial = options.partial;
    lastChanged.assign(options.changed.begin(), options.changed.end());
    lastFrame.width = frame.width;
    lastFrame.height = frame.height;
    // Rows are packed to the frame's width, dropping any padding in pitch, as Frame::At expects.
    lastFrame.pixels.resize(static_cast<std::size_t>(frame.width) * frame.height);
    for (int y = 0; y < frame.height; ++y)
        std::copy_n(frame.pixels + static_cast<std::ptrdiff_t>(y) * frame.pitch, frame.width,
                    lastFrame.pixels.begin() + static_cast<std::ptrdiff_t>(y) * frame.width);
    if (keepFrames) frames.push_back(lastFrame);
    // Last, so the hook finds the counters and the kept frames already up to date.
    if (onFlip) onFlip(*this, lastFrame);
}

void HeadlessDriver::Draw(const FrameView& frame, std::span<const Rect> changed, bool whole) {
    // TakeWhole stands first so that it runs even when whole is already true; the other way round,
    // the short circuit would skip it.
    whole = kept_.TakeWhole() || whole;
    const int w = screenWidth > 0 ? screenWidth : frame.width;
    const int h = screenHeight > 0 ? screenHeight : frame.height;
    if (screen.width != w || screen.height != h) {
        screen.width = w;
        screen.height = h;
        screen.pixels.assign(static_cast<std::size_t>(w) * h, 0);
    }
    // Built after the resize above, which can move the pixels. A row is w * 2 bytes of 16-bit
    // pixels, so 640 pixels take 1280.
    const ScalerTarget target{screen.pixels.data(), w * 2, w, h, 2, {}};
    if (!scaler_.Fits(frame.width, frame.height, target)) {
        scaler_.Configure(frame.width, frame.height, format_, target);
        whole = true;
    }
    if (whole)
        scaler_.DrawAll(frame, target);
    else
        scaler_.Draw(frame, changed, target);
}

void HeadlessDriver::ShowKeptFrame() {
    // Whole only where the kept frame says the screen needs it.
    if (kept_.Holds() && Active()) Draw(kept_.View(), {}, false);
}

bool HeadlessDriver::Poll(Event& event) {
    // A sweep lasts until Poll returns false. With two events queued, three calls give true, true,
    // false and run onPump once; events it pushes join the same sweep. The flag is set before the
    // hook, so a hook that polls does not start it again.
    if (!sweepStarted_) {
        sweepStarted_ = true;
        ++pumps;
        if (onPump) onPump(*this);
    }
    // Cleared after onPump, so a focus change made there does not cut the next wait short.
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
    // A loop that spins on the clock can end this way: from 100 with a step of 5, reads give 100,
    // then 105.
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
    // Tested before error, which may also be set for a missing file and would turn NotFound into
    // Access.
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
    // A file that shrank since its size was taken gives only the bytes read; one that grew is cut
    // at the earlier size.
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
