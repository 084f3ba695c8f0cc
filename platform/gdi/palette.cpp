/*
 * Creates palettes, reads their entries and tracks which one a DC holds. SelectPalette keeps the
 * use count that makes DeleteObject refuse a palette still selected.
 */
#include <algorithm>

#include "platform/gdi/gdi_objects.h"

using namespace zendra::gdi;

HPALETTE CreatePalette(const LOGPALETTE* palette) {
    if (!palette || palette->palVersion != 0x300 || palette->palNumEntries == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto p = std::make_unique<Palette>();
    p->entries.assign(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries);
    return AddPalette(std::move(p));
}

UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries) {
    const Palette* p = FindPalette(palette);
    if (!p)
        return 0;
    if (!entries)
        return UINT(p->entries.size());
    if (start >= p->entries.size())
        return 0;
    // The check above keeps this subtraction from wrapping. With 10 entries, start 8 and count 5,
    // two entries are copied.
    const UINT n = std::min<UINT>(count, UINT(p->entries.size() - start));
    std::copy_n(p->entries.begin() + start, n, entries);
    return n;
}

HPALETTE SelectPalette(HDC hdc, HPALETTE palette, BOOL) {
    Dc* dc = FindDc(hdc);
    Palette* next = FindPalette(palette);
    if (!dc || !next)
        return nullptr;
    HPALETTE previous = dc->palette;
    // A DC without a palette has nothing to release. Selecting the same palette again lowers and
    // raises its count, leaving it unchanged.
    if (Palette* old = FindPalette(previous))
        --old->selections;
    ++next->selections;
    dc->palette = palette;
    return previous;
}

// No colours are mapped; the result is just the size of the selected palette, or 0 without one.
UINT RealizePalette(HDC hdc) {
    const Dc* dc = FindDc(hdc);
    const Palette* p = dc ? FindPalette(dc->palette) : nullptr;
    return p ? UINT(p->entries.size()) : 0;
}
