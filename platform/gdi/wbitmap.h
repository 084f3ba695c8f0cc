// The class library's bitmap: a GDI bitmap the object owns, loaded from a BMP
// file or made compatible with the display, and saved as a 24-bit BMP file.
#pragma once

#include "platform/gdi/gdi.h"

class WBitmap {
  public:
    WBitmap() = default;
    ~WBitmap();
    WBitmap(const WBitmap&) = delete;
    WBitmap& operator=(const WBitmap&) = delete;

    // Loads a BMP file of any layout, keeping its depth. On failure the
    // bitmap keeps what it held and false is returned.
    bool Load(const char* path);
    // Writes the bitmap as a bottom-up 24-bit BMP file (14 + 40 bytes of
    // header, no colour table, pixel data at offset 54).
    bool Save(const char* path) const;
    // Replaces the bitmap by a black one compatible with the display.
    bool CreateCompatible(int width, int height);
    void Release();

    int Width() const { return width_; }
    int Height() const { return height_; }
    HBITMAP Handle() const { return handle_; }

  private:
    void Adopt(HBITMAP handle);

    HBITMAP handle_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};
