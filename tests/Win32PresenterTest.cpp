// The DIB presenter on a memory DC that stands in for the window: where the scaled frame and
// its bars land, and that a change sends only the pixels that show it.
#include <gtest/gtest.h>

#include "platform/win32/DibPresenter.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using platform::FrameView;
using platform::PresentOptions;
using platform::Rect;
using platform::win32::DibPresenter;

// A 32-bit picture of the screen, selected into a memory DC.
class Screen {
  public:
    Screen(int width, int height) : width_(width), height_(height) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
        old_ = SelectObject(dc_, bitmap_);
        // Neither black nor white: what nothing was sent to.
        for (int i = 0; i < width * height; ++i) static_cast<std::uint32_t*>(bits_)[i] = 0x808080;
    }
    ~Screen() {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    HDC Dc() const { return dc_; }
    // One letter a pixel, row by row: '#' white, '.' black, '?' untouched or other.
    std::string Rows() const {
        GdiFlush();
        std::string rows;
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                const std::uint32_t p =
                    static_cast<const std::uint32_t*>(bits_)[y * width_ + x] & 0xFFFFFF;
                rows += p == 0 ? '.' : (p & 0xF0F0F0) == 0xF0F0F0 ? '#' : '?';
            }
            rows += '\n';
        }
        return rows;
    }

  private:
    int width_, height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    void* bits_ = nullptr;
};

TEST(Win32Presenter, ScaledFramesLandCentredWithBarsAndChangesSendOnlyTheirPixels) {
    // A 4 x 2 frame on a 10 x 4 screen: twice the size, a bar of one column each side.
    constexpr int kWidth = 4, kHeight = 2;
    std::vector<std::uint16_t> pixels(kWidth * kHeight, 0xFFFF);
    pixels[1 * kWidth + 2] = 0;
    const FrameView frame{pixels.data(), kWidth, kWidth, kHeight};
    Screen screen(10, 4);
    DibPresenter presenter;
    presenter.Attach(nullptr, screen.Dc());
    presenter.SetScreen(true, {0, 0, 10, 4});

    EXPECT_TRUE(presenter.Keep(frame, PresentOptions{}));
    presenter.Show(PresentOptions{}, true);
    EXPECT_EQ(screen.Rows(),
              ".########.\n"
              ".########.\n"
              ".####..##.\n"
              ".####..##.\n");
    EXPECT_EQ(presenter.PixelsSent(), 40u) << "the first frame is sent whole, bars and all";

    struct Case {
        const char* name;
        Rect changed;
        std::uint64_t sent;  // pixels
    } cases[] = {
        {"one pixel", {0, 0, 1, 1}, 4},
        {"a row", {0, 1, 4, 2}, 16},
        {"nothing", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int y = c.changed.top; y < c.changed.bottom; ++y)
            for (int x = c.changed.left; x < c.changed.right; ++x)
                pixels[static_cast<std::size_t>(y * kWidth + x)] ^= 0xFFFF;
        const std::uint64_t before = presenter.PixelsSent();
        PresentOptions partial;
        partial.partial = true;
        partial.changed = {&c.changed, 1};
        EXPECT_FALSE(presenter.Keep(frame, partial));
        presenter.Show(partial, false);
        EXPECT_EQ(presenter.PixelsSent() - before, c.sent);
    }
    // The last frame: black in the first column, and the row below flipped.
    EXPECT_EQ(screen.Rows(),
              "...######.\n"
              "...######.\n"
              ".....##...\n"
              ".....##...\n");
}

}  // namespace
