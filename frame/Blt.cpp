#include <cstring>

#include "app/Form1.h"

using namespace dx7;
using namespace geometry;

namespace {

// Builds prefix + middle + suffix in `out` without touching the heap: the rate line
// is drawn every pass.
std::string_view Join(char (&out)[128], std::string_view prefix, std::string_view middle,
                      std::string_view suffix) {
    std::size_t n = 0;
    for (std::string_view part : {prefix, middle, suffix}) {
        std::size_t take = std::min(part.size(), sizeof out - n);
        std::memcpy(out + n, part.data(), take);
        n += take;
    }
    return {out, n};
}

}  // namespace

bool Form1::ExModeActive() {
    return directDraw.TestCooperativeLevel() == DD_OK;
}

void Form1::blt() {
    try {
        if (!ready) return;
        // restorePending is not cleared here, and is set before each wait rather than
        // after: a pass nested inside DoEvents (a Paint) then either performs the restore
        // this pass still owes, or finds it already done, so surfaces are never left lost
        // and never rebuilt twice.
        while (!ExModeActive()) {
            restorePending = true;
            vb::DoEvents();
        }
        vb::DoEvents();
        if (restorePending) {
            restorePending = false;
            directDraw.RestoreAllSurfaces();
            InitSurfaces();
        }

        const RECT stripSource = StripSourceRect();
        AnimationStep();

        RECT screen;
        screen.Right = kScreenWidth;
        screen.Bottom = kScreenHeight;
        backBuffer.BltColorFill(screen, 0);
        backBuffer.BltFast(kBannerX, kBannerY, stripSurface, stripSource, DDBLTFAST_WAIT);
        RECT overlaySource;
        overlaySource.Right = kBannerWidth;
        overlaySource.Bottom = kBannerHeight;
        backBuffer.BltFast(kBannerX, kBannerY, overlaySurface, overlaySource,
                           DDBLTFAST_SRCCOLORKEY);

        char line[128];
        backBuffer.DrawText(kLineX, kRateRow, Join(line, "Frame Rate: ", rateText, " fps"), false);
        backBuffer.DrawText(kLineX, kAuthorRow, "Written by Orvandel,", false);
        static const std::string creditLine = "Visit my site at " + std::string(siteAddress);
        backBuffer.DrawText(kLineX, kSiteRow, creditLine, false);

        RateStep();
        primarySurface.Flip(nullptr, DDFLIP_WAIT);
    } catch (const vb::Error&) {
        // A failed pass ends here, silently; the screen keeps its last frame.
    }
}
