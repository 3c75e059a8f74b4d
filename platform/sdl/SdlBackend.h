// The real display: one SDL2 window that takes the screen for exclusive use. SDL itself
// stays inside SdlBackend.cpp.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/Backend.h"

namespace platform {

class SdlBackend final : public Backend {
  public:
    // How frames reach the screen: settled when the mode is set, looked at again when the
    // window is shown (only then does a refused mode switch show).
    enum class PresentPath {
        Undecided,
        WindowSurface,  // rows copied straight into the window's own 16-bit surface
        Renderer,       // one streaming texture, scaled to the window with aspect kept
    };

    SdlBackend();
    ~SdlBackend() override;
    SdlBackend(const SdlBackend&) = delete;
    SdlBackend& operator=(const SdlBackend&) = delete;

    void CreateWindow(const WindowDesc& desc) override;
    void ShowWindow() override;
    std::intptr_t WindowHandle() const override;

    void SetExclusive(bool exclusive) override;
    void SetDisplayMode(int width, int height, int bitsPerPixel) override;
    void RestoreDisplayMode() override;
    PixelFormat Format() const override;

    void Present(const std::uint16_t* pixels, int pitchPixels, int width, int height,
                 bool waitForVsync) override;

    bool Active() const override;
    std::uint32_t LossCount() const override;

    bool PollEvent(Event& event) override;

    std::uint32_t TicksMs() override;

    // For tests and benchmarks: the path Present takes now.
    PresentPath CurrentPresentPath() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
