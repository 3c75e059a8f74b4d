/*
 * Gives a window its big and small icons through WM_SETICON. With images supplied, each size takes
 * the one nearest in width and builds an icon from its pixels; with none, both are loaded from the
 * program's resources as shared handles. The own_ flag records which way was taken, so that the
 * destructor destroys only icons built here. The window does not take ownership of the handles, so
 * this object must last as long as the window shows them.
 */
#include "platform/win32/Win32Icon.h"

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace platform::win32 {

namespace {

constexpr int kResourceIcon = 1;  // the icon in tarnavel.rc

// An icon from 0xAARRGGBB pixels: a 32-bit DIB carries the alpha, the mask is unused.
HICON MakeIcon(const IconImage& image) {
    // The copy below trusts this check: a 32 x 32 image must hold exactly 1024 pixels, or the copy
    // and the bitmap would differ in size.
    if (image.width <= 0 || image.height <= 0 ||
        image.argb.size() != static_cast<std::size_t>(image.width) * image.height)
        return nullptr;
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = image.width;
    header.bV5Height = -image.height;  // top-down
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP colour = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header),
                                      DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    if (!colour) return nullptr;
    std::memcpy(bits, image.argb.data(), image.argb.size() * sizeof(std::uint32_t));
    // CreateIconIndirect requires a mask bitmap even when the alpha decides what shows.
    HBITMAP mask = CreateBitmap(image.width, image.height, 1, 1, nullptr);
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmColor = colour;
    info.hbmMask = mask;
    HICON icon = mask ? CreateIconIndirect(&info) : nullptr;
    // The icon holds its own copies of both bitmaps, so these go whether or not it was made.
    DeleteObject(colour);
    if (mask) DeleteObject(mask);
    return icon;
}

// Compares widths only, and a tie keeps the earlier image: for size 32, widths 16 and 48 both
// differ by 16, so whichever is listed first wins. Null for an empty list, which Set rules out
// before dereferencing.
const IconImage* NearestIcon(const std::vector<IconImage>& images, int size) {
    const IconImage* best = nullptr;
    for (const IconImage& image : images)
        if (!best || std::abs(image.width - size) < std::abs(best->width - size)) best = &image;
    return best;
}

}  // namespace

WindowIcons::~WindowIcons() {
    if (!own_) return;
    if (big_) DestroyIcon(big_);
    if (small_) DestroyIcon(small_);
}

void WindowIcons::Set(HWND window, const std::vector<IconImage>& images) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    const int big = GetSystemMetrics(SM_CXICON), small = GetSystemMetrics(SM_CXSMICON);
    if (!images.empty()) {
        big_ = MakeIcon(*NearestIcon(images, big));
        small_ = MakeIcon(*NearestIcon(images, small));
        own_ = true;
    } else {
        big_ = static_cast<HICON>(
            LoadImageW(instance, MAKEINTRESOURCEW(kResourceIcon), IMAGE_ICON, big, big, LR_SHARED));
        small_ = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kResourceIcon),
                                               IMAGE_ICON, small, small, LR_SHARED));
    }
    if (big_) SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big_));
    if (small_) SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small_));
}

}  // namespace platform::win32
