// The objects behind GDI handles: bitmaps, palettes and device contexts, kept
// in one table keyed by handle value, so a stale or foreign handle is found
// missing instead of being followed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gdi/dib_format.h"
#include "platform/gdi/pixel_access.h"

namespace zendra::gdi {

struct Bitmap {
    DibFormat format;           // as reported; masks set for 16 and 32 bits
    std::vector<RGBQUAD> table; // 2^bits entries up to 8 bits
    std::size_t stride = 0;
    BYTE* bits = nullptr; // owned, a large block of bits_size bytes
    std::size_t bits_size = 0;
    bool is_section = true;
    bool stock = false;
    HDC selected_in = nullptr;

    Bitmap() = default;
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;
    ~Bitmap();

    int Width() const { return int(format.width); }
    int Height() const { return int(format.height < 0 ? -format.height : format.height); }
    PixelView View() const;
};

struct Palette {
    std::vector<PALETTEENTRY> entries;
    bool stock = false;
    int selections = 0;
};

enum class DcKind { kScreen, kMemory, kSurface };

struct Dc {
    DcKind kind = DcKind::kScreen;
    HWND window = nullptr;
    GdiSurface* surface = nullptr;
    HBITMAP bitmap = nullptr; // memory DCs
    HPALETTE palette = nullptr;
    int stretch_mode = BLACKONWHITE;
    bool drew = false;
};

Bitmap* FindBitmap(const void* handle);
Palette* FindPalette(const void* handle);
Dc* FindDc(const void* handle);

HBITMAP AddBitmap(std::unique_ptr<Bitmap> bitmap);
HPALETTE AddPalette(std::unique_ptr<Palette> palette);
HDC AddDc(std::unique_ptr<Dc> dc);
void RemoveObject(const void* handle);

// Makes a bitmap of `format` (checked first) with zeroed pixels; null with
// the last error set when the format is refused or memory runs out.
HBITMAP NewBitmap(DibFormat format, bool is_section);

// The 1x1 monochrome bitmap of a fresh memory DC, and the default palette.
HBITMAP StockBitmap();
HPALETTE StockPalette();

// The pixels a DC draws on: its selected bitmap or its surface.
bool TargetView(const Dc& dc, PixelView& view);
// Records that a DC wrote the rectangle [left, right) x [top, bottom).
void MarkDrawn(Dc& dc, const RECT& area);

// Puts the stock bitmap back into the DC a bitmap is selected into.
void Deselect(HBITMAP bitmap);

// Changes whenever a bitmap is selected, deselected or deleted, so a cached
// view of a DC's pixels knows when to look again.
std::uint64_t SelectionEpoch();
void BumpSelectionEpoch();

// Objects made and not yet deleted (stock objects not counted).
std::size_t LiveObjectCount();

} // namespace zendra::gdi
