// Creating sections and palettes.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/image/dib.h"
#include "app/image/dib_tables.h"
#include "platform/win32/winuser.h"

namespace {

// Colour table or masks that follow the 40-byte creation header.
std::size_t CreationExtra(int depth) {
    // Four bytes per entry, doubled for each bit: depth 1 gives 8 bytes, depth 8 gives 1024. At 16
    // and 32 bits the 12 bytes are three DWORD masks.
    if (depth >= 0 && depth <= 8)
        return sizeof(RGBQUAD) << depth;
    return depth == 16 || depth == 32 ? 12 : 0;
}

void PutMasks(BYTE* at, DWORD red, DWORD green, DWORD blue) {
    const DWORD masks[3] = {red, green, blue};
    std::memcpy(at, masks, sizeof masks);
}

// The caller must have `count` * 4 bytes at `at`. Entries are copied bytewise, so `at` needs no
// alignment.
void PutTable(BYTE* at, int count, RGBQUAD (*entry)(int)) {
    for (int i = 0; i < count; ++i) {
        const RGBQUAD q = entry(i);
        std::memcpy(at + i * sizeof q, &q, sizeof q);
    }
}

RGBQUAD MonoEntry(int i) {
    return i ? RGBQUAD{255, 255, 255, 0} : RGBQUAD{0, 0, 0, 0};
}
RGBQUAD SixteenEntry(int i) {
    return RGBQUAD{kSixteenColors[i][0], kSixteenColors[i][1], kSixteenColors[i][2], 0};
}
RGBQUAD PaletteEntry332(int i) {
    return Rgb332Entry(i);
}

// A logical palette built in `block` (room for `count` entries) from table
// entries.
HPALETTE PaletteOf(const RGBQUAD* table, int count, BYTE* block) {
    auto* palette = reinterpret_cast<LOGPALETTE*>(block);
    palette->palVersion = 0x300;
    palette->palNumEntries = WORD(count);
    BYTE* entries = block + offsetof(LOGPALETTE, palPalEntry);
    for (int i = 0; i < count; ++i) {
        // RGBQUAD holds blue first and PALETTEENTRY red first, so the channels are moved by name
        // instead of copying the table whole.
        const PALETTEENTRY e{table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue, 0};
        std::memcpy(entries + i * sizeof e, &e, sizeof e);
    }
    // CreatePalette copies the entries, so callers may release `block` as soon as this returns.
    return CreatePalette(palette);
}

} // namespace

HBITMAP MakeDibSection(int width, int height, int depth) {
    std::vector<BYTE> block(sizeof(BITMAPINFOHEADER) + CreationExtra(depth), 0);
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = WORD(depth);
    // BI_BITFIELDS makes GDI read three masks after the header, which the switch below must then
    // supply.
    header.biCompression = depth == 16 || depth == 32 ? BI_BITFIELDS : BI_RGB;
    BYTE* extra = block.data() + sizeof header;
    switch (depth) {
    case 1:
        PutTable(extra, 2, MonoEntry);
        break;
    case 4:
        PutTable(extra, 16, SixteenEntry);
        header.biClrUsed = 16;
        break;
    case 8:
        PutTable(extra, 256, PaletteEntry332);
        header.biClrUsed = 256;
        break;
    case 16:
        // Five bits per channel, with the top bit of each pixel unused.
        PutMasks(extra, 0x7C00, 0x03E0, 0x001F);
        break;
    case 32:
        PutMasks(extra, 0xFF0000, 0x00FF00, 0x0000FF);
        break;
    default:
        break; // other depths keep a zeroed table, or none
    }
    // Copied after the switch because some cases still set biClrUsed.
    std::memcpy(block.data(), &header, sizeof header);

    HDC screen = GetDC(nullptr);
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(screen, reinterpret_cast<const BITMAPINFO*>(block.data()),
                                       DIB_RGB_COLORS, &bits, nullptr, 0);
    // Read before ReleaseDC, which could replace the error left by CreateDIBSection.
    const DWORD error = GetLastError();
    ReleaseDC(nullptr, screen);
    if (!section) {
        char text[32];
        std::snprintf(text, sizeof text, "Error %d", int(error));
        MessageBoxA(nullptr, text, "Error", MB_OK);
    }
    return section;
}

HPALETTE CreateRgb332Palette() {
    // 8 bytes of LOGPALETTE, which already contains one entry, plus 256 * 4 bytes of entries.
    constexpr SIZE_T kBytes = 1032;
    // GHND memory is zeroed and movable, so it has to be locked to get a pointer and unlocked
    // before it is freed.
    HGLOBAL memory = GlobalAlloc(GHND, kBytes);
    if (!memory)
        return nullptr;
    RGBQUAD table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = Rgb332Entry(i);
    HPALETTE palette = nullptr;
    if (auto* block = static_cast<BYTE*>(GlobalLock(memory))) {
        palette = PaletteOf(table, 256, block);
        GlobalUnlock(memory);
    }
    GlobalFree(memory);
    return palette;
}

HPALETTE CreateDibPalette(HBITMAP bitmap) {
    DIBSECTION ds;
    // GetObject fills a whole DIBSECTION just for a section; for another bitmap it returns a
    // smaller size, and the result is null.
    if (GetObject(bitmap, sizeof ds, &ds) != int(sizeof ds))
        return nullptr;
    const unsigned depth = unsigned(ds.dsBmih.biBitCount) * ds.dsBmih.biPlanes;
    if (depth > 8)
        return CreateRgb332Palette();

    // The depth is at most 8 here, so `count` stays within the 256 entries of `table`.
    const int count = 1 << depth;
    RGBQUAD table[256] = {};
    // GetDIBColorTable reads from the section selected into a device context, hence the temporary
    // memory one.
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    if (previous) {
        GetDIBColorTable(memory, 0, UINT(count), table);
        // The bitmap is deselected before the context is deleted, leaving it free to be selected
        // elsewhere.
        SelectObject(memory, previous);
    }
    DeleteDC(memory);
    if (!previous)
        return nullptr;
    std::vector<BYTE> block(sizeof(LOGPALETTE) + std::size_t(count) * sizeof(PALETTEENTRY), 0);
    return PaletteOf(table, count, block.data());
}
