// StretchBlt between sections and window surfaces: 1:1 copies, clipping,
// stretching in both modes, and the window-surface hook.
#include <array>
#include <cstring>

#include "tests/gdi/gdi_test_support.h"

namespace zendra::test {
namespace {

// A window surface filled with a background the tests can tell apart.
struct TestSurface {
    // The 64 extra bytes lie behind the last row and keep the fill value unless a copy runs past
    // the end. The surface stores this and the address of pixels, so the object must stay where it
    // was built.
    explicit TestSurface(int w, int h) : pixels(std::size_t(w) * h * 4 + 64, 0xEE) {
        surface.width = w;
        surface.height = h;
        surface.stride = 4 * w;
        surface.pixels = pixels.data();
        surface.owner = this;
        // The hook is a plain function pointer, so the lambda captures nothing and finds its
        // TestSurface through owner.
        surface.flushed = [](GdiSurface* s) { ++static_cast<TestSurface*>(s->owner)->flushes; };
    }
    // B, G, R, X of pixel (x, y).
    std::array<int, 4> At(int x, int y) const {
        // Rows run from the top down, 4 bytes per pixel. Coordinates are not checked and must lie
        // inside the surface.
        const BYTE* p = pixels.data() + std::size_t(y) * surface.stride + 4 * std::size_t(x);
        return {p[0], p[1], p[2], p[3]};
    }
    GdiSurface surface;
    std::vector<BYTE> pixels;
    int flushes = 0;
};

constexpr std::array<int, 4> kBackground = {0xEE, 0xEE, 0xEE, 0xEE};

// A 24-bit section whose pixel (x, y) is (R, G, B) = (x, y, 100 + x + y).
HBITMAP GradientSection(int w, int h) {
    // The caller owns the returned section and has to delete it, or the fixture reports a leftover
    // object. It is deselected below so that this deletion can succeed.
    HBITMAP section = PlainSection(w, h);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, section);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            SetPixel(dc, x, y, RGB(BYTE(x), BYTE(y), BYTE(100 + x + y)));
    SelectObject(dc, old);
    DeleteDC(dc);
    return section;
}

// Gives the colour in the memory order of At: blue, green, red, then 0. That last byte tells a
// drawn pixel from the background, whose fourth byte is 0xEE.
std::array<int, 4> Gradient(int x, int y) {
    return {100 + x + y, y, x, 0};
}

// Copies with a memory DC holding `section` into a DC of `surface`.
BOOL Blit(TestSurface& target, HBITMAP section, int xd, int yd, int wd, int hd, int xs, int ys,
          int ws, int hs, int mode = COLORONCOLOR) {
    // Both DCs live just for this call, so flush counts read by the callers already include
    // whatever deleting the DCs causes.
    HDC dest = CreateSurfaceDC(&target.surface);
    SetStretchBltMode(dest, mode);
    HDC src = CreateCompatibleDC(dest);
    HGDIOBJ old = SelectObject(src, section);
    const BOOL ok = StretchBlt(dest, xd, yd, wd, hd, src, xs, ys, ws, hs, SRCCOPY);
    // The section has to leave the DC, since callers delete it or blit from it again.
    SelectObject(src, old);
    DeleteDC(src);
    DeleteDC(dest);
    return ok;
}

TEST_F(GdiTest, OneToOneCopyFromScrollPositionLandsInSurface) {
    TestSurface target(6, 4);
    HBITMAP section = GradientSection(20, 10);
    // The copy starts at source (5, 3), so surface pixel (0, 0) must hold blue 108, green 3, red
    // 5.
    ASSERT_TRUE(Blit(target, section, 0, 0, 6, 4, 5, 3, 6, 4));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(target.At(x, y), Gradient(x + 5, y + 3)) << x << "," << y;
    EXPECT_EQ(target.surface.dirty.left, 0);
    EXPECT_EQ(target.surface.dirty.right, 6);
    EXPECT_EQ(target.surface.dirty.bottom, 4);
    EXPECT_EQ(target.flushes, 1);
    DeleteObject(section);
}

TEST_F(GdiTest, SourceSmallerThanViewDrawsOnlyTheImage) {
    TestSurface target(8, 6);
    HBITMAP section = GradientSection(3, 2);
    // Source and destination are both 8x6, so the scale stays 1:1 although the image is 3x2. What
    // lies beyond the image is neither drawn nor counted as dirty.
    ASSERT_TRUE(Blit(target, section, 0, 0, 8, 6, 0, 0, 8, 6));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(target.At(x, y), x < 3 && y < 2 ? Gradient(x, y) : kBackground)
                << x << "," << y;
    EXPECT_EQ(target.surface.dirty.right, 3);
    EXPECT_EQ(target.surface.dirty.bottom, 2);
    DeleteObject(section);
}

TEST_F(GdiTest, DestinationOutsideSurfaceIsClipped) {
    TestSurface target(4, 4);
    HBITMAP section = GradientSection(10, 10);
    // The destination starts at x = -2, so column 0 shows source column 2. It covers y = 3 to 12,
    // of which the surface has just row 3, filled from source row 0.
    ASSERT_TRUE(Blit(target, section, -2, 3, 10, 10, 0, 0, 10, 10));
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(target.At(x, 2), kBackground);
        EXPECT_EQ(target.At(x, 3), Gradient(x + 2, 0));
    }
    // Nothing outside the surface's rows was touched.
    EXPECT_EQ(target.pixels.back(), 0xEE);
    DeleteObject(section);
}

TEST_F(GdiTest, StretchingSamplesNearestOrAverages) {
    // 4x2 source, pixels (x, y, 100 + x + y).
    HBITMAP section = GradientSection(4, 2);
    TestSurface doubled(8, 4);
    // Doubling repeats pixels in both directions: x = 5 shows source column 2, and y = 3 shows row
    // 1.
    ASSERT_TRUE(Blit(doubled, section, 0, 0, 8, 4, 0, 0, 4, 2));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(doubled.At(x, y), Gradient(x / 2, y / 2));

    TestSurface nearest(2, 1);
    ASSERT_TRUE(Blit(nearest, section, 0, 0, 2, 1, 0, 0, 4, 2, COLORONCOLOR));
    // The centre of target pixel 0 maps to 0.5 * 4 / 2 = 1, that of pixel 1 to 1.5 * 2 = 3, and
    // vertically 0.5 * 2 = 1.
    EXPECT_EQ(nearest.At(0, 0), Gradient(1, 1)); // the source pixel under the centre
    EXPECT_EQ(nearest.At(1, 0), Gradient(3, 1));

    TestSurface averaged(2, 1);
    ASSERT_TRUE(Blit(averaged, section, 0, 0, 2, 1, 0, 0, 4, 2, HALFTONE));
    // Mean of x in {0, 1}, y in {0, 1}: R 0.5 -> 1, G 0.5 -> 1, B 101.
    EXPECT_EQ(averaged.At(0, 0), (std::array<int, 4>{101, 1, 1, 0}));
    // Columns 2 and 3 average to R 2.5, rounded up to 3. B is the mean of 102, 103, 103 and 104,
    // which is 103.
    EXPECT_EQ(averaged.At(1, 0), (std::array<int, 4>{103, 1, 3, 0}));
    DeleteObject(section);
}

TEST_F(GdiTest, CopyIntoSectionsOfOtherDepthsConvertsColours) {
    HBITMAP source = GradientSection(4, 4);
    HDC src = CreateCompatibleDC(nullptr);
    HGDIOBJ old_src = SelectObject(src, source);
    // In the 16-bit rows red 3 and green 2 are too small for one step of 5 or 6 bits and become 0,
    // while blue 105 survives as 13 of 31.
    struct Case {
        int bits;
        DWORD compression;
        DWORD masks[3];
        COLORREF expected; // of source pixel (3, 2) = (3, 2, 105)
    } cases[] = {
        {16, BI_RGB, {}, RGB(0, 0, 107)}, // 5 bits each: 105 -> 13 -> 107
        {16, BI_BITFIELDS, {0xF800, 0x07E0, 0x1F}, RGB(0, 0, 107)},
        {32, BI_RGB, {}, RGB(3, 2, 105)},
        {24, BI_RGB, {}, RGB(3, 2, 105)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        // The 12 extra bytes hold the three colour masks that BI_BITFIELDS expects right after the
        // 40-byte header. They stay zero for BI_RGB.
        BYTE block[sizeof(BITMAPINFOHEADER) + 12] = {};
        BITMAPINFOHEADER header{40, 4, 4, 1, WORD(c.bits), c.compression, 0, 0, 0, 0, 0};
        std::memcpy(block, &header, sizeof header);
        std::memcpy(block + sizeof header, c.masks, 12);
        HBITMAP dest = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(block),
                                        DIB_RGB_COLORS, nullptr, nullptr, 0);
        ASSERT_NE(dest, nullptr);
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, dest);
        ASSERT_TRUE(StretchBlt(dc, 0, 0, 4, 4, src, 0, 0, 4, 4, SRCCOPY));
        EXPECT_EQ(GetPixel(dc, 3, 2), c.expected);
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(dest);
    }
    // An 8-bit section takes the nearest entry of its table.
    BYTE block[sizeof(BITMAPINFOHEADER) + 2 * sizeof(RGBQUAD)] = {};
    // The colour count of 2 matches the table below. A count of 0 would mean 256 entries at 8
    // bits, more than the block holds.
    BITMAPINFOHEADER header{40, 4, 4, 1, 8, BI_RGB, 0, 0, 0, 2, 0};
    // RGBQUAD starts with blue, so the second entry is blue 110. Source pixel (3, 2, 105) is much
    // closer to it than to black.
    const RGBQUAD table[2] = {{0, 0, 0, 0}, {110, 0, 0, 0}};
    std::memcpy(block, &header, sizeof header);
    std::memcpy(block + sizeof header, table, sizeof table);
    HBITMAP dest = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(block), DIB_RGB_COLORS,
                                    nullptr, nullptr, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, dest);
    ASSERT_TRUE(StretchBlt(dc, 0, 0, 4, 4, src, 0, 0, 4, 4, SRCCOPY));
    EXPECT_EQ(GetPixel(dc, 3, 2), RGB(0, 0, 110));
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(dest);
    SelectObject(src, old_src);
    DeleteDC(src);
    DeleteObject(source);
}

TEST_F(GdiTest, CopyWithinOneBitmapReadsTheOldPixels) {
    HBITMAP section = GradientSection(6, 1);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, section);
    // Source and destination overlap, shifted by one pixel. Copying left to right in place would
    // spread pixel 0 over the whole row, whereas here x = 5 must receive the old pixel 4 with blue
    // 104.
    ASSERT_TRUE(StretchBlt(dc, 1, 0, 5, 1, dc, 0, 0, 5, 1, SRCCOPY));
    for (int x = 1; x < 6; ++x)
        EXPECT_EQ(GetPixel(dc, x, 0), RGB(BYTE(x - 1), 0, BYTE(99 + x)));
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(section);
}

TEST_F(GdiTest, StretchBltRefusesWhatItDoesNotDo) {
    TestSurface target(4, 4);
    HBITMAP section = GradientSection(4, 4);
    HDC dest = CreateSurfaceDC(&target.surface);
    HDC src = CreateCompatibleDC(dest);
    HGDIOBJ old = SelectObject(src, section);
    HDC screen = GetDC(nullptr);
    EXPECT_FALSE(StretchBlt(dest, 0, 0, 4, 4, src, 0, 0, 4, 4, 0x00EE0086)); // SRCPAINT
    // A negative width would ask for a mirrored copy, which is refused, as is the screen DC as a
    // target below.
    EXPECT_FALSE(StretchBlt(dest, 4, 0, -4, 4, src, 0, 0, 4, 4, SRCCOPY));
    EXPECT_FALSE(StretchBlt(screen, 0, 0, 4, 4, src, 0, 0, 4, 4, SRCCOPY));
    EXPECT_FALSE(StretchBlt(dest, 0, 0, 4, 4, nullptr, 0, 0, 4, 4, SRCCOPY));
    // An empty destination counts as success, yet it must leave the pixels alone and cause no
    // flush.
    EXPECT_TRUE(StretchBlt(dest, 0, 0, 0, 4, src, 0, 0, 4, 4, SRCCOPY));
    EXPECT_EQ(target.At(0, 0), kBackground);
    ReleaseDC(nullptr, screen);
    SelectObject(src, old);
    DeleteDC(src);
    DeleteDC(dest);
    // Checked after the DC is deleted, so a flush made at that point would be counted too.
    EXPECT_EQ(target.flushes, 0) << "nothing was drawn";
    DeleteObject(section);
}

// The provider is a lambda without captures, so it reaches the test's local surface through this
// pointer.
TestSurface* window_surface = nullptr;
HWND const kWindow = reinterpret_cast<HWND>(0x1234);

TEST_F(GdiTest, WindowDcDrawsIntoSurfaceOfProvider) {
    TestSurface target(5, 5);
    window_surface = &target;
    SetWindowSurfaceProvider(
        [](HWND w) -> GdiSurface* { return w == kWindow ? &window_surface->surface : nullptr; });
    EXPECT_EQ(GetDC(reinterpret_cast<HWND>(0x999)), nullptr);

    HDC first = GetDC(kWindow);
    ASSERT_NE(first, nullptr);
    // The setter returns the previous mode, which shows that a new window DC starts with
    // BLACKONWHITE.
    EXPECT_EQ(SetStretchBltMode(first, HALFTONE), BLACKONWHITE);
    // A release with the wrong window returns 0 and leaves the DC valid, so the matching release
    // after it still succeeds.
    EXPECT_EQ(ReleaseDC(reinterpret_cast<HWND>(0x999), first), 0) << "not that window's DC";
    EXPECT_EQ(ReleaseDC(kWindow, first), 1);
    EXPECT_EQ(target.flushes, 0);

    HDC dc = GetDC(kWindow);
    EXPECT_EQ(GetStretchBltMode(dc), HALFTONE) << "the mode stays with the window";
    HBITMAP section = GradientSection(5, 5);
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, section);
    // HALFTONE is still in force, but at 1:1 there is nothing to average and the colours arrive
    // unchanged.
    ASSERT_TRUE(StretchBlt(dc, 0, 0, 5, 5, memory, 0, 0, 5, 5, SRCCOPY));
    SelectObject(memory, old);
    DeleteDC(memory);
    EXPECT_EQ(ReleaseDC(kWindow, dc), 1);
    EXPECT_EQ(target.flushes, 1);
    EXPECT_EQ(target.At(4, 4), Gradient(4, 4));
    DeleteObject(section);
    // The provider hands out a surface that lives on this test's stack, so it is removed before
    // the test ends.
    SetWindowSurfaceProvider(nullptr);
    EXPECT_EQ(GetDC(kWindow), nullptr);
}

} // namespace
} // namespace zendra::test
