/*
 * Turns a layout and per-pixel values into the complete bytes of a BMP file, and moves such bytes
 * to and from disk. BuildBmp obtains the pixel rows first, packed here or handed in, because the
 * file size field ahead of them needs their length; it then appends headers, masks, colour table
 * and rows in file order. PixelOffset works out separately where the rows must start, and BuildBmp
 * throws if what it has written ends elsewhere. PutLe32 changes one field of a finished file.
 */
#include "tests/gdi/bmp_builder.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace zendra::test {

namespace {

// Low byte first, and bits above the sixteenth are dropped: 2835 (0x0B13) is written as 0x13,
// 0x0B.
void Put16(Bytes& b, std::uint32_t v) {
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}
void Put32(Bytes& b, std::uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

std::size_t TableEntries(const BmpLayout& layout, const BmpImage& image) {
    if (layout.bits > 8)
        return 0;
    // The table length follows the palette, not clr_used, so a header can claim another count than
    // the file holds.
    return image.palette.size();
}

Bytes PackRows(const BmpLayout& layout, const BmpImage& image) {
    // Rows are rounded up to 32 bits: 13 pixels of 24 bits are 312 bits, (312 + 31) / 32 = 10
    // words, 40 bytes.
    const std::size_t stride = (std::size_t(image.width) * layout.bits + 31) / 32 * 4;
    // The zero fill matters: 1-bit and 4-bit pixels are OR-ed in, and row padding is not written
    // later.
    Bytes out(stride * std::size_t(image.height), 0);
    for (int y = 0; y < image.height; ++y) {
        const int file_row = layout.top_down ? y : image.height - 1 - y;
        std::uint8_t* row = out.data() + std::size_t(file_row) * stride;
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t v = image.values[std::size_t(y) * image.width + x];
            switch (layout.bits) {
            case 1:
                // The leftmost pixel takes the highest bit: x = 9 lands in byte 1, bit 6.
                row[x / 8] |= std::uint8_t((v & 1) << (7 - x % 8));
                break;
            case 4:
                row[x / 2] |= std::uint8_t((v & 15) << (x % 2 ? 0 : 4));
                break;
            case 8:
                row[x] = std::uint8_t(v);
                break;
            case 16:
                row[2 * x] = std::uint8_t(v);
                row[2 * x + 1] = std::uint8_t(v >> 8);
                break;
            case 24:
                row[3 * x] = std::uint8_t(v);          // blue
                row[3 * x + 1] = std::uint8_t(v >> 8); // green
                row[3 * x + 2] = std::uint8_t(v >> 16);
                break;
            default:
                for (int i = 0; i < 4; ++i)
                    row[4 * x + i] = std::uint8_t(v >> (8 * i));
                break;
            }
        }
    }
    return out;
}

} // namespace

std::uint32_t PixelOffset(const BmpLayout& layout, const BmpImage& image) {
    // Longer headers have room for the masks inside; after a 40-byte header they are 12 extra
    // bytes.
    const bool extra_masks = layout.header_size == 40 && layout.compression == BI_BITFIELDS;
    const std::size_t entry = layout.header_size == 12 ? 3 : 4;
    return std::uint32_t(14 + layout.header_size + (extra_masks ? 12 : 0) +
                         entry * TableEntries(layout, image));
}

Bytes BuildBmp(const BmpLayout& layout, const BmpImage& image, const Bytes* data) {
    const Bytes rows = data ? *data : PackRows(layout, image);
    const std::uint32_t offset = PixelOffset(layout, image);
    Bytes b;
    b.push_back('B');
    b.push_back('M');
    Put32(b, std::uint32_t(offset + rows.size()));
    Put32(b, 0);
    Put32(b, offset);
    Put32(b, layout.header_size);
    // This header has 16-bit sides and ends after the bit count: 4 + 2 + 2 + 2 + 2 bytes.
    if (layout.header_size == 12) {
        Put16(b, std::uint32_t(image.width));
        Put16(b, std::uint32_t(image.height));
        Put16(b, 1);
        Put16(b, std::uint32_t(layout.bits));
    } else {
        Put32(b, std::uint32_t(image.width));
        Put32(b, std::uint32_t(layout.top_down ? -image.height : image.height));
        Put16(b, 1);
        Put16(b, std::uint32_t(layout.bits));
        Put32(b, layout.compression);
        Put32(b, std::uint32_t(rows.size()));
        Put32(b, 2835);
        Put32(b, 2835);
        Put32(b, layout.clr_used);
        Put32(b, 0);
        const std::size_t header_end = 14 + layout.header_size;
        if (layout.header_size >= 52 || layout.compression == BI_BITFIELDS)
            for (std::uint32_t m : layout.masks)
                Put32(b, layout.compression == BI_BITFIELDS ? m : 0);
        // Fills the unused tail of a long header with zeros. The maximum keeps masks written
        // behind a 40-byte header, which end at 66 while the header ends at 54.
        b.resize(std::max(b.size(), header_end), 0);
    }
    for (std::size_t i = 0; i < TableEntries(layout, image); ++i) {
        const RGBQUAD& q = image.palette[i];
        b.push_back(q.rgbBlue);
        b.push_back(q.rgbGreen);
        b.push_back(q.rgbRed);
        if (layout.header_size != 12)
            b.push_back(0);
    }
    if (b.size() != offset)
        throw std::logic_error("BMP builder: bad offset");
    b.insert(b.end(), rows.begin(), rows.end());
    return b;
}

void PutLe32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes.at(at + i) = std::uint8_t(value >> (8 * i));
}

void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes ReadFile(const std::string& path) {
    // A file that cannot be opened yields an empty vector, not an error.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace zendra::test
