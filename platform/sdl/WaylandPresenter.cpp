/*
 * Shows frames on Wayland from shared-memory buffers, over the connection SDL opened but with an
 * event queue of its own, so that neither side handles the other's events. Bind finds the
 * compositor's interfaces and sets the surface to draw on; Present resizes the buffers where
 * needed, draws what is stale into a free one and commits it. The compositor's answers, a buffer
 * released or a frame callback done, change state only while Dispatch or a round trip runs the
 * queue. AskCompositor stands apart: it looks at the compositor over a short connection of its
 * own.
 */
#include "platform/sdl/WaylandPresenter.h"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <SDL.h>
#include <SDL_syswm.h>
#include <wayland-client.h>

#include "platform/Clock.h"
#include "platform/DriverError.h"

namespace platform::sdl::wayland {

namespace {

std::int64_t NowMs() {
    return MonotonicNs() / 1'000'000;
}

// One interface the program cannot do without, and the words for it in a message. A table of these
// ends with a null interface, where NoteGlobal stops.
struct Needed {
    const char* interface;
    const char* what;
    bool offered = false;
};

void NoteGlobal(void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
    for (Needed* n = static_cast<Needed*>(data); n->interface; ++n)
        if (std::strcmp(n->interface, interface) == 0) n->offered = true;
}
// Nothing to do, but the entry has to be there: libwayland aborts on an event whose handler is
// null.
void IgnoreRemove(void*, wl_registry*, std::uint32_t) {}
constexpr wl_registry_listener kNoteGlobals{NoteGlobal, IgnoreRemove};

}  // namespace

CompositorAnswer AskCompositor() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) return {};
    Needed needed[] = {{"wl_compositor", "surfaces"},
                       {"wl_shm", "shared-memory buffers"},
                       {"xdg_wm_base", "desktop windows"},
                       {"wl_seat", "seat"},
                       {nullptr, nullptr}};
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kNoteGlobals, needed);
    // The compositor announces its globals before it answers the round trip, so afterwards
    // `needed` is complete.
    const bool answered = wl_display_roundtrip(display) >= 0;
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    if (!answered) return {CompositorAnswer::State::Silent, {}};
    std::string missing;
    for (const Needed& n : needed) {
        // With only wl_shm and xdg_wm_base offered, the text becomes "surfaces (wl_compositor),
        // seat (wl_seat)".
        if (!n.interface || n.offered) continue;
        missing += missing.empty() ? "" : ", ";
        missing += std::string(n.what) + " (" + n.interface + ")";
    }
    if (missing.empty()) return {CompositorAnswer::State::Usable, {}};
    return {CompositorAnswer::State::Lacking, missing};
}

// Null when the window is not on Wayland. When Bind throws, the half-made presenter is destroyed
// on the way out, which is why the destructor tests each pointer.
std::unique_ptr<Presenter> Presenter::ForWindow(SDL_Window* window, const PixelFormat& format) {
    SDL_SysWMinfo info;
    // SDL reads the version to know which layout of the struct the caller was built with, so it is
    // filled in before the call.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) return nullptr;
    std::unique_ptr<Presenter> p(
        new Presenter(window, info.info.wl.display, info.info.wl.surface, format));
    p->Bind();
    return p;
}

int Presenter::ConnectionFd() const {
    return wl_display_get_fd(display_);
}

bool Presenter::ConnectionLost() const {
    return wl_display_get_error(display_) != 0;
}

Presenter::Presenter(SDL_Window* window, wl_display* display, wl_surface* surface,
                     const PixelFormat& format)
    : window_(window), display_(display), surface_(surface), format_(format) {}

// What hangs on another object goes first: the subsurface before its surface, the buffers before
// wl_shm, and the queue last, once no proxy is attached to it. The display and the window's
// surface are SDL's and are left alone.
Presenter::~Presenter() {
    if (callback_) wl_callback_destroy(callback_);
    DropBuffers();
    if (subsurface_) wl_subsurface_destroy(subsurface_);
    if (child_) wl_surface_destroy(child_);
    if (subcompositor_) wl_subcompositor_destroy(subcompositor_);
    if (compositor_) wl_compositor_destroy(compositor_);
    if (shm_) wl_shm_destroy(shm_);
    if (registry_) wl_registry_destroy(registry_);
    if (surfaceProxy_) wl_proxy_wrapper_destroy(surfaceProxy_);
    if (displayProxy_) wl_proxy_wrapper_destroy(displayProxy_);
    if (queue_) wl_event_queue_destroy(queue_);
}

void Presenter::Bind() {
    queue_ = wl_display_create_queue(display_);
    // Objects made through a wrapper start out on the wrapper's queue, while SDL's own proxies
    // keep theirs. Changing the queue of SDL's proxy itself would take SDL's events away from it.
    displayProxy_ = static_cast<wl_display*>(wl_proxy_create_wrapper(display_));
    surfaceProxy_ = static_cast<wl_surface*>(wl_proxy_create_wrapper(surface_));
    if (!queue_ || !displayProxy_ || !surfaceProxy_)
        throw DriverError("cannot present on Wayland: out of memory");
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(displayProxy_), queue_);
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(surfaceProxy_), queue_);
    registry_ = wl_display_get_registry(displayProxy_);
    static constexpr wl_registry_listener listener{OnGlobal, OnGlobalRemove};
    wl_registry_add_listener(registry_, &listener, this);
    if (wl_display_roundtrip_queue(display_, queue_) < 0)
        throw DriverError("cannot present on Wayland: the compositor does not answer");
    // Only wl_shm is indispensable; without the compositor or subcompositor interface
    // MakeSubsurface falls back to the window's surface.
    if (!shm_)
        throw DriverError(
            "cannot present on Wayland: the compositor offers no shared-memory buffers (wl_shm)");
    MakeSubsurface();
}

void Presenter::MakeSubsurface() {
    frames_ = surfaceProxy_;
    if (!compositor_ || !subcompositor_) return;  // then on SDL's surface, damaged whole
    child_ = wl_compositor_create_surface(compositor_);
    subsurface_ = wl_subcompositor_get_subsurface(subcompositor_, child_, surface_);
    // Its commits show at once, without one of SDL's surface.
    wl_subsurface_set_desync(subsurface_);
    // Clicks go through to SDL's surface, where SDL looks for them.
    wl_region* none = wl_compositor_create_region(compositor_);
    // An empty region takes no input, where an unset one would take all of it. The request copies
    // the region, so it can be destroyed at once.
    wl_surface_set_input_region(child_, none);
    wl_region_destroy(none);
    frames_ = child_;
}

// Called for each global during Bind's round trip. The first of each interface is kept; the null
// tests keep a second announcement from replacing, and so leaking, a bound object.
void Presenter::OnGlobal(void* data, wl_registry* registry, std::uint32_t name,
                         const char* interface, std::uint32_t version) {
    auto* self = static_cast<Presenter*>(data);
    if (!self->shm_ && std::strcmp(interface, wl_shm_interface.name) == 0)
        self->shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    // Version 3 is the first with a buffer scale.
    if (!self->compositor_ && std::strcmp(interface, wl_compositor_interface.name) == 0 &&
        version >= 3)
        self->compositor_ = static_cast<wl_compositor*>(
            wl_registry_bind(registry, name, &wl_compositor_interface, std::min(version, 4u)));
    if (!self->subcompositor_ && std::strcmp(interface, wl_subcompositor_interface.name) == 0)
        self->subcompositor_ = static_cast<wl_subcompositor*>(
            wl_registry_bind(registry, name, &wl_subcompositor_interface, 1));
}

void Presenter::OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}

// The compositor has finished reading the buffer, so FreeBuffer may hand it out again. `data` is
// the entry of buffers_ that Resize registered.
void Presenter::OnRelease(void* data, wl_buffer*) {
    static_cast<Buffer*>(data)->busy = false;
}

void Presenter::OnFrameDone(void* data, wl_callback* callback, std::uint32_t) {
    auto* self = static_cast<Presenter*>(data);
    wl_callback_destroy(callback);
    if (self->callback_ == callback) self->callback_ = nullptr;
}

// Puts every field back to its unmade state, so it can follow a Resize that threw halfway and can
// run twice. The zero size makes the next Present call Resize again.
void Presenter::DropBuffers() {
    for (Buffer& b : buffers_) {
        if (b.buffer) wl_buffer_destroy(b.buffer);
        b = Buffer{};
    }
    if (backdrop_) wl_buffer_destroy(backdrop_);
    backdrop_ = nullptr;
    if (pool_) wl_shm_pool_destroy(pool_);
    pool_ = nullptr;
    if (memory_) munmap(memory_, memoryBytes_);
    memory_ = nullptr;
    memoryBytes_ = 0;
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    width_ = height_ = 0;
}

// Lays all buffers out in one mapping, one after the other, with the backdrop last if there is a
// subsurface. At 1920 x 1080 each takes 1920 * 1080 * 4 = 8294400 bytes, so the second starts at
// that offset.
void Presenter::Resize(int width, int height, int scale) {
    DropBuffers();
    const auto bufferBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    // A fresh memfd reads as zeros, which is black: the backdrop is never drawn.
    const std::size_t bytes = bufferBytes * (kBuffers + (child_ ? 1 : 0));
    fd_ = memfd_create("tarnavel-frames", MFD_CLOEXEC);
    if (fd_ < 0 || ftruncate(fd_, static_cast<off_t>(bytes)) != 0)
        throw DriverError(std::string("cannot make the frame buffers: ") + std::strerror(errno));
    memory_ = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (memory_ == MAP_FAILED) {
        // MAP_FAILED is not null, and DropBuffers would try to unmap it.
        memory_ = nullptr;
        throw DriverError(std::string("cannot map the frame buffers: ") + std::strerror(errno));
    }
    memoryBytes_ = bytes;
    pool_ = wl_shm_create_pool(shm_, fd_, static_cast<std::int32_t>(bytes));
    static constexpr wl_buffer_listener listener{OnRelease};
    for (int i = 0; i < kBuffers; ++i) {
        Buffer& b = buffers_[i];
        b.buffer = wl_shm_pool_create_buffer(pool_, static_cast<std::int32_t>(bufferBytes) * i,
                                             width, height, width * 4, WL_SHM_FORMAT_XRGB8888);
        b.pixels = reinterpret_cast<std::uint32_t*>(static_cast<char*>(memory_) + bufferBytes * i);
        // A new buffer holds no picture yet, so its first drawing must cover everything, bars
        // included.
        b.stale.AddWhole();
        wl_buffer_add_listener(b.buffer, &listener, &b);
    }
    if (child_)
        backdrop_ =
            wl_shm_pool_create_buffer(pool_, static_cast<std::int32_t>(bufferBytes) * kBuffers,
                                      width, height, width * 4, WL_SHM_FORMAT_XRGB8888);
    // Recorded only once all is made: after a throw above, the size is still zero and the next
    // frame tries again.
    width_ = width;
    height_ = height;
    scale_ = scale;
    whole_ = true;
    if (child_) {
        // Opaque, the compositor need not draw SDL's surface beneath it, nor blend.
        wl_region* all = wl_compositor_create_region(compositor_);
        // Regions are measured in surface units, not buffer pixels: a buffer 3840 wide at scale 2
        // gives 1920.
        wl_region_add(all, 0, 0, width / scale, height / scale);
        wl_surface_set_opaque_region(child_, all);
        wl_region_destroy(all);
    }
}

// Null while the compositor holds them all. Drawing into a busy one could show a half-drawn frame.
Presenter::Buffer* Presenter::FreeBuffer() {
    for (Buffer& b : buffers_)
        if (!b.busy) return &b;
    return nullptr;
}

// Two kinds of record are kept: `stale` is what one buffer lacks since it was last drawn,
// `screen_` what has changed since a buffer was last committed.
void Presenter::AddChange(const Rect& r) {
    for (Buffer& b : buffers_) b.stale.Add(r);
    screen_.Add(r);
}

void Presenter::Present(const FrameView& frame, const PresentOptions& options) {
    if (options.waitForRefresh) {
        // The wait is bounded because a compositor may hold back frame callbacks, for instance
        // while the window is hidden.
        while (callback_ && NowMs() - committedAtMs_ < kCallbackBoundMs)
            if (!Dispatch(static_cast<int>(kCallbackBoundMs - (NowMs() - committedAtMs_)))) break;
        CheckConnection();
    }

    // The surface's size in device pixels, and how many of them make one of its own.
    int w = 0, h = 0, logicalW = 0, logicalH = 0;
    SDL_GetWindowSizeInPixels(window_, &w, &h);
    SDL_GetWindowSize(window_, &logicalW, &logicalH);
    // Whole numbers only: 3840 pixels over 1920 units give 2, but 2880 over 1920 give 1.
    int scale = logicalW > 0 ? std::max(1, w / logicalW) : 1;
    if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(frames_)) <
        WL_SURFACE_SET_BUFFER_SCALE_SINCE_VERSION)
        scale = 1;
    // A buffer's sides must be multiples of its scale. 3841 pixels over 1920 units give scale 2
    // and a remainder of 1, so such a size is not used either.
    if (w <= 0 || h <= 0 || w % scale || h % scale) {
        // Not configured yet: the frame as it is.
        w = frame.width;
        h = frame.height;
        scale = 1;
    }
    if (w != width_ || h != height_ || scale != scale_) Resize(w, h, scale);
    // Change rectangles are in frame coordinates and mean nothing for a picture scaled from
    // another frame size.
    if (frame.width != lastW_ || frame.height != lastH_) {
        lastW_ = frame.width;
        lastH_ = frame.height;
        whole_ = true;
    }

    // The exchange stands first so that the flag is cleared even when the caller asks for a whole
    // frame anyway.
    const bool whole = std::exchange(whole_, false) || !options.partial;
    if (whole) {
        for (Buffer& b : buffers_) b.stale.AddWhole();
        screen_.AddWhole();
    } else {
        for (const Rect& r : options.changed) AddChange(r);
    }
    Buffer* b = nullptr;
    // An unchanged frame needs no buffer and goes straight to the commit.
    if (!screen_.Empty()) {
        b = FreeBuffer();
        for (const std::int64_t until = NowMs() + kCallbackBoundMs; !b && NowMs() < until;) {
            if (!Dispatch(static_cast<int>(until - NowMs()))) break;
            b = FreeBuffer();
        }
        CheckConnection();
    }
    // With no free buffer the changes wait for the next frame; the commit still paces.
    if (b) {
        const ScalerTarget target{b->pixels, width_ * 4, width_, height_, 4, kXrgb8888};
        if (!scaler_.Fits(lastW_, lastH_, target))
            scaler_.Configure(lastW_, lastH_, format_, target);
        // The buffer may have missed several frames. If A took change 1 and B now takes change 2,
        // B lacks both and gets both drawn, while the damage below names only change 2.
        if (b->stale.Whole())
            scaler_.DrawAll(frame, target);
        else
            scaler_.Draw(frame, b->stale.Rects(), target);
        b->stale.Clear();
        wl_surface_attach(frames_, b->buffer, 0, 0);
        wl_surface_set_buffer_scale(frames_, scale_);
        // The damage is what changed since the last commit, less than this buffer may have
        // needed; drawn once more (a few pixels) the scaler names its buffer rectangles.
        const Rect all[] = {{0, 0, width_, height_}};
        const std::span<const Rect> damage = screen_.Whole()
                                                 ? std::span<const Rect>(all)
                                                 : scaler_.Draw(frame, screen_.Rects(), target);
        for (const Rect& d : damage)
            wl_surface_damage_buffer(frames_, d.left, d.top, d.right - d.left, d.bottom - d.top);
        screen_.Clear();
        // From here the pixels are the compositor's until OnRelease.
        b->busy = true;
    }
    // Without a new buffer attached, the surface keeps its picture, and the commit still brings a
    // frame callback to wait for.
    Commit(whole);
}

void Presenter::Commit(bool whole) {
    // Only the newest commit's callback paces; an older one still on its way is dropped.
    if (callback_) wl_callback_destroy(callback_);
    // The callback belongs to the commit that follows it, so it has to be requested before that
    // commit.
    callback_ = wl_surface_frame(frames_);
    static constexpr wl_callback_listener listener{OnFrameDone};
    wl_callback_add_listener(callback_, &listener, this);
    wl_surface_commit(frames_);
    if (whole && backdrop_) {
        // SDL's surface maps the subsurface; after a resize or a return it may hold nothing.
        wl_surface_attach(surfaceProxy_, backdrop_, 0, 0);
        wl_surface_set_buffer_scale(surfaceProxy_, scale_);
        wl_surface_damage_buffer(surfaceProxy_, 0, 0, width_, height_);
        wl_surface_commit(surfaceProxy_);
    }
    // Both the wait in Present and Pending measure their bound from this moment.
    committedAtMs_ = NowMs();
    wl_display_flush(display_);
    CheckConnection();
}

// Handles what has arrived without waiting, then says whether the last commit's callback is still
// due. Past the bound it answers false, so a callback that never comes cannot hold up the caller
// for good.
bool Presenter::Pending() {
    if (!callback_ || !Dispatch(0)) return false;
    return callback_ && NowMs() - committedAtMs_ < kCallbackBoundMs;
}

// Runs our queue, waiting at most `timeoutMs` for something to arrive. True does not say that the
// awaited event came, as the data may have been SDL's or the time may have run out: callers look
// at their own state again. False tells them to stop waiting.
bool Presenter::Dispatch(int timeoutMs) {
    if (wl_display_dispatch_queue_pending(display_, queue_) != 0) return true;
    // Reading may bring SDL's events as well: they wait in SDL's own queue for its pump.
    while (wl_display_prepare_read_queue(display_, queue_) != 0)
        if (wl_display_dispatch_queue_pending(display_, queue_) < 0) return false;
    // Our requests must be sent before sleeping, or the compositor might have nothing to answer.
    wl_display_flush(display_);
    pollfd p{wl_display_get_fd(display_), POLLIN, 0};
    // A negative time would make poll wait without end, and the callers' subtraction can go below
    // zero when the clock moves on between two readings.
    const int ready = poll(&p, 1, std::max(0, timeoutMs));
    if (ready > 0) {
        if (wl_display_read_events(display_) < 0) return false;
    } else {
        // An announced read has to be either done or cancelled; left open, it would block other
        // threads reading this connection.
        wl_display_cancel_read(display_);
        if (ready < 0 && errno != EINTR) return false;
    }
    // Reading only sorts events into their queues; the handlers for ours run here.
    return wl_display_dispatch_queue_pending(display_, queue_) >= 0;
}

void Presenter::CheckConnection() {
    if (const int error = wl_display_get_error(display_))
        throw DriverError(std::string("the Wayland display connection was lost: ") +
                          std::strerror(error));
}

}  // namespace platform::sdl::wayland
