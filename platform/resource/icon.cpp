/*
 * Turns the first image of an icon file into a top-down picture. DecodeIcon checks the directory,
 * the header and the extent of the tables against the given size, then joins colours and mask in
 * one pass. Input it does not accept gives a null pointer.
 */
#include "platform/resource/icon.h"

#include <cstdint>

namespace zendra::res {
namespace {
// Works from the last byte down, so 01 02 gives 0x0201 without relying on alignment or host byte
// order.
std::uint32_t Le(const unsigned char* p, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}
} // namespace

std::shared_ptr<const ui::Picture> DecodeIcon(const unsigned char* data, std::size_t size) {
    if (!data || size < 6 + 16)
        return nullptr;
    if (Le(data, 2) != 0 || Le(data + 2, 2) != 1 || Le(data + 4, 2) < 1)
        return nullptr;
    const unsigned char* entry = data + 6;
    std::uint64_t length = Le(entry + 8, 4), offset = Le(entry + 12, 4);
    // Comparing with size - offset cannot wrap, since offset is checked first. The minimum of 40
    // covers the header reads below.
    if (offset > size || length > size - offset || length < 40)
        return nullptr;
    const unsigned char* image = data + offset;
    std::uint32_t header = Le(image, 4);
    auto width = static_cast<std::int32_t>(Le(image + 4, 4));
    auto height2 = static_cast<std::int32_t>(Le(image + 8, 4));
    std::uint32_t bits = Le(image + 14, 2), compression = Le(image + 16, 4),
                  used = Le(image + 32, 4);
    if (header != 40 || bits != 8 || compression != 0 || width <= 0 || width > 256 ||
        height2 <= 0 || height2 % 2 || height2 > 512)
        return nullptr;
    int height = height2 / 2;
    // Zero in this field means the full table of 256.
    std::uint64_t colours = used ? used : 256;
    if (colours > 256)
        return nullptr;
    // At width 33 a colour row takes 36 bytes and a mask row 8.
    std::uint64_t xor_stride = (static_cast<std::uint64_t>(width) + 3) / 4 * 4;
    std::uint64_t and_stride = (static_cast<std::uint64_t>(width) + 31) / 32 * 4;
    std::uint64_t table = 40, rows = table + 4 * colours, mask = rows + xor_stride * height;
    if (mask + and_stride * height > length)
        return nullptr;

    auto picture = std::make_shared<ui::Picture>();
    picture->width = width;
    picture->height = height;
    picture->pixels.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        // Rows are stored bottom-up, so y = 0 reads the last one.
        const unsigned char* row = image + rows + xor_stride * (height - 1 - y);
        const unsigned char* bitsrow = image + mask + and_stride * (height - 1 - y);
        for (int x = 0; x < width; ++x) {
            unsigned index = row[x];
            std::uint32_t c = 0;
            // An index past the table stays black instead of reading pixel rows as colours.
            if (index < colours) {
                const unsigned char* q = image + table + 4 * index;
                c = (std::uint32_t(q[2]) << 16) | (std::uint32_t(q[1]) << 8) | q[0];
            }
            // The highest bit is the leftmost pixel: x = 10 is byte 1, shifted by 5.
            bool transparent = (bitsrow[x / 8] >> (7 - x % 8)) & 1;
            picture->pixels[static_cast<size_t>(y) * width + x] =
                c | (transparent ? 0u : 0xFF000000u);
        }
    }
    return picture;
}

} // namespace zendra::res
