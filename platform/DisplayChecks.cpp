/*
 * Refuses bad display calls by throwing DriverError before any state changes. The checks rest on
 * whether the window exists, whether use is exclusive, and the mode's size, where 0x0 means no
 * mode. CreateWindow only checks; until WindowCreated is called, Require throws. Exclusive use
 * must come before SetDisplayMode, and the mode's size then binds the frames Present takes.
 */
#include "platform/DisplayChecks.h"

#include <cstddef>
#include <string>

#include "platform/Display.h"
#include "platform/DriverError.h"

namespace platform {

namespace {

constexpr int kMaxIconSide = 1024;  // pixels
constexpr int kMaxPitch = 1 << 20;  // pixels; keeps pitch * 2 within an int

std::string Size(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

bool Fits(int width, int height, int most) {
    return width > 0 && height > 0 && width <= most && height <= most;
}

}  // namespace

// Const, so created_ stays false if the driver fails afterwards, and the call can be tried again.
// An empty icon list passes.
void DisplayChecks::CreateWindow(const WindowDesc& desc) const {
    if (created_) throw DriverError("CreateWindow: the window has been created already");
    if (!Fits(desc.width, desc.height, kMaxDisplaySide))
        throw DriverError("CreateWindow: a " + Size(desc.width, desc.height) +
                          " window cannot be made");
    for (const IconImage& image : desc.icon) {
        if (!Fits(image.width, image.height, kMaxIconSide))
            throw DriverError("CreateWindow: a " + Size(image.width, image.height) +
                              " icon image cannot be used");
        // Fits has ruled out negative sides, which would turn huge in this cast. A 32x32 image
        // must hold exactly 1024 pixels.
        const auto pixels = static_cast<std::size_t>(image.width) * image.height;
        if (image.argb.size() != pixels)
            throw DriverError("CreateWindow: the " + Size(image.width, image.height) +
                              " icon image holds " + std::to_string(image.argb.size()) +
                              " pixels, not " + std::to_string(pixels));
    }
}

void DisplayChecks::Require(const char* call) const {
    if (!created_) throw DriverError(std::string(call) + ": the window has not been created");
}

void DisplayChecks::SetExclusive(bool exclusive) {
    Require("SetExclusive");
    exclusive_ = exclusive;
    // Leaving exclusive use gives the mode back as well.
    if (!exclusive) modeWidth_ = modeHeight_ = 0;
}

void DisplayChecks::SetDisplayMode(int width, int height, int bitsPerPixel) {
    Require("SetDisplayMode");
    if (bitsPerPixel != 16)
        throw DriverError("SetDisplayMode: only 16-bit modes can be had, not " +
                          std::to_string(bitsPerPixel) + "-bit");
    if (!Fits(width, height, kMaxDisplaySide))
        throw DriverError("SetDisplayMode: there is no " + Size(width, height) + " mode");
    if (!exclusive_) throw DriverError("SetDisplayMode: needs exclusive use of the display");
    // Stored only after every check, so a refused call keeps the earlier mode.
    modeWidth_ = width;
    modeHeight_ = height;
}

void DisplayChecks::RestoreDisplayMode() {
    Require("RestoreDisplayMode");
    // exclusive_ stays as it was, so a new mode can be set without asking for exclusive use again.
    modeWidth_ = modeHeight_ = 0;
}

void DisplayChecks::Present(const FrameView& frame) const {
    Require("Present");
    const int w = frame.width, h = frame.height;
    if (!frame.pixels) throw DriverError("Present: no pixels were given");
    if (!Fits(w, h, kMaxDisplaySide))
        throw DriverError("Present: a " + Size(w, h) + " frame cannot be shown");
    // Counted in pixels, not bytes: for a width of 640, 639 is refused while 640 and 1280 pass.
    // Negative pitches fail too, as w is positive here.
    if (frame.pitch < w || frame.pitch > kMaxPitch)
        throw DriverError("Present: a pitch of " + std::to_string(frame.pitch) +
                          " pixels does not fit a width of " + std::to_string(w));
    // Both mode sides are set and cleared together, so testing the width is enough.
    if (modeWidth_ > 0 && (w != modeWidth_ || h != modeHeight_))
        throw DriverError("Present: a " + Size(w, h) + " frame on a " +
                          Size(modeWidth_, modeHeight_) + " display mode");
}

}  // namespace platform
