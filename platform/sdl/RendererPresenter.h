// Frames through an SDL renderer: one streaming texture, scaled to the window by nearest
// neighbour with its aspect kept, between black bars. For displays that cannot take the
// frame's pixels as they are (another depth, or a mode the system refused).
#pragma once

#include <cstdint>

#include "platform/Display.h"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Window;

namespace platform::sdl {

class RendererPresenter {
  public:
    // Makes the renderer: accelerated with vsync if it can be had, then without, then in
    // software. The OpenGL one may make the window anew (and its native handle with it).
    // Throws DriverError when none can be had.
    RendererPresenter(SDL_Window* window, const PixelFormat& format);
    ~RendererPresenter();
    RendererPresenter(const RendererPresenter&) = delete;
    RendererPresenter& operator=(const RendererPresenter&) = delete;

    // Readies frames of width x height: the texture, and the scaling to the window.
    void Prepare(int width, int height);
    // Shows a frame of the prepared size. With waitForRefresh the renderer waits for the
    // refresh where it can be switched to.
    void Present(const FrameView& frame, bool waitForRefresh);

  private:
    SDL_Window* window_;
    PixelFormat format_;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int textureWidth_ = 0, textureHeight_ = 0;
    bool widening_ = false;  // the texture is in the window's 32-bit format
    Widener widen_;
    bool vsyncOn_ = false;
    bool vsyncSwitchable_ = true;
};

}  // namespace platform::sdl
