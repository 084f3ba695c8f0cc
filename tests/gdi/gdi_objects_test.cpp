// Handles, selection rules, creation headers, palettes and global memory.
#include <cstring>

#include "tests/gdi/gdi_test_support.h"

namespace zendra::test {
namespace {

// A bitmap sits in at most one DC, so the second SelectObject fails and DeleteObject refuses until
// the stock bitmap is put back into a.
TEST_F(GdiTest, BitmapIsSelectedIntoOneDcAtATimeAndNotDeletedMeanwhile) {
    HBITMAP bitmap = PlainSection(2, 2);
    HDC a = CreateCompatibleDC(nullptr);
    HDC b = CreateCompatibleDC(nullptr);
    // SelectObject returns the object it replaces. Keeping that handle is what lets the section be
    // taken out again further down.
    HGDIOBJ stock = SelectObject(a, bitmap);
    ASSERT_NE(stock, nullptr);
    EXPECT_EQ(SelectObject(b, bitmap), nullptr);
    EXPECT_FALSE(DeleteObject(bitmap));
    BITMAP bm{};
    GetObject(stock, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, 1);
    EXPECT_EQ(bm.bmBitsPixel, 1) << "a fresh memory DC holds a 1x1 monochrome bitmap";
    EXPECT_EQ(SelectObject(a, stock), bitmap);
    EXPECT_NE(SelectObject(b, bitmap), nullptr);
    DeleteDC(b); // deselects
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_FALSE(DeleteObject(bitmap)) << "already deleted";
    EXPECT_EQ(GetObject(bitmap, sizeof bm, &bm), 0);
    EXPECT_FALSE(DeleteObject(a)) << "a DC is no GDI object to delete";
    DeleteDC(a);
    EXPECT_FALSE(DeleteDC(a));
}

TEST_F(GdiTest, CompatibleBitmapTakesTheFormatOfTheDc) {
    HDC screen = GetDC(nullptr);
    HBITMAP display = CreateCompatibleBitmap(screen, 3, 2);
    BITMAP bm{};
    ASSERT_EQ(GetObject(display, sizeof bm, &bm), int(sizeof bm));
    EXPECT_EQ(bm.bmBitsPixel, 32);
    // A device bitmap, unlike a section, reports no address for its pixels.
    EXPECT_EQ(bm.bmBits, nullptr);
    HDC memory = CreateCompatibleDC(screen);
    // The memory DC still holds its initial monochrome bitmap, so the new one gets 1 bit per pixel
    // although the DC was made from the 32-bit screen.
    HBITMAP mono = CreateCompatibleBitmap(memory, 3, 2);
    GetObject(mono, sizeof bm, &bm);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    EXPECT_EQ(CreateCompatibleBitmap(screen, 0, 2), nullptr);
    DeleteObject(mono);
    DeleteObject(display);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}

TEST_F(GdiTest, CreationHeadersOfEverySize) {
    // Core header with an RGBTRIPLE table.
    BYTE core[12 + 2 * 3] = {12, 0, 0, 0, 3, 0, 2, 0, 1, 0, 1, 0, 1, 2, 3, 4, 5, 6};
    // Read as little-endian, the bytes are size 12, width 3, height 2, one plane and 1 bit, then
    // two table entries in blue, green, red order: (1, 2, 3) and (4, 5, 6).
    HBITMAP mono = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(core), DIB_RGB_COLORS,
                                    nullptr, nullptr, 0);
    ASSERT_NE(mono, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, mono);
    RGBQUAD table[2];
    ASSERT_EQ(GetDIBColorTable(dc, 0, 2, table), 2u);
    EXPECT_EQ(table[1].rgbBlue, 4);
    EXPECT_EQ(table[1].rgbRed, 6);
    // Five entries are asked for from index 1, but the table has two, so one is copied. It lands
    // in table[0], which is why green 5 is looked for there.
    EXPECT_EQ(GetDIBColorTable(dc, 1, 5, table), 1u);
    EXPECT_EQ(table[0].rgbGreen, 5);
    SelectObject(dc, old);
    DeleteObject(mono);

    // A 124-byte header carries its masks inside.
    BYTE v5[124] = {};
    // The struct fills 40 bytes while its size field says 124. The rest of the block stays zero
    // but for the masks, which start at offset 40.
    const BITMAPINFOHEADER h{124, 2, 2, 1, 16, BI_BITFIELDS, 0, 0, 0, 0, 0};
    std::memcpy(v5, &h, sizeof h);
    const DWORD masks[3] = {0x0F00, 0x00F0, 0x000F};
    std::memcpy(v5 + 40, masks, sizeof masks);
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(v5), DIB_RGB_COLORS,
                                       &bits, nullptr, 0);
    ASSERT_NE(section, nullptr);
    static_cast<BYTE*>(bits)[0] = 0x0F; // bottom-left pixel: blue 15
    old = SelectObject(dc, section);
    // A positive height stores the bottom row first, so the first byte in memory belongs to y = 1
    // of 2 rows. Blue 15 is the full 4-bit value and reads back as 255.
    EXPECT_EQ(GetPixel(dc, 0, 1), RGB(0, 0, 255));
    SelectObject(dc, old);
    DIBSECTION ds{};
    GetObject(section, sizeof ds, &ds);
    EXPECT_EQ(ds.dsBitfields[1], 0x00F0u);
    // The section describes itself with a 40-byte header, whatever size it was created from.
    EXPECT_EQ(ds.dsBmih.biSize, 40u);
    DeleteObject(section);
    DeleteDC(dc);
}

TEST_F(GdiTest, TopDownSectionHoldsTopRowFirst) {
    void* bits = nullptr;
    HBITMAP section = PlainSection(2, -3, 24, &bits);
    ASSERT_NE(section, nullptr);
    static_cast<BYTE*>(bits)[2] = 200; // red of the first pixel in memory
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, section);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(200, 0, 0));
    // The width is 2, so x = 2 is already outside and yields CLR_INVALID instead of a colour.
    EXPECT_EQ(GetPixel(dc, 2, 0), CLR_INVALID);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(section);
}

TEST_F(GdiTest, CreateDibSectionRefusesWhatItCannotMake) {
    // The rows spoil a small header by usage, compression, planes, header size or height. The last
    // two are well formed but too large: 65536 * 8192 * 4 bytes is 2^31.
    struct Case {
        BITMAPINFOHEADER header;
        UINT usage;
        DWORD error;
    } cases[] = {
        {{40, 4, 4, 1, 24, BI_RGB, 0, 0, 0, 0, 0}, DIB_PAL_COLORS, ERROR_INVALID_PARAMETER},
        {{40, 4, 4, 1, 8, BI_RLE8, 0, 0, 0, 0, 0}, DIB_RGB_COLORS, ERROR_INVALID_PARAMETER},
        {{40, 4, 4, 2, 24, BI_RGB, 0, 0, 0, 0, 0}, DIB_RGB_COLORS, ERROR_INVALID_PARAMETER},
        {{41, 4, 4, 1, 24, BI_RGB, 0, 0, 0, 0, 0}, DIB_RGB_COLORS, ERROR_INVALID_PARAMETER},
        {{40, 4, 0, 1, 24, BI_RGB, 0, 0, 0, 0, 0}, DIB_RGB_COLORS, ERROR_INVALID_PARAMETER},
        {{40, 0x7FFFFFFF, 0x7FFFFFFF, 1, 32, BI_RGB, 0, 0, 0, 0, 0},
         DIB_RGB_COLORS,
         ERROR_NOT_ENOUGH_MEMORY},
        {{40, 65536, 8192, 1, 32, BI_RGB, 0, 0, 0, 0, 0}, DIB_RGB_COLORS, ERROR_NOT_ENOUGH_MEMORY},
    };
    for (const Case& c : cases) {
        // The 1024 zero bytes after the header leave room for 256 RGBQUAD entries, as many as an
        // 8-bit header can imply.
        BYTE block[sizeof(BITMAPINFOHEADER) + 1024] = {};
        std::memcpy(block, &c.header, sizeof c.header);
        // A non-null start value shows that a refused call clears the pointer itself.
        void* bits = reinterpret_cast<void*>(1);
        // Reset per case, so an error left by the previous row cannot satisfy the check.
        SetLastError(0);
        EXPECT_EQ(CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(block), c.usage, &bits,
                                   nullptr, 0),
                  nullptr);
        EXPECT_EQ(bits, nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_EQ(CreateDIBSection(nullptr, nullptr, DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
}

TEST_F(GdiTest, SetPixelStoresNearestColourTheBitmapHolds) {
    BYTE block[sizeof(BITMAPINFOHEADER) + 2 * sizeof(RGBQUAD)] = {};
    // Nine pixels at 1 bit need a second byte, which lets the test check the bit order across a
    // byte boundary.
    const BITMAPINFOHEADER h{40, 9, 1, 1, 1, BI_RGB, 0, 0, 0, 0, 0};
    const RGBQUAD table[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    std::memcpy(block, &h, sizeof h);
    std::memcpy(block + sizeof h, table, sizeof table);
    void* bits = nullptr;
    HBITMAP mono = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(block), DIB_RGB_COLORS,
                                    &bits, nullptr, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, mono);
    // SetPixel returns the colour actually stored, not the one asked for: (200, 180, 190) is
    // nearer to white than to black.
    EXPECT_EQ(SetPixel(dc, 8, 0, RGB(200, 180, 190)), RGB(255, 255, 255));
    EXPECT_EQ(SetPixel(dc, 0, 0, RGB(20, 10, 90)), RGB(0, 0, 0));
    EXPECT_EQ(SetPixel(dc, 9, 0, RGB(1, 1, 1)), CLR_INVALID);
    EXPECT_EQ(static_cast<BYTE*>(bits)[1], 0x80) << "ninth pixel is the top bit of byte 1";
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(mono);
}

TEST_F(GdiTest, PalettesAreMadeReadSelectedAndRealized) {
    // LOGPALETTE already contains one entry, so two more make room for three.
    BYTE block[sizeof(LOGPALETTE) + 2 * sizeof(PALETTEENTRY)] = {};
    auto* lp = reinterpret_cast<LOGPALETTE*>(block);
    lp->palVersion = 0x300;
    lp->palNumEntries = 3;
    const PALETTEENTRY entries[3] = {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}};
    std::memcpy(block + offsetof(LOGPALETTE, palPalEntry), entries, sizeof entries);
    HPALETTE palette = CreatePalette(lp);
    ASSERT_NE(palette, nullptr);
    WORD count = 0;
    // For a palette GetObject delivers the entry count as a WORD, hence 2 bytes.
    EXPECT_EQ(GetObject(palette, sizeof count, &count), 2);
    EXPECT_EQ(count, 3);
    PALETTEENTRY got[3] = {};
    // From index 1 two of the three entries remain, so got[1] is entry 2 with blue 9.
    EXPECT_EQ(GetPaletteEntries(palette, 1, 5, got), 2u);
    EXPECT_EQ(got[1].peBlue, 9);

    HDC screen = GetDC(nullptr);
    // The former palette must be kept, because the new one can be deleted only after something
    // else is selected in its place.
    HPALETTE previous = SelectPalette(screen, palette, FALSE);
    ASSERT_NE(previous, nullptr);
    EXPECT_EQ(RealizePalette(screen), 3u);
    EXPECT_FALSE(DeleteObject(palette)) << "still selected";
    EXPECT_EQ(SelectPalette(screen, previous, FALSE), palette);
    ReleaseDC(nullptr, screen);
    EXPECT_TRUE(DeleteObject(palette));

    lp->palVersion = 0x200;
    EXPECT_EQ(CreatePalette(lp), nullptr);
    // The valid version is restored first, so that the zero count is the reason for the second
    // refusal.
    lp->palVersion = 0x300;
    lp->palNumEntries = 0;
    EXPECT_EQ(CreatePalette(lp), nullptr);
}

// Plain TEST without the fixture, so no count of live GDI objects is compared here.
TEST(GlobalMemoryTest, FixedAndMoveableBlocks) {
    HGLOBAL fixed = GlobalAlloc(GPTR, 16);
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(GlobalLock(fixed), fixed) << "a fixed block's handle is its address";
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(static_cast<BYTE*>(fixed)[i], 0);
    // GlobalFree returns null on success and the handle itself on failure, which is why the second
    // call gives fixed back.
    EXPECT_EQ(GlobalFree(fixed), nullptr);
    EXPECT_EQ(GlobalFree(fixed), fixed) << "freed twice";

    HGLOBAL moveable = GlobalAlloc(GHND, 1032);
    auto* p = static_cast<BYTE*>(GlobalLock(moveable));
    ASSERT_NE(p, nullptr);
    // A moveable handle is not an address, so the memory is reached through the pointer from
    // GlobalLock.
    EXPECT_NE(static_cast<void*>(p), moveable);
    p[1031] = 1;
    // Locks are counted: this one raises the count to 2. The first unlock leaves 1 and returns
    // true, the next reaches 0 and returns false, and a further one returns false as well.
    EXPECT_EQ(GlobalLock(moveable), p);
    EXPECT_TRUE(GlobalUnlock(moveable)) << "locked once more";
    EXPECT_FALSE(GlobalUnlock(moveable));
    EXPECT_FALSE(GlobalUnlock(moveable));
    EXPECT_EQ(GlobalFree(moveable), nullptr);
    EXPECT_EQ(GlobalLock(moveable), nullptr);

    // 2^40 bytes is one tebibyte, which must fail with an error code instead of being cut down to
    // a smaller size.
    EXPECT_EQ(GlobalAlloc(GHND, SIZE_T(1) << 40), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(GlobalFree(nullptr), nullptr);
}

} // namespace
} // namespace zendra::test
