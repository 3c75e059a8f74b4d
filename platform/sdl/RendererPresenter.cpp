/*
 * Draws 16-bit frames through an SDL renderer that the constructor picks once and the object keeps
 * for life. Prepare has to come before Present: it makes the texture and decides whether rows go
 * up as they are or are widened to the window's format. Present follows that decision and takes
 * the row count and width from the texture, not from the frame, so a new frame size needs another
 * Prepare.
 */
#include "platform/sdl/RendererPresenter.h"

#include <cstddef>
#include <string>

#include <SDL.h>

#include "platform/DriverError.h"
#include "platform/sdl/SdlFail.h"

namespace platform::sdl {

namespace {

// SDL's software renderer scales from another format through its generic per-pixel blitter
// (some 160 instructions a pixel); from the window's own format it is a plain stretch. So
// there the frame is widened to the window's format on upload.
bool WidenOnUpload(SDL_Renderer* renderer, Uint32 windowFormat) {
    SDL_RendererInfo info{};
    // Each pixel must be one 32-bit word with 8-bit channels and no alpha: XRGB8888 passes,
    // ARGB8888 does not. A failed query counts as no, and the frame keeps its own format.
    return SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) &&
           SDL_BYTESPERPIXEL(windowFormat) == 4 && !SDL_ISPIXELFORMAT_ALPHA(windowFormat) &&
           SDL_PIXELTYPE(windowFormat) == SDL_PIXELTYPE_PACKED32 &&
           SDL_PIXELLAYOUT(windowFormat) == SDL_PACKEDLAYOUT_8888;
}

}  // namespace

RendererPresenter::RendererPresenter(SDL_Window* window, const PixelFormat& format)
    : window_(window), format_(format) {
    renderer_ =
        SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) Fail("cannot draw to the window");
    SDL_RendererInfo info{};
    // Read back rather than assumed, as the fallbacks are made without asking for vsync; Present
    // compares against this.
    SDL_GetRendererInfo(renderer_, &info);
    vsyncOn_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);  // the bars beside the picture
}

RendererPresenter::~RendererPresenter() {
    // The texture goes first, because destroying a renderer also frees its textures.
    if (texture_) SDL_DestroyTexture(texture_);
    SDL_DestroyRenderer(renderer_);
}

void RendererPresenter::Prepare(int width, int height) {
    // A texture of the right size is kept, so repeated calls with one size only set the scaling
    // again.
    if (!texture_ || textureWidth_ != width || textureHeight_ != height) {
        if (texture_) SDL_DestroyTexture(texture_);
        texture_ = nullptr;
        const Uint32 windowFormat = SDL_GetWindowPixelFormat(window_);
        widening_ = WidenOnUpload(renderer_, windowFormat);
        Uint32 textureFormat = SdlFormat(format_);
        if (widening_) {
            int bpp = 0;
            Uint32 r = 0, g = 0, b = 0, a = 0;
            SDL_PixelFormatEnumToMasks(windowFormat, &bpp, &r, &g, &b, &a);
            widen_ = Widener(format_, Format32{r, g, b});
            textureFormat = windowFormat;
        }
        texture_ =
            SDL_CreateTexture(renderer_, textureFormat, SDL_TEXTUREACCESS_STREAMING, width, height);
        if (!texture_)
            Fail("cannot make the " + std::to_string(width) + "x" + std::to_string(height) +
                 " frame texture");
        textureWidth_ = width;
        textureHeight_ = height;
        SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
    }
    // Scales to the window with the aspect kept; the rest is cleared to the bars.
    if (SDL_RenderSetLogicalSize(renderer_, width, height) != 0) Fail("cannot scale the frame");
}

void RendererPresenter::Present(const FrameView& frame, bool waitForRefresh) {
    if (vsyncSwitchable_ && vsyncOn_ != waitForRefresh) {
        if (SDL_RenderSetVSync(renderer_, waitForRefresh ? 1 : 0) == 0)
            vsyncOn_ = waitForRefresh;
        else
            vsyncSwitchable_ = false;  // this renderer keeps what it was made with
    }
    if (!widening_) {
        // The frame's pitch counts pixels and SDL wants bytes: 640 becomes 1280.
        const int pitchBytes = frame.pitch * static_cast<int>(sizeof(std::uint16_t));
        if (SDL_UpdateTexture(texture_, nullptr, frame.pixels, pitchBytes) != 0)
            Fail("cannot show the frame");
    } else {
        void* dst = nullptr;
        int dstPitch = 0;
        if (SDL_LockTexture(texture_, nullptr, &dst, &dstPitch) != 0) Fail("cannot show the frame");
        // The locked pitch is in bytes and may exceed the row's width, the frame's is in pixels.
        // With pitches of 2560 and 640, row 2 starts at byte 5120 and pixel 1280.
        for (int y = 0; y < textureHeight_; ++y)
            widen_.Row(reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(dst) +
                                                        static_cast<std::ptrdiff_t>(y) * dstPitch),
                       frame.pixels + static_cast<std::ptrdiff_t>(y) * frame.pitch, textureWidth_);
        SDL_UnlockTexture(texture_);
    }
    // The clear repaints the bars every frame, since a presented back buffer's contents cannot be
    // relied on.
    if (SDL_RenderClear(renderer_) != 0 ||
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr) != 0)
        Fail("cannot show the frame");
    SDL_RenderPresent(renderer_);
}

}  // namespace platform::sdl
