// The DirectDraw layer on the headless display: fills, blits, keys, clipping,
// the flipping chain, and surfaces lost and restored with exclusive use.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "BmpFile.h"
#include "CallLog.h"
#include "TestFonts.h"
#include "display/DirectDraw.h"
#include "platform/headless/HeadlessDriver.h"

using namespace dx7;
using platform::HeadlessDriver;

namespace {

// Sides go in the order left, top, right, bottom, and the last two are exclusive in the calls
// below: Rect(1, 1, 3, 2) covers two pixels of row 1.
RECT Rect(int l, int t, int r, int b) {
    RECT rc;
    rc.Left = l;
    rc.Top = t;
    rc.Right = r;
    rc.Bottom = b;
    return rc;
}

// Runs `f` and returns the error number it raised, or DD_OK.
template <class F>
std::int32_t ErrorOf(F&& f) {
    try {
        f();
    } catch (const platform::Error& e) {
        // Only platform::Error is turned into a number. Any other exception passes through and
        // fails the test, so a call that lets a raw exception out cannot be mistaken for one that
        // reports an error.
        return e.Number();
    }
    return DD_OK;
}

// Steps from row to row by the pitch, which may be more than the width, and copies the pixels out,
// so later drawing does not change a row already taken. `y` is not checked against the height.
std::vector<std::uint16_t> Row(const DirectDrawSurface7& s, int y) {
    PixelView v = s.Pixels();
    return {v.pixels + y * v.pitch, v.pixels + y * v.pitch + v.width};
}

void SetRow(DirectDrawSurface7& s, int y, const std::vector<std::uint16_t>& values) {
    // Writes through one-pixel fills, so the test uses only the layer's own calls.
    for (int x = 0; x < static_cast<int>(values.size()); ++x)
        s.BltColorFill(Rect(x, y, x + 1, y + 1), values[x]);
}

// Gives each test its own headless driver, with a shown window and a 640 x 480, 16-bit exclusive
// display. The pixel format comes in through the constructor because TEST_F suites derive from
// this class too, and they have no parameter: calling GetParam() here would break them.
class DirectDrawTest : public ::testing::TestWithParam<platform::PixelFormat> {
  protected:
    explicit DirectDrawTest(platform::PixelFormat format = platform::kRgb565)
        : driver(format, &harness::TestFonts()) {}

    void SetUp() override {
        // The calls on DirectX7 are given no driver, so this one must be current before the
        // display object is created.
        platform::SetCurrent(&driver.drivers);
        platform::WindowDesc window;
        window.width = 640;
        window.height = 480;
        driver.CreateWindow(window);
        dd = DirectX7().DirectDrawCreate("");
        // Exclusive use is asked for before the mode is set, and both before the window is shown;
        // every test starts from this state, with `driver.exclusive` and `driver.modeSet` true.
        dd.SetCooperativeLevel(HeadlessDriver::kHandle,
                               DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE | DDSCL_ALLOWMODEX);
        dd.SetDisplayMode(640, 480, 16, 0, 0);
        driver.ShowWindow();
    }
    // The current driver is a plain pointer to a member of this fixture, so it is cleared before
    // the fixture is destroyed and cannot dangle into the next test.
    void TearDown() override { platform::SetCurrent(nullptr); }

    // `lFlags` names the fields that are filled in. The size is passed on unchecked, so that tests
    // can ask for zero or oversized surfaces, and many expected rows count on a new surface being
    // all zero.
    DirectDrawSurface7 Plain(int w, int h) {
        DDSURFACEDESC2 d;
        d.lFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        d.ddsCaps.lCaps = DDSCAPS_OFFSCREENPLAIN;
        d.lWidth = w;
        d.lHeight = h;
        return dd.CreateSurface(d);
    }
    // No size is given: the chain takes that of the display mode, 640 x 480. Only one primary may
    // exist at a time, so tests that loop over cases create it inside the loop body, where it is
    // released before the next case.
    DirectDrawSurface7 Primary() {
        DDSURFACEDESC2 d;
        d.lFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
        d.ddsCaps.lCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
        d.lBackBufferCount = 1;
        return dd.CreateSurface(d);
    }
    static DirectDrawSurface7 BackOf(DirectDrawSurface7& primary) {
        DDSCAPS2 caps;
        caps.lCaps = DDSCAPS_BACKBUFFER;
        return primary.GetAttachedSurface(caps);
    }

    HeadlessDriver driver;
    // Lets a test step into the layer's calls: `busyBlits` makes the blitter report itself busy,
    // and `onCall` is run with the name of a call and may throw from within it.
    harness::CallLog log;
    // Declared last, so it is destroyed first, while the driver and the log still exist.
    DirectDraw7 dd;
};

class DirectDraw565Test : public DirectDrawTest {};

// ---- fills ----------------------------------------------------------------------

struct FillCase {
    const char* name;
    RECT rect;
    std::vector<std::uint16_t> row0, row1;  // a 4 x 2 surface afterwards
};

// The rectangle is cut to the surface: 2, 1, 9, 9 on a 4 x 2 surface becomes 2, 1, 4, 2, the last
// two pixels of row 1. Only the all-zero rectangle means the whole surface; other empty, inverted
// or outside ones paint nothing and raise nothing, since an exception here would fail the test.
TEST_F(DirectDraw565Test, ColorFillIsClippedToTheSurface) {
    const FillCase cases[] = {
        {"all-zero rect is the whole surface", Rect(0, 0, 0, 0), {7, 7, 7, 7}, {7, 7, 7, 7}},
        {"inner", Rect(1, 1, 3, 2), {0, 0, 0, 0}, {0, 7, 7, 0}},
        {"past right and bottom", Rect(2, 1, 9, 9), {0, 0, 0, 0}, {0, 0, 7, 7}},
        {"before left and top", Rect(-5, -5, 1, 1), {7, 0, 0, 0}, {0, 0, 0, 0}},
        {"wholly outside", Rect(10, 10, 12, 12), {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"inverted", Rect(3, 1, 1, 0), {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const FillCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh surface for each case, so pixels the fill leaves alone read as 0 and not as an
        // earlier case's 7.
        DirectDrawSurface7 s = Plain(4, 2);
        s.BltColorFill(c.rect, 7);
        EXPECT_EQ(Row(s, 0), c.row0);
        EXPECT_EQ(Row(s, 1), c.row1);
    }
}

// ---- blits ----------------------------------------------------------------------

TEST_F(DirectDraw565Test, KeyedBltSkipsExactlyTheKeyPixels) {
    // 9 x 1 is enough: key at both ends, in the middle, and neighbours one off.
    const std::vector<std::uint16_t> src = {0xFFFF, 1,      0xFFFE, 0xFFFF, 0,
                                            0xFFFF, 0x7FFF, 2,      0xFFFF};
    // This value does not occur in `src`, so a pixel that was skipped can be told from one that
    // was copied.
    const std::vector<std::uint16_t> under(9, 0x1234);
    struct Case {
        const char* name;
        std::int32_t flags;
        std::vector<std::uint16_t> expected;
    } cases[] = {
        {"unkeyed copies everything", DDBLTFAST_WAIT, src},
        {"keyed", DDBLTFAST_SRCCOLORKEY, {0x1234, 1, 0xFFFE, 0x1234, 0, 0x1234, 0x7FFF, 2, 0x1234}},
        {"keyed with wait",
         DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT,
         {0x1234, 1, 0xFFFE, 0x1234, 0, 0x1234, 0x7FFF, 2, 0x1234}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DirectDrawSurface7 from = Plain(9, 1), to = Plain(9, 1);
        SetRow(from, 0, src);
        SetRow(to, 0, under);
        DDCOLORKEY key;
        // Equal ends make the key a single colour, so 0xFFFE must still be copied.
        key.low = key.high = 0xFFFF;
        // The key is set in the unkeyed case as well: it is the flag on the blit, not the presence
        // of a key, that makes pixels be skipped.
        from.SetColorKey(DDCKEY_SRCBLT, key);
        to.BltFast(0, 0, from, Rect(0, 0, 9, 1), c.flags);
        EXPECT_EQ(Row(to, 0), c.expected);
    }
}

// What is cut from the destination's left or top is cut from the source too. At x = -2 source
// columns 0 and 1 fall off, so destination column 0 receives source column 2 and row 0 reads 3, 4,
// 0, 0. A blit wholly outside does nothing and is not an error.
TEST_F(DirectDraw565Test, BltFastClipsTheDestinationAndMovesTheSource) {
    struct Case {
        const char* name;
        int x, y;
        std::vector<std::uint16_t> row0, row1;  // 4 x 2 destination
    } cases[] = {
        {"inside", 1, 0, {0, 1, 2, 3}, {0, 5, 6, 7}},
        {"off the left", -2, 0, {3, 4, 0, 0}, {7, 8, 0, 0}},
        {"off the right", 2, 1, {0, 0, 0, 0}, {0, 0, 1, 2}},
        {"off the top", 0, -1, {5, 6, 7, 8}, {0, 0, 0, 0}},
        {"wholly outside", 4, 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"far outside, no overflow", 2147483600, 2147483600, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DirectDrawSurface7 from = Plain(4, 2), to = Plain(4, 2);
        SetRow(from, 0, {1, 2, 3, 4});
        SetRow(from, 1, {5, 6, 7, 8});
        to.BltFast(c.x, c.y, from, Rect(0, 0, 4, 2), DDBLTFAST_WAIT);
        EXPECT_EQ(Row(to, 0), c.row0);
        EXPECT_EQ(Row(to, 1), c.row1);
    }
}

TEST_F(DirectDraw565Test, SourceRectangleOutsideTheSourceIsAnError) {
    // The source is not clipped as the destination is. Against a 4 x 2 surface these go past the
    // left, the right and the bottom, then come an inverted rectangle and one of no height (top
    // and bottom both 1), which is refused as well.
    const RECT bad[] = {Rect(-1, 0, 2, 1), Rect(0, 0, 5, 1), Rect(0, 0, 4, 3), Rect(2, 0, 1, 1),
                        Rect(0, 1, 4, 1)};
    DirectDrawSurface7 from = Plain(4, 2), to = Plain(4, 2);
    for (const RECT& r : bad) {
        SCOPED_TRACE(testing::Message()
                     << r.Left << "," << r.Top << "," << r.Right << "," << r.Bottom);
        EXPECT_EQ(ErrorOf([&] { to.BltFast(0, 0, from, r, DDBLTFAST_WAIT); }), DDERR_INVALIDRECT);
    }
}

TEST_F(DirectDraw565Test, BltWithinOneSurfaceHandlesOverlap) {
    DirectDrawSurface7 s = Plain(6, 1);
    SetRow(s, 0, {1, 2, 3, 4, 5, 6});
    // Columns 0 to 3 move to 1 to 4. A plain left-to-right copy would read pixels it had just
    // written and spread the first one, giving 1, 1, 1, 1, 1, 6.
    s.BltFast(1, 0, s, Rect(0, 0, 4, 1), DDBLTFAST_WAIT);
    EXPECT_EQ(Row(s, 0), (std::vector<std::uint16_t>{1, 1, 2, 3, 4, 6}));
}

// `from` never had SetColorKey called on it. Asking for a keyed blit then raises an error; it does
// not fall back to copying everything.
TEST_F(DirectDraw565Test, KeyedBltNeedsAKey) {
    DirectDrawSurface7 from = Plain(2, 1), to = Plain(2, 1);
    EXPECT_EQ(ErrorOf([&] { to.BltFast(0, 0, from, Rect(0, 0, 2, 1), DDBLTFAST_SRCCOLORKEY); }),
              DDERR_NOCOLORKEY);
}

TEST_F(DirectDraw565Test, BusyBlitterFailsOnlyWithoutTheWaitFlag) {
    DirectDrawSurface7 from = Plain(2, 1), to = Plain(2, 1);
    SetRow(from, 0, {5, 6});
    log.busyBlits = 1;
    EXPECT_EQ(ErrorOf([&] { to.BltFast(0, 0, from, Rect(0, 0, 2, 1), 0); }), DDERR_WASSTILLDRAWING);
    // A refused blit must leave the destination as it was, so a caller can simply try again.
    EXPECT_EQ(Row(to, 0), (std::vector<std::uint16_t>{0, 0}));
    // Set again so that the waiting call meets a busy blitter too; it has to get past that and
    // still copy.
    log.busyBlits = 1;
    to.BltFast(0, 0, from, Rect(0, 0, 2, 1), DDBLTFAST_WAIT);
    EXPECT_EQ(Row(to, 0), (std::vector<std::uint16_t>{5, 6}));
}

// ---- object references and bad requests -----------------------------------------------

TEST_F(DirectDraw565Test, CallsThroughEmptyReferencesRaiseObjectNotSet) {
    // Default-constructed references hold no object, and a call through one must raise the error,
    // not crash.
    DirectDraw7 noDraw;
    DirectDrawSurface7 noSurface, s = Plain(2, 2);
    EXPECT_EQ(ErrorOf([&] { noDraw.RestoreDisplayMode(); }), platform::kErrObjectNotSet);
    EXPECT_EQ(ErrorOf([&] { noDraw.TestCooperativeLevel(); }), platform::kErrObjectNotSet);
    EXPECT_EQ(ErrorOf([&] { noSurface.BltColorFill(Rect(0, 0, 1, 1), 0); }),
              platform::kErrObjectNotSet);
    // Here the surface called is real and the source is the empty one: arguments are checked as
    // well as the object itself.
    EXPECT_EQ(ErrorOf([&] { s.BltFast(0, 0, noSurface, Rect(0, 0, 1, 1), 0); }),
              platform::kErrObjectNotSet);
}

TEST_F(DirectDraw565Test, BadRequestsAreRefused) {
    DDSURFACEDESC2 noCaps;
    // Width and height are given but DDSD_CAPS is not, so the request does not say what kind of
    // surface is wanted.
    noCaps.lFlags = DDSD_WIDTH | DDSD_HEIGHT;
    noCaps.lWidth = noCaps.lHeight = 4;
    EXPECT_EQ(ErrorOf([&] { dd.CreateSurface(noCaps); }), DDERR_INVALIDPARAMS);
    EXPECT_EQ(ErrorOf([&] { Plain(0, 4); }), DDERR_INVALIDPARAMS);
    // The area would be 10,000,000,000 pixels, more than 32 bits hold; the request must be
    // refused, not sized from a wrapped product.
    EXPECT_EQ(ErrorOf([&] { Plain(100000, 100000); }), DDERR_INVALIDPARAMS);
    // The limit itself is allowed and one more is not. Each side is tested alone, with the other
    // at 1, because a limit on the area would let such long thin surfaces through.
    EXPECT_NO_THROW(Plain(kMaxSurfaceSide, 1));
    EXPECT_EQ(ErrorOf([&] { Plain(kMaxSurfaceSide + 1, 1); }), DDERR_INVALIDPARAMS);
    EXPECT_EQ(ErrorOf([&] { Plain(1, kMaxSurfaceSide + 1); }), DDERR_INVALIDPARAMS);
    EXPECT_EQ(ErrorOf([&] { dd.SetDisplayMode(640, 480, 32, 0, 0); }), DDERR_INVALIDMODE);
    EXPECT_EQ(ErrorOf([&] { dd.SetDisplayMode(kMaxSurfaceSide + 1, 480, 16, 0, 0); }),
              DDERR_INVALIDMODE);
    EXPECT_EQ(ErrorOf([&] { dd.SetCooperativeLevel(12345, DDSCL_NORMAL); }), DDERR_INVALIDPARAMS);
    // Held in a variable so that it is still alive when the next line asks for a second primary.
    DirectDrawSurface7 primary = Primary();
    EXPECT_EQ(ErrorOf([&] { Primary(); }), DDERR_PRIMARYSURFACEALREADYEXISTS);
    DirectDrawSurface7 plain = Plain(2, 2);
    EXPECT_EQ(ErrorOf([&] { plain.Flip(nullptr, DDFLIP_WAIT); }), DDERR_NOTFLIPPABLE);
    DDSCAPS2 caps;
    caps.lCaps = DDSCAPS_BACKBUFFER;
    EXPECT_EQ(ErrorOf([&] { plain.GetAttachedSurface(caps); }), DDERR_NOTFOUND);
}

// ---- flipping chain ------------------------------------------------------------------

TEST_F(DirectDraw565Test, FlipShowsTheBackBuffer) {
    DirectDrawSurface7 primary = Primary();
    DirectDrawSurface7 back = BackOf(primary);
    EXPECT_EQ(back.Pixels().width, 640);
    EXPECT_EQ(back.Pixels().height, 480);
    back.BltColorFill(Rect(0, 0, 0, 0), 0x1111);
    back.BltColorFill(Rect(5, 6, 7, 8), 0x2222);
    primary.Flip(nullptr, DDFLIP_WAIT);
    ASSERT_EQ(driver.flips, 1u);
    EXPECT_EQ(driver.lastFrame.At(0, 0), 0x1111);
    // The last pixel inside the second fill, as its right edge 7 and bottom edge 8 are exclusive.
    EXPECT_EQ(driver.lastFrame.At(6, 7), 0x2222);
    // A flip exchanges contents and leaves the references alone: `primary` still means the front
    // and now reads what was drawn through `back`, so callers need not fetch the back buffer
    // again.
    EXPECT_EQ(primary.Pixels().At(6, 7), 0x2222);
    // The old front is now behind; drawing there does not touch what is shown.
    back.BltColorFill(Rect(0, 0, 0, 0), 0x3333);
    EXPECT_EQ(primary.Pixels().At(0, 0), 0x1111);
}

// A whole fill after any drawing leaves every pixel its colour (it may fill only what was
// drawn over a surface known to hold its colour elsewhere).
TEST_F(DirectDraw565Test, AWholeFillLeavesOnlyItsColour) {
    const auto tileAt = [](DirectDrawSurface7& back, DirectDrawSurface7& tile, int x, int y) {
        back.BltFast(x, y, tile, Rect(0, 0, 8, 8), DDBLTFAST_WAIT);
    };
    struct Case {
        const char* name;
        std::function<void(DirectDrawSurface7& back, DirectDrawSurface7& primary,
                           DirectDrawSurface7& tile)>
            draw;
        std::uint16_t fill;
    } cases[] = {
        {"boxes on a clear of the same colour",
         [&](auto& back, auto&, auto& tile) {
             // The same colour as the final fill, so that fill may repaint only the parts drawn
             // since: the tile at 100, 200 and the strip down the right side.
             back.BltColorFill(Rect(0, 0, 0, 0), 0x1234);
             tileAt(back, tile, 100, 200);
             back.BltColorFill(Rect(600, 0, 640, 480), 0x7E0);
         },
         0x1234},
        {"more boxes than are kept apart",
         [&](auto& back, auto&, auto& tile) {
             back.BltColorFill(Rect(0, 0, 0, 0), 0x1234);
             // Twelve tiles from 0, 0 to 550, 330. Once there are too many to record singly, the
             // record must grow to cover them all; a box dropped from it would survive the final
             // fill.
             for (int i = 0; i < 12; ++i) tileAt(back, tile, 50 * i, 30 * i);
         },
         0x1234},
        {"boxes on a clear of another colour",
         [&](auto& back, auto&, auto& tile) {
             // The final fill is 0x0F0F, so every pixel has to be written: repainting only the
             // tile would leave 0x1234 everywhere else.
             back.BltColorFill(Rect(0, 0, 0, 0), 0x1234);
             tileAt(back, tile, 10, 10);
         },
         0x0F0F},
        {"text, and the frame before behind it after a flip",
         [&](auto& back, auto& primary, auto& tile) {
             back.BltColorFill(Rect(0, 0, 0, 0), 0x1234);
             tileAt(back, tile, 300, 300);
             primary.Flip(nullptr, DDFLIP_WAIT);
             back.BltColorFill(Rect(0, 0, 0, 0), 0x1234);
             back.SetForeColor(0xFFFFFF);
             back.DrawText(20, 20, "Frame Rate: 60 fps", false);
             // After this second flip the back buffer holds the first frame again, with its tile
             // at 300, 300. The record of what was drawn must travel with the pixels: if the final
             // fill went by the text drawn last, it would wipe the wrong area and leave the tile.
             primary.Flip(nullptr, DDFLIP_WAIT);
         },
         0x1234},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DirectDrawSurface7 primary = Primary();
        DirectDrawSurface7 back = BackOf(primary);
        DirectDrawSurface7 tile = Plain(8, 8);
        // Unlike every final fill colour in the table, so each tile pixel left behind is counted
        // below.
        tile.BltColorFill(Rect(0, 0, 0, 0), 0xF81F);
        c.draw(back, primary, tile);
        back.BltColorFill(Rect(0, 0, 0, 0), c.fill);
        const PixelView v = back.Pixels();
        int other = 0;
        for (int y = 0; y < v.height; ++y)
            for (int x = 0; x < v.width; ++x) other += v.At(x, y) != c.fill;
        EXPECT_EQ(other, 0);
    }
}

// ---- exclusive use ---------------------------------------------------------------------

TEST_F(DirectDraw565Test, LosingExclusiveUseLosesSurfacesUntilRestored) {
    DirectDrawSurface7 primary = Primary();
    DirectDrawSurface7 back = BackOf(primary);
    DirectDrawSurface7 plain = Plain(2, 1);
    // A value other than 0, so that the zero row after the restore shows the old contents are
    // gone.
    plain.BltColorFill(Rect(0, 0, 0, 0), 9);
    ASSERT_EQ(dd.TestCooperativeLevel(), DD_OK);

    driver.LoseExclusive();
    EXPECT_EQ(dd.TestCooperativeLevel(), DDERR_NOEXCLUSIVEMODE);
    EXPECT_FALSE(driver.modeSet) << "the desktop should have its mode back";
    EXPECT_EQ(ErrorOf([&] { back.BltColorFill(Rect(0, 0, 0, 0), 0); }), DDERR_SURFACELOST);
    EXPECT_EQ(ErrorOf([&] { primary.Flip(nullptr, DDFLIP_WAIT); }), DDERR_SURFACELOST);
    // Restoring is refused while exclusive use is away, so a caller must wait for
    // TestCooperativeLevel to give DD_OK first.
    EXPECT_EQ(ErrorOf([&] { dd.RestoreAllSurfaces(); }), DDERR_NOEXCLUSIVEMODE);

    driver.RegainExclusive();
    EXPECT_EQ(dd.TestCooperativeLevel(), DD_OK);
    EXPECT_TRUE(driver.modeSet);
    // Winning exclusive use back does not revive the surfaces. The order is regain,
    // RestoreAllSurfaces, then draw everything again.
    EXPECT_EQ(ErrorOf([&] { plain.BltColorFill(Rect(0, 0, 0, 0), 0); }), DDERR_SURFACELOST)
        << "surfaces stay lost until RestoreAllSurfaces";

    dd.RestoreAllSurfaces();
    EXPECT_EQ(Row(plain, 0), (std::vector<std::uint16_t>{0, 0})) << "contents are not restored";
    back.BltColorFill(Rect(0, 0, 0, 0), 0);
    primary.Flip(nullptr, DDFLIP_WAIT);
    // The flip refused during the loss was not counted, and the references taken before it still
    // work after the restore.
    EXPECT_EQ(driver.flips, 1u);
}

// DD_OK only while exclusive use has been asked for and is held.
TEST_F(DirectDraw565Test, TheCooperativeLevelIsOkOnlyWhileExclusiveUseIsHeld) {
    struct Case {
        const char* what;
        std::function<void(DirectDraw7&, HeadlessDriver&)> to;
        std::int32_t status;
    } cases[] = {
        {"exclusive and shown", [](DirectDraw7&, HeadlessDriver&) {}, DD_OK},
        {"away", [](DirectDraw7&, HeadlessDriver& b) { b.LoseExclusive(); }, DDERR_NOEXCLUSIVEMODE},
        {"normal use again",
         [](DirectDraw7& d, HeadlessDriver&) {
             d.SetCooperativeLevel(HeadlessDriver::kHandle, DDSCL_NORMAL);
         },
         DDERR_NOEXCLUSIVEMODE},
        {"never asked for",
         [](DirectDraw7& d, HeadlessDriver&) { d = DirectX7().DirectDrawCreate(""); },
         DDERR_NOEXCLUSIVEMODE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DirectDraw7 d = DirectX7().DirectDrawCreate("");
        d.SetCooperativeLevel(HeadlessDriver::kHandle, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE);
        // Makes sure exclusive use is held before the case's step runs, so the status depends on
        // that step alone.
        driver.RegainExclusive();
        c.to(d, driver);
        EXPECT_EQ(d.TestCooperativeLevel(), c.status);
        // Undoes what the "away" case did to the shared driver before the next case.
        driver.RegainExclusive();
    }
}

// Whatever fails beneath a call leaves it as the platform's error, so error routes that
// catch only those see it.
TEST_F(DirectDraw565Test, AnyFailureBeneathACallBecomesAPlatformError) {
    struct Case {
        const char* what;
        std::function<void()> fail;
        std::int32_t number;
    } cases[] = {
        {"out of memory", [] { throw std::bad_alloc(); }, DDERR_OUTOFMEMORY},
        {"a standard exception", [] { throw std::length_error("too long"); }, DDERR_GENERIC},
        {"a driver's refusal", [] { throw platform::DriverError("refused"); }, DDERR_GENERIC},
    };
    DirectDrawSurface7 plain = Plain(2, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Throws from inside the named call and lets other calls pass. It refers to `c`, so it is
        // replaced for each case.
        log.onCall = [&](std::string_view name) {
            if (name == "BltColorFill") c.fail();
        };
        EXPECT_EQ(ErrorOf([&] { plain.BltColorFill(Rect(0, 0, 0, 0), 0); }), c.number);
    }
    // The log belongs to the fixture and outlives `cases`, so the hook must not stay behind with
    // references to locals.
    log.onCall = nullptr;
}

// With one back buffer, a flip that does not wait is refused until the one before has been
// shown; blits do not wait for it.
TEST_F(DirectDraw565Test, AFlipWithoutWaitingIsRefusedWhileTheLastIsPending) {
    // With a vertical blank at 60 Hz a flip stays pending for up to 1000 / 60, about 16.7 ms, of
    // the driver's clock. That clock stands still unless the test or a waiting call moves it, so
    // the timing is exact.
    driver.vblank = true;
    driver.refreshHz = 60;
    driver.ticks = 1000;
    DirectDrawSurface7 primary = Primary();
    DirectDrawSurface7 back = BackOf(primary);
    DirectDrawSurface7 plain = Plain(2, 1);
    primary.Flip(nullptr, DDFLIP_WAIT);
    EXPECT_EQ(ErrorOf([&] { primary.Flip(nullptr, 0); }), DDERR_WASSTILLDRAWING);
    EXPECT_EQ(ErrorOf([&] { back.BltFast(0, 0, plain, Rect(0, 0, 2, 1), 0); }), 0)
        << "a pending flip does not make the blitter busy";
    // Still one: the refused flip showed nothing.
    EXPECT_EQ(driver.flips, 1u);
    driver.ticks += 17;  // past the blank
    primary.Flip(nullptr, 0);
    EXPECT_EQ(driver.flips, 2u);
    // A waiting flip waits out the blank instead: the virtual clock moves on to it.
    const std::uint32_t before = driver.ticks;
    primary.Flip(nullptr, DDFLIP_WAIT);
    EXPECT_EQ(driver.flips, 3u);
    // The flip before was made at `before`, so the wait is about one whole period: 16.7 ms comes
    // out as 16 or 17 whole ticks.
    EXPECT_GE(driver.ticks - before, 16u);
    EXPECT_LE(driver.ticks - before, 17u);
}

// What a flip says changed, copied onto the frame shown before, gives the new frame,
// however the frame was drawn; a flip after the primary itself was drawn on is whole.
TEST_F(DirectDraw565Test, AFlipReportsWhatDiffersFromTheFrameShown) {
    using Draw = std::function<void(DirectDrawSurface7 & back, DirectDrawSurface7 & primary,
                                    DirectDrawSurface7 & tile, int frame)>;
    const auto tileAt = [](DirectDrawSurface7& back, DirectDrawSurface7& tile, int x, int y) {
        back.BltFast(x, y, tile, Rect(0, 0, 8, 8), DDBLTFAST_WAIT);
    };
    struct Case {
        const char* name;
        Draw draw;
        std::vector<bool> whole;  // per flip
    } cases[] = {
        {"a clear and two boxes that move",
         [&](auto& back, auto&, auto& tile, int f) {
             back.BltColorFill(Rect(0, 0, 0, 0), 0);
             // One tile moves across and the other down. Each leaves its old place to be cleared,
             // so both the old and the new position must be reported.
             tileAt(back, tile, 100 + f, 200);
             tileAt(back, tile, 10, 10 + f);
         },
         {true, false, false, false}},
        // More bands than a flip reports: later ones above earlier ones merge into the last.
        {"a clear and many boxes, bottom up",
         [&](auto& back, auto&, auto& tile, int f) {
             back.BltColorFill(Rect(0, 0, 0, 0), 0);
             // The tiles' tops run from 400 up to 70 in steps of 30, with 22 empty rows between
             // them, so there are twelve separate bands.
             for (int i = 0; i < 12; ++i) tileAt(back, tile, 20 * i + f, 400 - 30 * i);
         },
         {true, false, false, false}},
        {"a clear in another colour each frame",
         [&](auto& back, auto&, auto& tile, int f) {
             // Every pixel outside the tile differs from the frame before, yet flips after the
             // first are still expected to report rectangles.
             back.BltColorFill(Rect(0, 0, 0, 0), f % 2 ? 0x1234 : 0);
             tileAt(back, tile, 300, 300);
         },
         {true, false, false, false}},
        {"no clear, parts filled",
         [&](auto& back, auto&, auto&, int f) {
             // Without a clear, the back buffer still holds the frame from two flips ago. At frame
             // 1 it gains columns 5 to 7 but lacks columns 0 to 2, which frame 0 showed, so the
             // flip must report both the strip that came and the one that went.
             back.BltColorFill(Rect(5 * f, 0, 5 * f + 3, 480), 0x7E0 + f);
         },
         {true, false, false, false}},
        {"the primary drawn on between flips",
         [&](auto& back, auto& primary, auto& tile, int f) {
             back.BltColorFill(Rect(0, 0, 0, 0), 0);
             tileAt(back, tile, 50, 50);
             // Drawn after flip 0, this makes the primary differ from the frame last shown, so it
             // cannot serve for comparison and flip 1 must be whole. After that flip the primary
             // holds what is shown again, and flip 2 can be partial.
             if (f == 1) primary.BltColorFill(Rect(600, 400, 640, 480), 0xFFFF);
         },
         {true, true, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DirectDrawSurface7 primary = Primary();
        DirectDrawSurface7 back = BackOf(primary);
        DirectDrawSurface7 tile = Plain(8, 8);
        // The test's own copy of the screen: a whole flip replaces it and a partial one patches it
        // with only the reported rectangles.
        std::vector<std::uint16_t> shown;
        for (int f = 0; f < static_cast<int>(c.whole.size()); ++f) {
            SCOPED_TRACE("flip " + std::to_string(f));
            // The colour changes with every frame (0x0841, 0x1082 and so on), so even a tile that
            // stays in place has changed.
            tile.BltColorFill(Rect(0, 0, 0, 0), 0x0841 * (f + 1));
            c.draw(back, primary, tile, f);
            primary.Flip(nullptr, DDFLIP_WAIT);
            const std::vector<std::uint16_t>& now = driver.lastFrame.pixels;
            // The first flip of every case is whole, because no frame has been shown yet to
            // compare with.
            EXPECT_EQ(!driver.lastPartial, c.whole[static_cast<std::size_t>(f)]);
            if (!driver.lastPartial) {
                shown = now;
                continue;
            }
            // Stops the test here on a mismatch, since the copies below index both buffers by the
            // same offsets.
            ASSERT_EQ(shown.size(), now.size());
            for (const platform::Rect& r : driver.lastChanged)
                for (int y = r.top; y < r.bottom; ++y)
                    std::copy(now.begin() + y * 640 + r.left, now.begin() + y * 640 + r.right,
                              shown.begin() + y * 640 + r.left);
            // A changed pixel outside the reported rectangles would still have its old value in
            // `shown`.
            EXPECT_TRUE(shown == now);
        }
    }
}

// The loss is remembered until it has been reported once, so a program that polls cannot miss a
// short one. Only the first look gives the error, but the surfaces stay lost until
// RestoreAllSurfaces is called.
TEST_F(DirectDraw565Test, ALossWonBackBeforeTheNextLookIsStillReported) {
    DirectDrawSurface7 plain = Plain(2, 1);
    driver.LoseExclusive();
    driver.RegainExclusive();
    EXPECT_EQ(dd.TestCooperativeLevel(), DDERR_NOEXCLUSIVEMODE);
    EXPECT_EQ(dd.TestCooperativeLevel(), DD_OK);
    EXPECT_EQ(ErrorOf([&] { plain.BltColorFill(Rect(0, 0, 0, 0), 0); }), DDERR_SURFACELOST);
}

TEST_F(DirectDraw565Test, ReleasingTheDisplayObjectGivesTheDisplayBack) {
    ASSERT_TRUE(driver.exclusive);
    ASSERT_TRUE(driver.modeSet);
    // No surface was created in this test, so this drops the display object itself; exclusive use
    // and the mode must go with it, without an explicit restore.
    dd = nullptr;
    EXPECT_FALSE(driver.exclusive);
    EXPECT_FALSE(driver.modeSet);
}

TEST_F(DirectDraw565Test, NormalLevelGivesExclusiveUseBack) {
    dd.RestoreDisplayMode();
    dd.SetCooperativeLevel(HeadlessDriver::kHandle, DDSCL_NORMAL);
    EXPECT_FALSE(driver.exclusive);
    EXPECT_FALSE(driver.modeSet);
}

TEST_F(DirectDraw565Test, TickCountIsSignedAndWraps) {
    // The driver's count is unsigned and TickCount gives the same 32 bits as a signed number: one
    // tick after 2147483647 comes -2147483648. Callers have to expect negative values.
    driver.ticks = 0x7FFFFFFFu;
    EXPECT_EQ(DirectX7().TickCount(), 2147483647);
    driver.ticks = 0x80000000u;
    EXPECT_EQ(DirectX7().TickCount(), -2147483647 - 1);
}

// ---- surfaces from files ---------------------------------------------------------------

class SurfaceFromFileTest : public DirectDrawTest {
  protected:
    SurfaceFromFileTest() : DirectDrawTest(GetParam()) {}
    void SetUp() override {
        // The base goes first, as the tests need `dd`; TearDown runs in the opposite order.
        DirectDrawTest::SetUp();
        // The test's name is part of the path, so tests in one run do not write to each other's
        // files.
        dir = std::filesystem::temp_directory_path() /
              ("tarnavel-dd-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The name of a parameterised test contains a slash, as in
        // LoadsAndScalesToTheDescribedSize/RGB565, so the path is two levels deep and
        // create_directory would not be enough.
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        std::filesystem::remove_all(dir);
        DirectDrawTest::TearDown();
    }
    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        std::string path = (dir / name).string();
        // The stream is a temporary, closed at the end of this statement, so the bytes are in the
        // file before its path is returned.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    DDSURFACEDESC2 Desc(int w, int h) {
        DDSURFACEDESC2 d;
        d.lFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        d.ddsCaps.lCaps = DDSCAPS_OFFSCREENPLAIN;
        d.lWidth = w;
        d.lHeight = h;
        return d;
    }
    std::filesystem::path dir;
};

// A 2 x 2, 24-bit, bottom-up bitmap: top row red, blue; bottom row green, white.
std::vector<std::uint8_t> TwoByTwo() {
    constexpr std::uint32_t kColours[2][2] = {{0xFF0000, 0x0000FF}, {0x00FF00, 0xFFFFFF}};
    return harness::Build(
        {.width = 2, .height = 2, .pixels = harness::Rows24(2, 2, [&](int x, int y) {
                                      return kColours[y][x];
                                  })});
}

INSTANTIATE_TEST_SUITE_P(Formats, SurfaceFromFileTest,
                         ::testing::Values(platform::kRgb565, platform::kRgb555),
                         [](const auto& info) {
                             // This also becomes the end of the test's name and so of its
                             // temporary directory, which keeps the two formats apart.
                             return info.param == platform::kRgb565 ? "RGB565" : "RGB555";
                         });

TEST_P(SurfaceFromFileTest, LoadsAndScalesToTheDescribedSize) {
    const platform::PixelFormat f = GetParam();
    DDSURFACEDESC2 d = Desc(4, 4);
    DirectDrawSurface7 s = dd.CreateSurfaceFromFile(Write("t.bmp", TwoByTwo()), d);
    // A pure colour at full strength sets exactly the bits of its mask, so the expected values
    // come from the format and hold for both RGB565 and RGB555.
    const std::uint16_t red = static_cast<std::uint16_t>(f.redMask),
                        blue = static_cast<std::uint16_t>(f.blueMask),
                        green = static_cast<std::uint16_t>(f.greenMask),
                        white = static_cast<std::uint16_t>(f.redMask | f.greenMask | f.blueMask);
    // Going from 2 x 2 to 4 x 4, each bitmap pixel covers a 2 x 2 block: rows 0 and 1 come from
    // the top row and row 3 from the bottom one. The colours stay unmixed at the edges between
    // blocks.
    EXPECT_EQ(Row(s, 0), (std::vector<std::uint16_t>{red, red, blue, blue}));
    EXPECT_EQ(Row(s, 1), (std::vector<std::uint16_t>{red, red, blue, blue}));
    EXPECT_EQ(Row(s, 3), (std::vector<std::uint16_t>{green, green, white, white}));
}

TEST_P(SurfaceFromFileTest, BadFilesRaiseErrorsThatNameTheFile) {
    std::vector<std::uint8_t> truncated = TwoByTwo();
    truncated.resize(60);
    // The name exists but is not a file, which must be told apart from a missing one: an access
    // error, not "file not found".
    std::filesystem::create_directory(dir / "adir.bmp");
    struct Case {
        const char* name;
        std::string path;
        std::int32_t error;
    } cases[] = {
        {"missing", (dir / "missing.bmp").string(), platform::kErrFileNotFound},
        {"directory", (dir / "adir.bmp").string(), platform::kErrFileAccess},
        {"empty", Write("empty.bmp", {}), platform::kErrInvalidFileFormat},
        {"garbage", Write("garbage.bmp", {'n', 'o', 't', ' ', 'a', ' ', 'b', 'm', 'p'}),
         platform::kErrInvalidFileFormat},
        {"truncated", Write("truncated.bmp", truncated), platform::kErrInvalidFileFormat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DDSURFACEDESC2 d = Desc(4, 4);
        // Written out instead of using ErrorOf, which keeps only the number: the message is
        // checked too, and must contain the path as it was passed in.
        try {
            dd.CreateSurfaceFromFile(c.path, d);
            ADD_FAILURE() << "no error";
        } catch (const platform::Error& e) {
            EXPECT_EQ(e.Number(), c.error) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.path), std::string::npos) << e.what();
        }
    }
}

}  // namespace
