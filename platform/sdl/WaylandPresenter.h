// Frames straight onto the window's wl_surface through shared-memory buffers, where SDL on
// Wayland would go through an OpenGL texture. Scaled by the driver's own scaler to the surface's
// device pixels (aspect kept, black bars), only the changed rectangles redrawn and damaged,
// and paced by the compositor's frame callbacks on an event queue of its own, so SDL's events
// stay SDL's. SDL 2.26 damages its window's whole surface at each frame callback of its own,
// so the frames go on a subsurface of ours over it (it passes the input through), and SDL's
// surface holds a black backdrop committed only when the picture is drawn whole.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Damage.h"
#include "platform/Display.h"
#include "platform/Scaler.h"
#include "platform/sdl/DriverChoice.h"

struct SDL_Window;
struct wl_buffer;
struct wl_callback;
struct wl_compositor;
struct wl_display;
struct wl_event_queue;
struct wl_registry;
struct wl_shm;
struct wl_shm_pool;
struct wl_subcompositor;
struct wl_subsurface;
struct wl_surface;

namespace platform::sdl::wayland {

// Connects to the compositor libwayland finds and asks whether it has all the program needs.
// Asked before SDL starts, which does not survive a compositor without a seat.
CompositorAnswer AskCompositor();

class Presenter {
  public:
    // A presenter for the window if it is on Wayland, else null. Throws DriverError when the
    // compositor cannot take shared-memory frames.
    static std::unique_ptr<Presenter> ForWindow(SDL_Window* window, const PixelFormat& format);
    ~Presenter();
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    // Shows the frame. With waitForRefresh it first waits for the frame callback of the last
    // commit, or a bound when the compositor sends none (the surface hidden). A frame that
    // changes nothing is still committed, without a buffer, for its callback: the
    // compositor's own refresh paces every frame. Throws DriverError when the connection
    // fails.
    void Present(const FrameView& frame, const PresentOptions& options);
    // True while the last commit's frame callback has not come, within the bound.
    bool Pending();
    // The compositor connection's descriptor, readable when it has news: waited on beside the
    // wake-up pipe while away.
    int ConnectionFd() const;
    // True once the connection failed (the compositor went away, or refused a request).
    bool ConnectionLost() const;

    // Bound on the wait for a frame callback.
    static constexpr int kCallbackBoundMs = 100;

  private:
    struct Buffer {
        wl_buffer* buffer = nullptr;
        std::uint32_t* pixels = nullptr;
        bool busy = false;  // held by the compositor until it releases it
        Damage stale;       // frame rectangles this buffer does not show yet
    };

    Presenter(SDL_Window* window, wl_display* display, wl_surface* surface,
              const PixelFormat& format);
    void Bind();
    void MakeSubsurface();
    void Commit(bool whole);
    void Resize(int width, int height, int scale);
    void DropBuffers();
    Buffer* FreeBuffer();
    void AddChange(const Rect& frameRect);
    // Dispatches this queue's events, reading the connection for up to timeoutMs first when
    // none are queued. False when the connection failed.
    bool Dispatch(int timeoutMs);
    void CheckConnection();

    static void OnGlobal(void* data, wl_registry* registry, std::uint32_t name,
                         const char* interface, std::uint32_t version);
    static void OnGlobalRemove(void* data, wl_registry* registry, std::uint32_t name);
    static void OnRelease(void* data, wl_buffer* buffer);
    static void OnFrameDone(void* data, wl_callback* callback, std::uint32_t time);

    SDL_Window* window_;
    wl_display* display_;
    wl_surface* surface_;
    PixelFormat format_;
    wl_event_queue* queue_ = nullptr;
    wl_display* displayProxy_ = nullptr;  // the display, its events on our queue
    wl_surface* surfaceProxy_ = nullptr;  // the surface, its callbacks on our queue
    wl_registry* registry_ = nullptr;
    wl_shm* shm_ = nullptr;
    wl_compositor* compositor_ = nullptr;
    wl_subcompositor* subcompositor_ = nullptr;
    wl_surface* frames_ = nullptr;  // where the frames go: our subsurface, or SDL's surface
    wl_surface* child_ = nullptr;
    wl_subsurface* subsurface_ = nullptr;
    wl_buffer* backdrop_ = nullptr;  // black, for SDL's surface under the subsurface

    int fd_ = -1;
    void* memory_ = nullptr;
    std::size_t memoryBytes_ = 0;
    wl_shm_pool* pool_ = nullptr;
    static constexpr int kBuffers = 3;  // one shown, one drawn, one spare for a late release
    Buffer buffers_[kBuffers];
    int width_ = 0, height_ = 0, scale_ = 1;
    Scaler scaler_;  // the X11 window surface's scaler, so both look the same

    // The size of the frames presented; each is whole, so a buffer's stale parts are drawn
    // from the frame at hand.
    int lastW_ = 0, lastH_ = 0;
    bool whole_ = true;
    Damage screen_;  // frame rectangles changed since the last commit

    wl_callback* callback_ = nullptr;
    std::int64_t committedAtMs_ = 0;
};

}  // namespace platform::sdl::wayland
