// Our stand-in for the part of Win32 GDI the program uses: device-independent
// bitmap sections, device contexts, StretchBlt, logical palettes, the global
// allocator and loading a BMP file as a bitmap. Names, structures and constant
// values are Win32's; coordinates are Win32's too (origin top-left, y down).
//
// Bitmaps
//   CreateDIBSection makes sections of 1, 4, 8, 16, 24 and 32 bits per pixel
//   (BI_RGB, or BI_BITFIELDS at 16 and 32 bits) from a 12-, 40-, 52-, 56-,
//   108- or 124-byte header with DIB_RGB_COLORS; pixel memory is zeroed and
//   stays put until DeleteObject. A section larger than 2^31 - 1 bytes, a zero
//   or negative width, a zero height or an unknown format fails and sets the
//   last error. GetObject fills a DIBSECTION (or a BITMAP) for a section.
//   LoadImageA(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE |
//   LR_CREATEDIBSECTION) reads every BMP layout into a section of the file's
//   depth; the section is always bottom-up (a top-down file is turned round)
//   and RLE files become plain BI_RGB sections. Damaged files yield null.
//   Without LR_CREATEDIBSECTION the result is a bitmap compatible with the
//   display (32 bits per pixel, no pixel pointer through GetObject).
//
// Device contexts
//   GetDC(nullptr) is the screen (a 32-bit display with nothing to draw on).
//   CreateCompatibleDC makes a memory DC holding a 1x1 monochrome bitmap until
//   another is selected. A bitmap can be selected into one DC at a time and
//   cannot be deleted while selected.
//   StretchBlt supports SRCCOPY only. Source and destination may have any
//   depth; equal sizes copy 1:1. Stretching samples the nearest source pixel,
//   or with HALFTONE averages the source pixels under each destination pixel.
//   Negative extents (mirroring) are refused. Destination pixels outside the
//   destination, or whose source lies outside the source bitmap, are left
//   unchanged.
//   All of it is for the user-interface thread only.
//
// Window surfaces (the hook between GDI and a windowing backend)
//   A backend owns one GdiSurface per window that shows GDI drawing: a block
//   of width x height pixels of 4 bytes B, G, R, X each (GDI writes X as 0),
//   rows top-down, `stride` bytes apart. It registers a provider with SetWindowSurfaceProvider;
//   then GetDC(hwnd) asks the provider for the window's surface and returns a DC whose drawing
//   lands in it (null when the provider has none), and ReleaseDC(hwnd, hdc) ends that DC.
//   CreateSurfaceDC/DeleteDC do the same without a window. Each drawing call grows `dirty` by the
//   rectangle it wrote; when a surface DC is released or deleted after drawing, `flushed` is called
//   (when set) so the backend can show the new pixels. The backend may resize or move the pixel
//   block between drawing calls, and clears `dirty` itself. The stretch mode set on a window's DC
//   is kept in the surface, so it outlasts the DC, as with a window that owns its DC. A surface
//   must outlive every DC made on it.
//
//   Painting part of a section 1:1 into a window:
//     HDC view = GetDC(window);
//     HDC memory = CreateCompatibleDC(view);
//     HGDIOBJ old = SelectObject(memory, section);
//     StretchBlt(view, 0, 0, w, h, memory, x0, y0, w, h, SRCCOPY);
//     SelectObject(memory, old);
//     DeleteDC(memory);
//     ReleaseDC(window, view);
#pragma once

#include "platform/gdi/win_types.h"

// ---------------------------------------------------------------- handles

using HGDIOBJ = void*;
struct HBITMAP__;
using HBITMAP = HBITMAP__*;
struct HDC__;
using HDC = HDC__*;
struct HPALETTE__;
using HPALETTE = HPALETTE__*;
using HGLOBAL = HANDLE;
using COLORREF = DWORD;

// ---------------------------------------------------------------- structures

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

struct RGBTRIPLE {
    BYTE rgbtBlue;
    BYTE rgbtGreen;
    BYTE rgbtRed;
};

#pragma pack(push, 2)
struct BITMAPFILEHEADER {
    WORD bfType;
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    DWORD bfOffBits;
};
#pragma pack(pop)

struct BITMAPCOREHEADER {
    DWORD bcSize;
    WORD bcWidth;
    WORD bcHeight;
    WORD bcPlanes;
    WORD bcBitCount;
};

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};

struct DIBSECTION {
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;
    DWORD dsBitfields[3];
    HANDLE dshSection;
    DWORD dsOffset;
};

struct PALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
};

struct LOGPALETTE {
    WORD palVersion;
    WORD palNumEntries;
    PALETTEENTRY palPalEntry[1];
};

static_assert(sizeof(BITMAPFILEHEADER) == 14);
static_assert(sizeof(BITMAPCOREHEADER) == 12);
static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(sizeof(RGBQUAD) == 4 && sizeof(RGBTRIPLE) == 3);

// ---------------------------------------------------------------- constants

constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_RLE8 = 1;
constexpr DWORD BI_RLE4 = 2;
constexpr DWORD BI_BITFIELDS = 3;
constexpr DWORD BI_JPEG = 4;
constexpr DWORD BI_PNG = 5;

constexpr UINT DIB_RGB_COLORS = 0;
constexpr UINT DIB_PAL_COLORS = 1;

constexpr DWORD SRCCOPY = 0x00CC0020;

constexpr int BLACKONWHITE = 1;
constexpr int WHITEONBLACK = 2;
constexpr int COLORONCOLOR = 3;
constexpr int HALFTONE = 4;

constexpr UINT IMAGE_BITMAP = 0;
constexpr UINT LR_DEFAULTCOLOR = 0x0000;
constexpr UINT LR_LOADFROMFILE = 0x0010;
constexpr UINT LR_DEFAULTSIZE = 0x0040;
constexpr UINT LR_CREATEDIBSECTION = 0x2000;

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
    return COLORREF(r) | (COLORREF(g) << 8) | (COLORREF(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) {
    return BYTE(c & 0xFF);
}
constexpr BYTE GetGValue(COLORREF c) {
    return BYTE((c >> 8) & 0xFF);
}
constexpr BYTE GetBValue(COLORREF c) {
    return BYTE((c >> 16) & 0xFF);
}

// ---------------------------------------------------------------- bitmaps

HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset);
// A bitmap in the format of what `hdc` draws on: 32 bits for the screen and
// window surfaces, the selected bitmap's format for a memory DC.
HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height);
// Copies into `buffer` (when not null) a DIBSECTION or BITMAP for a bitmap, a
// WORD entry count for a palette; returns the bytes written (the bytes needed
// when `buffer` is null), 0 for an unknown handle or a too small buffer.
int GetObject(HGDIOBJ object, int size, void* buffer);
// Colour table entries of the section selected into `hdc`; returns how many.
UINT GetDIBColorTable(HDC hdc, UINT start, UINT count, RGBQUAD* colors);
BOOL DeleteObject(HGDIOBJ object);
HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy, UINT flags);

// ---------------------------------------------------------------- device contexts

HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC hdc);
HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);
// Selects a bitmap into a memory DC; returns the bitmap it replaces, null on failure.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object);
int SetStretchBltMode(HDC hdc, int mode);
int GetStretchBltMode(HDC hdc);
BOOL StretchBlt(HDC dest, int x_dest, int y_dest, int w_dest, int h_dest, HDC src, int x_src,
                int y_src, int w_src, int h_src, DWORD rop);
COLORREF GetPixel(HDC hdc, int x, int y);
// Sets the pixel to the nearest colour the bitmap can hold; returns that colour.
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color);

// ---------------------------------------------------------------- palettes

HPALETTE CreatePalette(const LOGPALETTE* palette);
UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries);
HPALETTE SelectPalette(HDC hdc, HPALETTE palette, BOOL force_background);
// The display has 32 bits per pixel, so realising maps nothing; returns the
// number of entries of the selected palette.
UINT RealizePalette(HDC hdc);

// ---------------------------------------------------------------- global memory

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
LPVOID GlobalLock(HGLOBAL memory);
BOOL GlobalUnlock(HGLOBAL memory);
// Returns null on success, the handle itself when it is not a live block.
HGLOBAL GlobalFree(HGLOBAL memory);

// ---------------------------------------------------------------- window surfaces

struct GdiSurface {
    int width = 0;
    int height = 0;
    int stride = 0;         // bytes from one row to the next, at least 4 * width
    BYTE* pixels = nullptr; // B, G, R, X per pixel, top row first
    RECT dirty{0, 0, 0, 0}; // grown by each drawing call; empty when right <= left
    int stretch_mode = BLACKONWHITE;
    void (*flushed)(GdiSurface* surface) = nullptr;
    void* owner = nullptr; // for the backend's own use
};

// Returns the surface of a window, or null when it has none.
using WindowSurfaceProvider = GdiSurface* (*)(HWND window);
void SetWindowSurfaceProvider(WindowSurfaceProvider provider);
HDC CreateSurfaceDC(GdiSurface* surface);
