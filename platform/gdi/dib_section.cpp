/*
 * Makes bitmaps from a caller's BITMAPINFO or in the format a DC draws in, and reads back colour
 * tables. Both creating calls only fill a DibFormat and leave the making to NewBitmap.
 * GetDIBColorTable answers only for a section selected into a memory DC.
 */
#include <algorithm>

#include "platform/gdi/gdi_objects.h"

using namespace zendra::gdi;

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD) {
    // Cleared first, so that after any failure below the caller holds null and not a stale
    // pointer.
    if (bits)
        *bits = nullptr;
    // Colour tables of palette indices and file mappings are not supported.
    if (!info || usage != DIB_RGB_COLORS || section) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The caller's block holds the header, the masks and the table it
    // declares; the parser reads no further than that.
    const auto* bytes = reinterpret_cast<const BYTE*>(info);
    // The call passes no block size, so the limit follows from the declared header: 40 + 12 + 1024
    // = 1076 bytes for a biSize of 40.
    const std::size_t room = std::size_t(info->bmiHeader.biSize) + 12 + 256 * sizeof(RGBQUAD);
    DibFormat format;
    std::size_t end = 0;
    if (ParseDibHeader(bytes, room, format, end) != ParseResult::kOk) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HBITMAP handle = NewBitmap(std::move(format), true);
    if (handle && bits)
        *bits = FindBitmap(handle)->bits;
    return handle;
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
    const Dc* dc = FindDc(hdc);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    DibFormat format;
    const Bitmap* selected = dc->kind == DcKind::kMemory ? FindBitmap(dc->bitmap) : nullptr;
    if (selected) {
        format.bits = selected->format.bits;
        format.compression = selected->format.compression;
        std::copy(std::begin(selected->format.masks), std::end(selected->format.masks),
                  format.masks);
        format.colors = selected->table;
    } else {
        format.bits = 32;
    }
    format.width = width;
    // A negative height would mean top-down rows in a DibFormat; it becomes 0, which CheckFormat
    // refuses.
    format.height = height <= 0 ? 0 : height;
    return NewBitmap(std::move(format), false);
}

UINT GetDIBColorTable(HDC hdc, UINT start, UINT count, RGBQUAD* colors) {
    const Dc* dc = FindDc(hdc);
    const Bitmap* b = dc && dc->kind == DcKind::kMemory ? FindBitmap(dc->bitmap) : nullptr;
    if (!b || !b->is_section || !colors || start >= b->table.size())
        return 0;
    // start is below the table size here, so the difference is at least 1. From entry 250 of 256,
    // a request for 20 yields 6.
    const UINT n = std::min<UINT>(count, UINT(b->table.size() - start));
    std::copy_n(b->table.begin() + start, n, colors);
    return n;
}
