// The class library's canvas on a memory device context compatible with the
// display: select a bitmap, then read and set its pixels one at a time.
#pragma once

#include <cstdint>

#include "platform/gdi/gdi.h"
#include "platform/gdi/pixel_access.h"
#include "platform/gdi/wbitmap.h"

class WDisplayCanvas {
  public:
    WDisplayCanvas();
    // Puts the DC's own bitmap back and deletes the DC.
    ~WDisplayCanvas();
    WDisplayCanvas(const WDisplayCanvas&) = delete;
    WDisplayCanvas& operator=(const WDisplayCanvas&) = delete;

    // Selects the bitmap; false when it is empty or selected elsewhere.
    bool Select(const WBitmap& bitmap);
    // Pixel (x, y) from the top-left corner; CLR_INVALID outside the bitmap.
    COLORREF GetPixel(int x, int y) const;
    // Sets pixel (x, y); false outside the bitmap.
    bool SetPixel(int x, int y, COLORREF color);
    HDC Handle() const { return dc_; }

  private:
    // The selected bitmap's pixels, looked up again after any selection.
    const zendra::gdi::PixelView* View() const;

    HDC dc_ = nullptr;
    HGDIOBJ original_ = nullptr;
    mutable zendra::gdi::PixelView view_;
    mutable bool valid_ = false;
    mutable std::uint64_t epoch_ = ~std::uint64_t(0);
};
