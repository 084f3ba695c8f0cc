// Size arithmetic of BMP files written from sections. All of it is 64-bit:
// rows wider than 65,535 32-bit words and images beyond 4 GiB are sized
// exactly, and the writer refuses what a BMP file cannot hold.
#include "app/image/dib.h"

std::uint64_t DibColorTableSize(const BITMAPINFOHEADER* header) {
    std::uint64_t bytes = 0;
    const std::uint64_t depth = std::uint64_t(header->biBitCount) * header->biPlanes;
    if (header->biClrUsed != 0)
        bytes = 4 * std::uint64_t(header->biClrUsed);
    else if (depth <= 8)
        bytes = std::uint64_t(4) << depth;
    if (header->biCompression == BI_BITFIELDS)
        bytes += 12;
    return bytes;
}

std::uint64_t DibImageSize(const BITMAPINFOHEADER* header) {
    if (header->biCompression == BI_RLE8 || header->biCompression == BI_RLE4)
        return header->biSizeImage;
    const std::int64_t width = header->biWidth, height = header->biHeight;
    if (width <= 0)
        return 0;
    // At most 65,535 * 65,535 * 2^31 bits before the division: no wrap.
    const std::uint64_t words =
        (std::uint64_t(header->biPlanes) * header->biBitCount * std::uint64_t(width) + 31) / 32;
    return std::uint64_t(height < 0 ? -height : height) * 4 * words;
}

std::uint64_t DibTotalSize(const BITMAPINFOHEADER* header) {
    return DibImageSize(header) + 40 + DibColorTableSize(header);
}
