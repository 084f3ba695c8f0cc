// The shown image as the codecs see it: 24 bits per pixel, bytes B, G, R,
// rows bottom-up (the image's top row last), each row padded to 4 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace zendra {

inline size_t BgrStride(int width) {
    return (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
}

// Start of the image row `y` counted from the top.
inline const uint8_t* BgrTopRow(const uint8_t* pixels, int width, int height, int y) {
    return pixels + static_cast<size_t>(height - 1 - y) * BgrStride(width);
}
inline uint8_t* BgrTopRow(uint8_t* pixels, int width, int height, int y) {
    return pixels + static_cast<size_t>(height - 1 - y) * BgrStride(width);
}

// Makes the bitmap a decoder fills, once the file has been decoded: returns
// its pixels (height rows of BgrStride(width) bytes) or null when it cannot
// be made. The decoder never calls it for a file it refuses.
using BitmapAllocator = std::function<uint8_t*(int width, int height)>;

} // namespace zendra
