// The least an SDL2 program does to show a frame: open a 640 x 480 window, fill its surface,
// present it once. The start-up the program's own is compared with.
#include <SDL.h>

#include <cstdio>

#include "bench/FirstFrame.h"

int main() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "minimal_sdl: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("minimal", 0, 0, 640, 480, SDL_WINDOW_BORDERLESS);
    SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
    if (!surface) {
        std::fprintf(stderr, "minimal_sdl: %s\n", SDL_GetError());
        return 1;
    }
    SDL_FillRect(surface, nullptr, 0);
    SDL_UpdateWindowSurface(window);
    bench::FirstFrameShown();
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
