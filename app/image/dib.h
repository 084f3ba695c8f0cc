// Device-independent bitmap helpers: create an empty section, load a BMP file
// as a section, write a section to a BMP file, derive a palette from it, and
// the size arithmetic of the writer. Whoever receives a handle owns it and
// releases it with DeleteObject; the helpers keep none.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/gdi/gdi.h"

class Form1;

// A section of width x height pixels, rows bottom-up, at `depth` bits with
// the default table or masks of that depth. Null after an "Error" box with
// the system's error number when it cannot be made.
HBITMAP MakeDibSection(int width, int height, int depth);

// Loads a BMP file as a section of the file's depth; 1 on success, 0 with
// the out handles null on failure. When `palette` is given it receives
// CreateDibPalette of the section.
int LoadBmpAsDib(const char* path, HBITMAP* bitmap, HPALETTE* palette = nullptr);

// Writes the section as a BMP file: file header, the section's header, masks
// and colour table (the 3-3-2 palette above 8 bits), then the rows as held.
// 1 on success, 0 when the file cannot be written whole.
int SaveDibToBmp(const char* path, HBITMAP bitmap);

// The section's own palette up to 8 bits, else the 3-3-2 palette.
HPALETTE CreateDibPalette(HBITMAP bitmap);

struct DibHeaderFree {
    void operator()(BITMAPINFOHEADER* header) const;
};
using DibHeaderBlock = std::unique_ptr<BITMAPINFOHEADER, DibHeaderFree>;

// Bytes after the header in a copied block: masks and a 256-entry table.
constexpr std::size_t kDibHeaderBlockExtra = 12 + 256 * sizeof(RGBQUAD);

// The section's header as GDI reports it, followed by the masks when
// BI_BITFIELDS and a colour table: the section's own up to 8 bits, else the
// 3-3-2 palette with biClrUsed 256. Null for a handle that is no section.
DibHeaderBlock CopyDibHeader(HBITMAP bitmap);

// Bytes of colour table (with the masks) that follow the header in a file.
std::uint64_t DibColorTableSize(const BITMAPINFOHEADER* header);
// Bytes of pixel data: rows padded to 4 bytes, or biSizeImage for RLE.
std::uint64_t DibImageSize(const BITMAPINFOHEADER* header);
// Header (40 bytes), colour table and pixel data.
std::uint64_t DibTotalSize(const BITMAPINFOHEADER* header);

// The section's pixel memory; no copy is made. Null for no section.
void* GetDibBits(HBITMAP bitmap);

// The 256-entry palette of red and green in eight steps and blue in four.
HPALETTE CreateRgb332Palette();

// Size of a file in bytes, 0 when it cannot be opened; sizes beyond the
// 32-bit range read as the largest 32-bit value. The form is not used.
std::int32_t GetFileSize(const Form1* form, const char* path);
