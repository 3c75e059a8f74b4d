/*
 * Composes a frame pass with SDL2 and SDL_ttf on an off-screen 640 x 480 RGB565 surface. The
 * constructor does the one-time work: it loads the strip, builds the keyed banner overlay and
 * opens the text font. Both kinds of pass start from Background, which steps the animation, clears
 * the surface and lays strip and overlay, and then put three lines of text on top. They share the
 * pass counter and strip frame, so either kind moves the same animation on.
 */
#include "bench/SdlPeer.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <stdexcept>

namespace bench {

namespace {

constexpr int kBannerX = 170, kBannerY = 225, kFrameW = 300, kFrameH = 30;
// The program's default font is 8.25 pt at 96 dpi: an 11-pixel em, which is 11 pt at
// SDL_ttf's 72 dpi. The banner is 22 pt at 96 dpi.
constexpr int kTextPixels = 11;
constexpr int kBannerPoints = 22;
constexpr SDL_Color kWhite{255, 255, 255, 255};

[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(what + ": " + SDL_GetError());
}

SDL_Surface* Rgb565(int w, int h) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 16, SDL_PIXELFORMAT_RGB565);
    if (!s) Fail("SDL_CreateRGBSurfaceWithFormat");
    return s;
}

}  // namespace

SdlPeer::SdlPeer(const std::string& stripBmp, const std::string& textFile,
                 const std::string& bannerFile, std::array<std::string, 3> lines)
    : lines_(std::move(lines)) {
    if (TTF_Init() != 0) Fail("TTF_Init");
    back_ = Rgb565(640, 480);
    SDL_Surface* loaded = SDL_LoadBMP(stripBmp.c_str());
    if (!loaded) Fail("SDL_LoadBMP " + stripBmp);
    // Converted once to the back surface's format, so that the blit in each pass has no pixel
    // format to convert.
    strip_ = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB565, 0);
    SDL_FreeSurface(loaded);
    if (!strip_) Fail("SDL_ConvertSurfaceFormat");

    // The banner: white letters on black, white keyed out.
    overlay_ = Rgb565(kFrameW, kFrameH);
    SDL_FillRect(overlay_, nullptr, 0);
    // 22 points at 96 dpi make an em of about 29.3 pixels (22 * 96 / 72), against an overlay 30
    // pixels high.
    TTF_Font* banner = TTF_OpenFontDPI(bannerFile.c_str(), kBannerPoints, 96, 96);
    if (!banner) Fail("TTF_OpenFontDPI " + bannerFile);
    TTF_SetFontHinting(banner, TTF_HINTING_MONO);
    SDL_Surface* letters = TTF_RenderUTF8_Solid(banner, "www.example.com", kWhite);
    if (!letters) Fail("TTF_RenderUTF8_Solid");
    SDL_Rect at{5, 0, 0, 0};
    SDL_BlitSurface(letters, nullptr, overlay_, &at);
    SDL_FreeSurface(letters);
    TTF_CloseFont(banner);
    // With white keyed out, the strip shows through the letters while the black around them covers
    // it.
    SDL_SetColorKey(overlay_, SDL_TRUE, SDL_MapRGB(overlay_->format, 255, 255, 255));

    font_ = TTF_OpenFont(textFile.c_str(), kTextPixels);
    if (!font_) Fail("TTF_OpenFont " + textFile);
    TTF_SetFontHinting(font_, TTF_HINTING_MONO);
}

SdlPeer::~SdlPeer() {
    // Entries never rendered are still null, which SDL_FreeSurface ignores. The font has to be
    // closed before TTF_Quit.
    for (SDL_Surface* s : cached_) SDL_FreeSurface(s);
    if (font_) TTF_CloseFont(font_);
    SDL_FreeSurface(overlay_);
    SDL_FreeSurface(strip_);
    SDL_FreeSurface(back_);
    TTF_Quit();
}

void SdlPeer::AdvanceFrame() {
    // The program's pace at 1000 passes a second: a strip step every 48th pass.
    if (++pass_ % 48 == 0) frame_ = (frame_ + 1) % 20;
}

void SdlPeer::Background() {
    AdvanceFrame();
    SDL_FillRect(back_, nullptr, 0);
    // The frames are stacked vertically: frame 3 starts at row 90 of the strip.
    SDL_Rect source{0, frame_ * kFrameH, kFrameW, kFrameH};
    SDL_Rect at{kBannerX, kBannerY, 0, 0};
    SDL_BlitSurface(strip_, &source, back_, &at);
    // SDL_BlitSurface writes the rectangle it really drew back into `at`, so the position is set
    // again for the overlay.
    at = {kBannerX, kBannerY, 0, 0};
    SDL_BlitSurface(overlay_, nullptr, back_, &at);
}

void SdlPeer::PassRendered() {
    Background();
    for (int i = 0; i < 3; ++i) {
        SDL_Surface* text = TTF_RenderUTF8_Solid(font_, lines_[i].c_str(), kWhite);
        if (!text) Fail("TTF_RenderUTF8_Solid");
        SDL_Rect at{10, 10 + 15 * i, 0, 0};
        SDL_BlitSurface(text, nullptr, back_, &at);
        SDL_FreeSurface(text);
    }
}

void SdlPeer::PassCached() {
    Background();
    for (int i = 0; i < 3; ++i) {
        // The null test matters on the first pass: cachedText_ starts out empty and would
        // otherwise match an empty line.
        if (!cached_[i] || cachedText_[i] != lines_[i]) {
            SDL_FreeSurface(cached_[i]);
            cached_[i] = TTF_RenderUTF8_Solid(font_, lines_[i].c_str(), kWhite);
            if (!cached_[i]) Fail("TTF_RenderUTF8_Solid");
            // Recorded only after the render succeeded; a failure leaves the surface null, so a
            // later pass tries again.
            cachedText_[i] = lines_[i];
        }
        SDL_Rect at{10, 10 + 15 * i, 0, 0};
        SDL_BlitSurface(cached_[i], nullptr, back_, &at);
    }
}

}  // namespace bench
