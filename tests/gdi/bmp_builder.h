// Builds BMP files byte by byte for the tests, independently of the loader:
// any header size, depth, compression and row order, with the pixel values
// given per pixel from the top row down.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"

namespace zendra::test {

struct BmpLayout {
    std::uint32_t header_size = 40; // 12, 40, 52, 56, 108 or 124
    int bits = 24;
    std::uint32_t compression = BI_RGB;
    bool top_down = false;
    std::uint32_t masks[3] = {0, 0, 0}; // written for BI_BITFIELDS
    std::uint32_t clr_used = 0;         // 0: a full table up to 8 bits
};

struct BmpImage {
    int width = 0;
    int height = 0;
    std::vector<RGBQUAD> palette;      // the table written (up to 8 bits)
    std::vector<std::uint32_t> values; // per pixel, top row first: an index,
                                       // or the pixel as stored (24 bits: 0xRRGGBB)
};

using Bytes = std::vector<std::uint8_t>;

// The whole file; `data` replaces the packed rows when given (RLE data).
Bytes BuildBmp(const BmpLayout& layout, const BmpImage& image, const Bytes* data = nullptr);

// Offset of the pixel data in a file built by BuildBmp.
std::uint32_t PixelOffset(const BmpLayout& layout, const BmpImage& image);

void PutLe32(Bytes& bytes, std::size_t at, std::uint32_t value);
void WriteFile(const std::string& path, const Bytes& bytes);
Bytes ReadFile(const std::string& path);

} // namespace zendra::test
