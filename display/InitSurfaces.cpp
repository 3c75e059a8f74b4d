// Form1's surface set-up: the form's method, kept beside the drawing API it builds the
// surfaces with.
#include "app/Form1.h"

using namespace dx7;
using namespace geometry;

void Form1::InitSurfaces() {
    overlaySurface = nullptr;
    stripSurface = nullptr;

    stripDesc.lFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
    stripDesc.ddsCaps.lCaps = DDSCAPS_OFFSCREENPLAIN;
    stripDesc.lWidth = kBannerWidth;
    stripDesc.lHeight = kStripHeight;
    stripSurface = directDraw.CreateSurfaceFromFile(vb::App.Path() + "/texture.bmp", stripDesc);

    overlayDesc.lFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
    overlayDesc.ddsCaps.lCaps = DDSCAPS_OFFSCREENPLAIN;
    overlayDesc.lWidth = kBannerWidth;
    overlayDesc.lHeight = kBannerHeight;
    overlaySurface = directDraw.CreateSurface(overlayDesc);

    RECT whole;
    whole.Right = kBannerWidth;
    whole.Bottom = kBannerHeight;
    overlaySurface.BltColorFill(whole, 0);

    auto font = std::make_unique<stdole::StdFont>();
    font->Name = "Verdana";
    font->Size = 22;

    overlaySurface.SetForeColor(vb::RGB(255, 255, 255));
    overlaySurface.SetFont(*font);
    overlaySurface.DrawText(kBannerTextX, kBannerTextY, siteAddress, false);

    DDPIXELFORMAT format;
    overlaySurface.GetPixelFormat(format);
    // White in the overlay's own format: the display layer only makes surfaces whose
    // masks are separate RGB channels, for which the sum is exactly white.
    const std::int32_t key =
        vb::CheckedAdd(vb::CheckedAdd(format.lRBitMask, format.lGBitMask), format.lBBitMask);

    DDCOLORKEY colourKey;
    colourKey.low = key;
    colourKey.high = key;
    overlaySurface.SetColorKey(DDCKEY_SRCBLT, colourKey);

    font.reset();
}
