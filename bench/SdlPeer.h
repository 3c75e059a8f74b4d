// The frame pass as one would write it on SDL2 alone: RGB565 surfaces, SDL_FillRect,
// SDL_BlitSurface (the overlay with a colour key) and SDL_ttf's solid text, in the same
// fonts the program resolves. The measure our pass is held against.
#pragma once

#include <array>
#include <string>

struct SDL_Surface;
typedef struct _TTF_Font TTF_Font;

namespace bench {

class SdlPeer {
  public:
    // `lines` are the three lines to draw; `textFile`/`bannerFile` the font files of the
    // program's default font and of its banner font.
    SdlPeer(const std::string& stripBmp, const std::string& textFile, const std::string& bannerFile,
            std::array<std::string, 3> lines);
    ~SdlPeer();
    SdlPeer(const SdlPeer&) = delete;
    SdlPeer& operator=(const SdlPeer&) = delete;

    // One pass, the three lines rendered anew.
    void PassRendered();
    // One pass, the lines rendered once and kept until their text changes.
    void PassCached();

    const SDL_Surface* Back() const { return back_; }

  private:
    void Background();
    void AdvanceFrame();

    SDL_Surface* back_ = nullptr;
    SDL_Surface* strip_ = nullptr;
    SDL_Surface* overlay_ = nullptr;
    TTF_Font* font_ = nullptr;
    std::array<std::string, 3> lines_;
    std::array<std::string, 3> cachedText_;
    std::array<SDL_Surface*, 3> cached_{};
    int pass_ = 0;
    int frame_ = 0;
};

}  // namespace bench
