// Fuzz target of the BMP loader: any bytes as a BMP file. What loads is drawn
// into a small surface with averaging, so every pixel of it is read.
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gdi/bmp_loader.h"

namespace {

// Declared sizes beyond this many pixels are skipped: RLE data can ask for a
// section of gigabytes in a few bytes.
constexpr std::uint64_t kMaxPixels = std::uint64_t(1) << 20;

bool DeclaresTooManyPixels(const std::uint8_t* data, std::size_t size) {
    if (size < 26)
        return false;
    std::uint32_t header_size;
    std::memcpy(&header_size, data + 14, 4);
    std::int64_t width, height;
    if (header_size == 12) {
        width = data[18] | (data[19] << 8);
        height = data[20] | (data[21] << 8);
    } else {
        std::int32_t w, h;
        std::memcpy(&w, data + 18, 4);
        std::memcpy(&h, data + 22, 4);
        width = w < 0 ? -std::int64_t(w) : w;
        height = h < 0 ? -std::int64_t(h) : h;
    }
    return std::uint64_t(width) * std::uint64_t(height) > kMaxPixels;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (DeclaresTooManyPixels(data, size))
        return 0;
    zendra::gdi::MemorySource source(data, size);
    HBITMAP bitmap = zendra::gdi::LoadBmp(source);
    if (!bitmap)
        return 0;
    BITMAP bm{};
    GetObject(bitmap, sizeof bm, &bm);
    std::vector<BYTE> pixels(16 * 16 * 4);
    GdiSurface surface;
    surface.width = surface.height = 16;
    surface.stride = 64;
    surface.pixels = pixels.data();
    HDC target = CreateSurfaceDC(&surface);
    SetStretchBltMode(target, HALFTONE);
    HDC memory = CreateCompatibleDC(target);
    HGDIOBJ old = SelectObject(memory, bitmap);
    StretchBlt(target, 0, 0, 16, 16, memory, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteDC(target);
    DeleteObject(bitmap);
    return 0;
}
