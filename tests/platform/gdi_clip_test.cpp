/*
 * Checks clipping and regions in the GDI layer. A region selected into a Canvas's DC limits
 * FillRect, excluded rectangles cut holes, and combine modes narrow the clip further. A window DC
 * maps client coordinates onto a shared Cairo surface and rejects pixels outside its visible
 * region. Region objects are built, combined, tested and painted. Pixel counts rely on the Canvas
 * starting white.
 */
#include "platform/gdi_clip.h"

#include "gdi_test_support.h"

namespace win::testing {
namespace {
namespace gdi_clip {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

using ClipTest = GdiTest;

TEST_F(ClipTest, ClipRegionsLimitDrawing) {
    Canvas c(20, 20);
    HDC dc = c.dc();
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    RECT all{0, 0, 20, 20};

    HRGN rgn = CreateRectRgn(2, 2, 6, 6);
    // A single rectangle gives SIMPLEREGION. Its 4 by 4 area accounts for the 16 inked pixels
    // checked below.
    EXPECT_EQ(SelectClipRgn(dc, rgn), SIMPLEREGION);
    DeleteObject(rgn);  // the DC keeps its own copy
    FillRect(dc, &all, black);
    EXPECT_EQ(c.InkBounds(kWhite).left, 2);
    EXPECT_EQ(c.InkBounds(kWhite).right, 6);
    EXPECT_EQ(c.CountNot(kWhite), 16);

    // Cutting a hole, then removing the clip.
    c.Clear(kWhite);
    // Removing 3..5 from the clip 2..6 leaves a ring that is not one rectangle, so it is complex.
    // The ring has 16 - 4 = 12 pixels.
    EXPECT_EQ(ExcludeClipRect(dc, 3, 3, 5, 5), COMPLEXREGION);
    FillRect(dc, &all, black);
    EXPECT_EQ(c.CountNot(kWhite), 12);
    EXPECT_FALSE(PtVisible(dc, 4, 4));
    EXPECT_TRUE(PtVisible(dc, 2, 2));
    HRGN copy = CreateRectRgn(0, 0, 0, 0);
    // GetClipRgn copies the clip into `copy` and returns 1 while a clip exists. It returns 0 once
    // the clip is removed, and then the whole 20 by 20 = 400 pixels fill.
    EXPECT_EQ(GetClipRgn(dc, copy), 1);
    EXPECT_FALSE(PtInRegion(copy, 3, 3));
    SelectClipRgn(dc, nullptr);
    EXPECT_EQ(GetClipRgn(dc, copy), 0);
    c.Clear(kWhite);
    FillRect(dc, &all, black);
    EXPECT_EQ(c.CountNot(kWhite), 400);
    DeleteObject(copy);

    // Combining with the current clip.
    c.Clear(kWhite);
    // No clip is set at this point, so the clip becomes 0..10 square. ANDing it with x 5..20
    // leaves 5 by 10 = 50 pixels.
    IntersectClipRect(dc, 0, 0, 10, 10);
    HRGN right = CreateRectRgn(5, 0, 20, 20);
    ExtSelectClipRgn(dc, right, RGN_AND);
    FillRect(dc, &all, black);
    EXPECT_EQ(c.CountNot(kWhite), 50);
    DeleteObject(right);
}

TEST_F(ClipTest, WindowDCsDrawAtTheirOriginInsideTheirVisibleRegion) {
    // Two windows on one surface: the second overlaps the first's right half.
    cairo_surface_t* screen = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 20);
    // The visible region is in screen coordinates: the left half, x 0..10, of the window's 20 by
    // 20 area.
    Region visible = Region(0, 0, 20, 20).Subtract(Region(10, 0, 20, 20));
    // This first DC covers the whole surface at origin 0,0 and paints it white before the second
    // window draws.
    HDC dc = CreateWindowDC(screen, {0, 0}, Region(0, 0, 40, 20));
    RECT all{0, 0, 40, 20};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    DestroyWindowDC(dc);
    HDC win = CreateWindowDC(screen, {5, 2}, visible);
    FillRect(win, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(GetPixel(win, 0, 0), kBlack);      // client (0,0) is screen (5,2)
    // Client x 6 plus origin 5 gives screen x 11, which lies outside the visible x 0..10.
    EXPECT_EQ(GetPixel(win, 6, 0), CLR_INVALID);  // screen (11,2) belongs to the other window
    RECT box;
    EXPECT_EQ(GetClipBox(win, &box), SIMPLEREGION);
    // The clip box is the visible screen span 0..10 shifted by the origin's -5.
    EXPECT_EQ(box.left, -5);
    EXPECT_EQ(box.right, 5);
    // With origin 0,0 and the full region, client coordinates equal screen coordinates, so screen
    // (11,2) becomes readable.
    SetWindowDCVisibleRegion(win, {0, 0}, Region(0, 0, 40, 20));
    EXPECT_NE(GetPixel(win, 11, 2), CLR_INVALID);
    DestroyWindowDC(win);
    {
        PixelAccess px(screen);
        // The mask drops the ARGB32 alpha byte. Black runs only from screen x 5, the window
        // origin, up to 9, the visible edge.
        EXPECT_EQ(px.Row(2)[5] & 0xFFFFFF, 0u);
        EXPECT_EQ(px.Row(2)[4] & 0xFFFFFF, 0xFFFFFFu);
        EXPECT_EQ(px.Row(2)[10] & 0xFFFFFF, 0xFFFFFFu);
    }
    cairo_surface_destroy(screen);
}

TEST_F(ClipTest, RegionObjects) {
    POINT tab[] = {{0, 10}, {4, 0}, {16, 0}, {20, 10}};
    HRGN t = CreatePolygonRgn(tab, 4, ALTERNATE);
    EXPECT_TRUE(PtInRegion(t, 10, 5));
    EXPECT_FALSE(PtInRegion(t, 1, 1));
    RECT box;
    // The trapezoid is not a rectangle, so its box reports COMPLEXREGION.
    EXPECT_EQ(GetRgnBox(t, &box), COMPLEXREGION);
    EXPECT_EQ(box.right, 20);
    HRGN a = CreateRectRgn(0, 0, 10, 10);
    HRGN b = CreateRectRgn(5, 5, 15, 15);
    HRGN d = CreateRectRgn(0, 0, 0, 0);
    // a minus b is an L shape, and (7,7) lies in the removed overlap.
    EXPECT_EQ(CombineRgn(d, a, b, RGN_DIFF), COMPLEXREGION);
    EXPECT_FALSE(PtInRegion(d, 7, 7));
    // The overlap 5..10 square is one rectangle.
    EXPECT_EQ(CombineRgn(d, a, b, RGN_AND), SIMPLEREGION);
    RECT inside{6, 6, 7, 7};
    EXPECT_TRUE(RectInRegion(d, &inside));
    // RGN_COPY ignores the second source. RGN_OR needs one, so a null second source gives ERROR.
    EXPECT_EQ(CombineRgn(d, a, nullptr, RGN_COPY), SIMPLEREGION);
    EXPECT_TRUE(EqualRgn(d, a));
    EXPECT_EQ(CombineRgn(d, a, nullptr, RGN_OR), ERROR);
    // d is now a copy of 0..10, so the offset moves it to 100..110.
    EXPECT_EQ(OffsetRgn(d, 100, 0), SIMPLEREGION);
    EXPECT_TRUE(PtInRegion(d, 100, 0));
    // 7 is neither ALTERNATE nor WINDING, so no region is made.
    EXPECT_EQ(CreatePolygonRgn(tab, 4, 7), nullptr);

    Canvas c(20, 12);
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    FillRgn(c.dc(), t, black);
    EXPECT_EQ(c.At(10, 5), kBlack);
    EXPECT_EQ(c.At(0, 0), kWhite);
    c.Clear(kWhite);
    // A frame 1 pixel wide lies inside the region, on columns 0 and 9.
    FrameRgn(c.dc(), a, black, 1, 1);
    EXPECT_EQ(c.At(0, 5), kBlack);
    EXPECT_EQ(c.At(9, 5), kBlack);
    EXPECT_EQ(c.At(5, 5), kWhite);
    // Inversion flips every pixel of `a`: the white interior turns black and the black frame turns
    // white.
    InvertRgn(c.dc(), a);
    EXPECT_EQ(c.At(5, 5), kBlack);
    EXPECT_EQ(c.At(0, 5), kWhite);
    for (HRGN r : {t, a, b, d}) DeleteObject(r);
}

}  // namespace gdi_clip
}  // namespace
}  // namespace win::testing
