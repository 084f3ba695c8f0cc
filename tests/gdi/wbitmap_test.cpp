// The class library's bitmap and display canvas.
#include <cstring>

#include "platform/gdi/wbitmap.h"
#include "platform/gdi/wdisplay_canvas.h"
#include "tests/gdi/bmp_builder.h"
#include "tests/gdi/gdi_test_support.h"
#include "tests/support/scratch_dir.h"

namespace zendra::test {
namespace {

// A 4-bit 5x3 file whose pixel (x, y) has index x + 5 * y mod 16, entry i
// being (R, G, B) = (i, 16 i, 255 - i).
std::string WriteIndexedFile(const ScratchDir& dir) {
    // Pixel values are indices 0 to 14, listed row by row from the top. The palette has the full
    // 16 entries, built blue first as RGBQUAD requires.
    BmpLayout layout;
    layout.bits = 4;
    BmpImage image;
    image.width = 5, image.height = 3;
    for (int i = 0; i < 16; ++i)
        image.palette.push_back(RGBQUAD{BYTE(255 - i), BYTE(16 * i), BYTE(i), 0});
    for (int i = 0; i < 15; ++i)
        image.values.push_back(std::uint32_t(i % 16));
    WriteFile(dir.file("indexed.bmp"), BuildBmp(layout, image));
    return dir.file("indexed.bmp");
}

// Works out the expected colour without reading the file: pixel (0, 2) has index 10 and thus (10,
// 160, 245).
COLORREF IndexedColor(int x, int y) {
    const int i = (x + 5 * y) % 16;
    return RGB(BYTE(i), BYTE(16 * i), BYTE(255 - i));
}

TEST_F(GdiTest, BitmapSavedAt24BitsHoldsTheSameColours) {
    ScratchDir dir;
    // The fixture counts live objects after the test body has ended, so these wrappers must have
    // released their handles by then.
    WBitmap bitmap;
    ASSERT_TRUE(bitmap.Load(WriteIndexedFile(dir).c_str()));
    EXPECT_EQ(bitmap.Width(), 5);
    EXPECT_EQ(bitmap.Height(), 3);
    ASSERT_TRUE(bitmap.Save(dir.file("24.bmp").c_str()));

    const Bytes file = ReadFile(dir.file("24.bmp"));
    ASSERT_EQ(file.size(), 54u + 16 * 3); // rows of 15 bytes padded to 16
    // Byte 10 starts the offset of the pixel data, 14 + 40 = 54. Byte 28 starts the bit depth and
    // byte 46 the number of colours used.
    EXPECT_EQ(file[10], 54);
    EXPECT_EQ(file[28], 24);
    EXPECT_EQ(file[46], 0) << "no colour table";
    // Bottom row first: pixel (0, 2) comes first, as B, G, R.
    const COLORREF c = IndexedColor(0, 2);
    EXPECT_EQ(file[54], GetBValue(c));
    EXPECT_EQ(file[55], GetGValue(c));
    EXPECT_EQ(file[56], GetRValue(c));

    WBitmap again;
    ASSERT_TRUE(again.Load(dir.file("24.bmp").c_str()));
    EXPECT_EQ(SectionOf(again.Handle()).dsBmih.biBitCount, 24);
    WDisplayCanvas canvas;
    ASSERT_TRUE(canvas.Select(again));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(canvas.GetPixel(x, y), IndexedColor(x, y));
}

TEST_F(GdiTest, FailedLoadKeepsTheBitmap) {
    ScratchDir dir;
    WBitmap bitmap;
    ASSERT_TRUE(bitmap.Load(WriteIndexedFile(dir).c_str()));
    // Comparing the handle afterwards shows that a failed Load replaced nothing, not even with an
    // equal bitmap.
    HBITMAP before = bitmap.Handle();
    // The file has the right two signature bytes but ends long before a complete header.
    WriteFile(dir.file("bad.bmp"), Bytes{'B', 'M', 0});
    EXPECT_FALSE(bitmap.Load(dir.file("bad.bmp").c_str()));
    EXPECT_FALSE(bitmap.Load(dir.file("missing.bmp").c_str()));
    EXPECT_EQ(bitmap.Handle(), before);
    EXPECT_EQ(bitmap.Width(), 5);
    EXPECT_FALSE(bitmap.Save(dir.file("no/dir.bmp").c_str()));
    WBitmap empty;
    EXPECT_FALSE(empty.Save(dir.file("empty.bmp").c_str()));
}

TEST_F(GdiTest, CanvasSetsAndReadsPixelsOfDisplayBitmap) {
    ScratchDir dir;
    WBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateCompatible(4, 3));
    DIBSECTION ds{};
    // A full DIBSECTION is offered, but a device bitmap fills just the leading BITMAP part. That
    // part is dsBm, so its fields can be read below.
    EXPECT_EQ(GetObject(bitmap.Handle(), sizeof ds, &ds), int(sizeof(BITMAP))) << "not a section";
    EXPECT_EQ(ds.dsBm.bmBitsPixel, 32);
    {
        // The inner block ends this canvas before the bitmap is saved.
        WDisplayCanvas canvas;
        ASSERT_TRUE(canvas.Select(bitmap));
        EXPECT_EQ(canvas.GetPixel(0, 0), RGB(0, 0, 0)) << "starts black";
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_TRUE(canvas.SetPixel(x, y, RGB(BYTE(60 * x), BYTE(90 * y), 7)));
        // The width is 4, so x = 4 is the first column outside. Writes there fail with false, and
        // reads outside return CLR_INVALID.
        EXPECT_FALSE(canvas.SetPixel(4, 0, 0));
        EXPECT_EQ(canvas.GetPixel(-1, 0), CLR_INVALID);
        EXPECT_EQ(canvas.GetPixel(3, 2), RGB(180, 180, 7));
    }
    ASSERT_TRUE(bitmap.Save(dir.file("out.bmp").c_str()));
    WBitmap loaded;
    ASSERT_TRUE(loaded.Load(dir.file("out.bmp").c_str()));
    WDisplayCanvas canvas;
    ASSERT_TRUE(canvas.Select(loaded));
    // Pixel (2, 1) was set to (60 * 2, 90 * 1, 7) and must survive the trip through the file.
    EXPECT_EQ(canvas.GetPixel(2, 1), RGB(120, 90, 7));
}

TEST_F(GdiTest, CanvasForgetsBitmapReleasedWhileSelected) {
    WBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateCompatible(2, 2));
    WDisplayCanvas canvas;
    EXPECT_FALSE(canvas.Select(WBitmap()));
    ASSERT_TRUE(canvas.Select(bitmap));
    // Reading black first proves that the selection worked, so the CLR_INVALID after Release comes
    // from the lost bitmap.
    EXPECT_EQ(canvas.GetPixel(1, 1), RGB(0, 0, 0));
    bitmap.Release();
    EXPECT_EQ(canvas.GetPixel(1, 1), CLR_INVALID);
    EXPECT_FALSE(canvas.SetPixel(1, 1, 0));
}

} // namespace
} // namespace zendra::test
