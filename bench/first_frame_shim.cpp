// LD_PRELOAD into a program that presents through SDL: its first presented frame ends it,
// reporting the time since exec (FirstFrame.h). The program itself is left as built.
#include <dlfcn.h>

#include "bench/FirstFrame.h"

struct SDL_Window;
struct SDL_Renderer;

template <class F>
static F Next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

extern "C" int SDL_UpdateWindowSurface(SDL_Window* window) {
    static const auto next = Next<int (*)(SDL_Window*)>("SDL_UpdateWindowSurface");
    const int result = next(window);
    bench::FirstFrameShown();
    return result;
}

struct SDL_Rect;

extern "C" int SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects, int count) {
    static const auto next =
        Next<int (*)(SDL_Window*, const SDL_Rect*, int)>("SDL_UpdateWindowSurfaceRects");
    const int result = next(window, rects, count);
    bench::FirstFrameShown();
    return result;
}

extern "C" void SDL_RenderPresent(SDL_Renderer* renderer) {
    static const auto next = Next<void (*)(SDL_Renderer*)>("SDL_RenderPresent");
    next(renderer);
    bench::FirstFrameShown();
}
