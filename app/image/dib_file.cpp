// Loading a section from a BMP file and writing one to a BMP file:
//
//   offset  size  field (little-endian)
//   0       2     "BM"
//   2       4     file size: DibTotalSize + 14
//   6       4     0
//   10      4     pixel data offset: 40 + DibColorTableSize + 14
//   14      40    the section's header (biClrUsed 256 above 8 bits)
//   54      ...   masks when BI_BITFIELDS, then the colour table
//   ...     ...   the rows exactly as the section holds them
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/image/dib.h"
#include "app/image/dib_tables.h"
#include "platform/files/rewrite_file.h"

// CopyDibHeader gets the block from calloc, so it must go back through free, not delete.
void DibHeaderFree::operator()(BITMAPINFOHEADER* header) const {
    std::free(header);
}

int LoadBmpAsDib(const char* path, HBITMAP* bitmap, HPALETTE* palette) {
    if (!bitmap)
        return 0;
    *bitmap = nullptr;
    // Cleared before loading, so every later failure leaves both handles null.
    if (palette)
        *palette = nullptr;
    HANDLE image = LoadImageA(nullptr, path, IMAGE_BITMAP, 0, 0,
                              LR_LOADFROMFILE | LR_CREATEDIBSECTION | LR_DEFAULTSIZE);
    if (!image)
        return 0;
    *bitmap = static_cast<HBITMAP>(image);
    // A palette that cannot be made stays null, and the load still returns 1.
    if (palette)
        *palette = CreateDibPalette(*bitmap);
    return 1;
}

void* GetDibBits(HBITMAP bitmap) {
    DIBSECTION ds;
    if (GetObject(bitmap, sizeof ds, &ds) != int(sizeof ds))
        return nullptr;
    // The pointer belongs to the section and is valid until the bitmap is deleted.
    return ds.dsBm.bmBits;
}

DibHeaderBlock CopyDibHeader(HBITMAP bitmap) {
    DIBSECTION ds;
    if (GetObject(bitmap, sizeof ds, &ds) != int(sizeof ds))
        return nullptr;
    // Zeroed, so table entries that GDI does not fill stay black.
    DibHeaderBlock block(static_cast<BITMAPINFOHEADER*>(
        std::calloc(1, sizeof(BITMAPINFOHEADER) + kDibHeaderBlockExtra)));
    if (!block)
        return nullptr;
    *block = ds.dsBmih;
    BYTE* at = reinterpret_cast<BYTE*>(block.get()) + sizeof(BITMAPINFOHEADER);
    // With masks the table starts at byte 52 of the block, otherwise at byte 40.
    if (ds.dsBmih.biCompression == BI_BITFIELDS) {
        std::memcpy(at, ds.dsBitfields, 12);
        at += 12;
    }
    const unsigned depth = unsigned(ds.dsBmih.biBitCount) * ds.dsBmih.biPlanes;
    auto* table = reinterpret_cast<RGBQUAD*>(at);
    if (depth <= 8) {
        HDC screen = GetDC(nullptr);
        HDC memory = CreateCompatibleDC(screen);
        ReleaseDC(nullptr, screen);
        HGDIOBJ previous = SelectObject(memory, bitmap);
        if (previous) {
            GetDIBColorTable(memory, 0, 1u << depth, table);
            SelectObject(memory, previous);
        }
        DeleteDC(memory);
        if (!previous)
            return nullptr;
    } else {
        for (int i = 0; i < 256; ++i)
            table[i] = Rgb332Entry(i);
        // Makes DibColorTableSize count these 1024 bytes; with a zero count it would give a 24-bit
        // section no table.
        block->biClrUsed = 256;
    }
    return block;
}

namespace {

// Low byte first whatever the host's order: 0x1234 is stored as 34 12.
void PutU16(BYTE* p, std::uint32_t v) {
    p[0] = BYTE(v), p[1] = BYTE(v >> 8);
}
void PutU32(BYTE* p, std::uint32_t v) {
    PutU16(p, v), PutU16(p + 2, v >> 16);
}

// A short write gives false; a size of 0 succeeds.
bool WriteAll(std::FILE* file, const void* data, std::uint64_t size) {
    return std::fwrite(data, 1, std::size_t(size), file) == size;
}

} // namespace

int SaveDibToBmp(const char* path, HBITMAP bitmap) {
    if (!path)
        return 0;
    DibHeaderBlock header = CopyDibHeader(bitmap);
    const void* bits = GetDibBits(bitmap);
    if (!header || !bits)
        return 0;
    const std::uint64_t table = DibColorTableSize(header.get());
    const std::uint64_t total = DibTotalSize(header.get());
    // The copied block holds no more than its masks and 256 entries, and a
    // BMP file records its size in 32 bits.
    if (table > kDibHeaderBlockExtra || total + 14 > 0xFFFFFFFF)
        return 0;

    // Opened after the checks above, so a refused section leaves the file at `path` untouched.
    std::FILE* file = zendra::OpenForRewrite(path);
    if (!file)
        return 0;
    BYTE file_header[14] = {'B', 'M'};
    // For a 10 x 10 section at 24 bits, rows take 32 bytes and the pixels 320. With a 1024-byte
    // table the total is 1384, the file size 1398 and the pixel offset 1078.
    PutU32(file_header + 2, std::uint32_t(total + 14));
    PutU32(file_header + 10, std::uint32_t(header->biSize + table + 14));
    // The first failed write stops the rest. Header, masks and table lie together in the copied
    // block, so one write covers them.
    const bool written = WriteAll(file, file_header, sizeof file_header) &&
                         WriteAll(file, header.get(), 40 + table) &&
                         WriteAll(file, bits, DibImageSize(header.get()));
    // Closed even after a failed write, and a failed close also makes the result 0.
    const bool closed = zendra::CloseRewritten(file);
    return written && closed ? 1 : 0;
}
