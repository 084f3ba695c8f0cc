// Shared helpers of the GDI tests: reading a bitmap's pixels and format, and
// a fixture that fails a test which leaves GDI objects behind.
#pragma once

#include <gtest/gtest.h>

#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_objects.h"

namespace zendra::test {

inline DIBSECTION SectionOf(HBITMAP bitmap) {
    DIBSECTION ds{};
    EXPECT_EQ(GetObject(bitmap, sizeof ds, &ds), int(sizeof ds));
    return ds;
}

// A BI_RGB section; a negative height makes it top-down.
inline HBITMAP PlainSection(int width, int height, int bits = 24, void** pixels = nullptr) {
    BITMAPINFO info{};
    info.bmiHeader = BITMAPINFOHEADER{40, width, height, 1, WORD(bits), BI_RGB, 0, 0, 0, 0, 0};
    return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, pixels, nullptr, 0);
}

// Every pixel of a bitmap, top row first, read through a memory DC.
inline std::vector<COLORREF> PixelsOf(HBITMAP bitmap) {
    BITMAP bm{};
    GetObject(bitmap, sizeof bm, &bm);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    std::vector<COLORREF> pixels;
    for (int y = 0; y < bm.bmHeight; ++y)
        for (int x = 0; x < bm.bmWidth; ++x)
            pixels.push_back(GetPixel(dc, x, y));
    SelectObject(dc, old);
    DeleteDC(dc);
    return pixels;
}

class GdiTest : public testing::Test {
  protected:
    void SetUp() override { live_ = gdi::LiveObjectCount(); }
    void TearDown() override { EXPECT_EQ(gdi::LiveObjectCount(), live_) << "GDI objects left"; }

  private:
    std::size_t live_ = 0;
};

} // namespace zendra::test
