/*
 * Passes each request to the shared checks and then to the driver's own virtual call, so a check
 * that throws leaves the driver untouched.
 */
#include "platform/Display.h"

namespace platform {

void Display::CreateWindow(const WindowDesc& desc) {
    checks_.CreateWindow(desc);
    DoCreateWindow(desc);
    // Reached only when the driver's call returns, so a creation that throws is not reported to
    // the checks as a window.
    checks_.WindowCreated();
}

void Display::ShowWindow() {
    checks_.Require("ShowWindow");
    DoShowWindow();
}

void Display::SetExclusive(bool exclusive) {
    checks_.SetExclusive(exclusive);
    DoSetExclusive(exclusive);
}

void Display::SetDisplayMode(int width, int height, int bitsPerPixel) {
    checks_.SetDisplayMode(width, height, bitsPerPixel);
    DoSetDisplayMode(width, height, bitsPerPixel);
}

void Display::RestoreDisplayMode() {
    checks_.RestoreDisplayMode();
    DoRestoreDisplayMode();
}

void Display::Present(const FrameView& frame, const PresentOptions& options) {
    checks_.Present(frame);
    DoPresent(frame, options);
}

}  // namespace platform
