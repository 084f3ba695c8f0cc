// The class library's canvas on a memory device context compatible with the
// display: select a bitmap, then read and set its pixels one at a time.
#pragma once

#include "platform/gdi/gdi.h"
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
    HDC dc_ = nullptr;
    HGDIOBJ original_ = nullptr;
};
