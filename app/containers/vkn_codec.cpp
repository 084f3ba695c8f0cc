// VKN file:
//
//   offset  size  content
//   0       3     tag "VKN" (not checked by the reader)
//   3       8     width, 8 decimal digits, zero-padded
//   11      8     height, 8 decimal digits, zero-padded
//   19      ...   Quorbis output for 4 * width * height bytes
//
// The bytes hold, per pixel from the top row down and left to right,
// R - m, G - m, B - m and m = min(R, G, B).
#include "app/containers/vkn_codec.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>
#include <new>

#include "app/containers/lzma_payload.h"
#include "platform/memory/large_block.h"
#include "platform/threads/parallel_jobs.h"

namespace zendra {
namespace {

constexpr size_t kDigits = 8;

// Eight decimal digits at `text`, nothing else.
std::optional<int> ParseDigits(const uint8_t* text) {
    // Eight digits give at most 99,999,999, so the int cannot overflow.
    int value = 0;
    for (size_t i = 0; i < kDigits; ++i) {
        // Signs and blanks are refused as well, so a field padded with spaces does not parse.
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

} // namespace

std::optional<std::array<char, kVknHeaderSize>> BuildVknHeader(int width, int height) {
    // Has to come before the formatting: %08d sets only a minimum width, and a longer number or a
    // minus sign would break the fixed layout.
    if (width < 1 || height < 1 || width > kVknMaxSide || height > kVknMaxSide)
        return std::nullopt;
    // One byte more than the header, for the terminator that snprintf writes; it is not copied
    // into the result. A 640 by 480 image gives "VKN0000064000000480".
    char text[kVknHeaderSize + 1];
    std::snprintf(text, sizeof text, "VKN%08d%08d", width, height);
    std::array<char, kVknHeaderSize> header;
    std::copy_n(text, kVknHeaderSize, header.begin());
    return header;
}

std::optional<VknSize> ParseVknHeader(std::span<const uint8_t> file) {
    if (file.size() < kVknHeaderSize)
        return std::nullopt;
    const std::optional<int> width = ParseDigits(file.data() + 3);
    const std::optional<int> height = ParseDigits(file.data() + 3 + kDigits);
    if (!width || !height || *width == 0 || *height == 0)
        return std::nullopt;
    // The product is taken in 64 bits, so it can be compared before anything is narrowed. A 23170
    // by 23170 image needs 2,147,395,600 bytes and passes; 23171 by 23171 needs 2,147,580,964 and
    // is refused.
    if (VknPixelBytesSize(*width, *height) > INT_MAX)
        return std::nullopt;
    return VknSize{*width, *height};
}

uint64_t VknPixelBytesSize(int width, int height) {
    // Both sides are widened before they are multiplied; two sides of 99,999,999 give about 4 *
    // 10^16, which still fits.
    return 4 * static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
}

uint64_t VknMaxFileSize(const VknSize& size) {
    return kVknHeaderSize + PayloadCapacity(VknPixelBytesSize(size.width, size.height));
}

namespace {

// Image rows a band of the encoder or decoder handles on one thread.
constexpr int kBandRows = 64;

void EncodeVknRows(const uint8_t* pixels, int width, int height, uint8_t* bytes, int first,
                   int last) {
    // Moves to the band's own part of the shared buffer, so bands never write the same bytes. With
    // a width of 100, the band starting at row 64 begins at byte 25,600.
    bytes += 4 * static_cast<size_t>(first) * static_cast<size_t>(width);
    for (int y = first; y < last; ++y) {
        // The bitmap row is looked up again for each y, while `bytes` simply runs on because its
        // rows follow one another without gaps.
        const uint8_t* bgr = BgrTopRow(pixels, width, height, y);
        for (int x = 0; x < width; ++x, bgr += 3, bytes += 4) {
            const uint8_t b = bgr[0], g = bgr[1], r = bgr[2];
            // R 200, G 150, B 100 gives m = 100 and the bytes 100, 50, 0, 100. At least one of the
            // three differences is 0.
            const uint8_t m = std::min({r, g, b});
            bytes[0] = static_cast<uint8_t>(r - m);
            bytes[1] = static_cast<uint8_t>(g - m);
            bytes[2] = static_cast<uint8_t>(b - m);
            bytes[3] = m;
        }
    }
}

void DecodeVknRows(const uint8_t* bytes, int width, int height, uint8_t* pixels, int first,
                   int last) {
    bytes += 4 * static_cast<size_t>(first) * static_cast<size_t>(width);
    for (int y = first; y < last; ++y) {
        uint8_t* bgr = BgrTopRow(pixels, width, height, y);
        for (int x = 0; x < width; ++x, bgr += 3, bytes += 4) {
            // The differences are stored in the order R, G, B but the bitmap holds B, G, R, so the
            // indexes run backwards. The bytes 100, 50, 0, 100 give back B 100, G 150, R 200.
            bgr[0] = static_cast<uint8_t>(bytes[2] + bytes[3]);
            bgr[1] = static_cast<uint8_t>(bytes[1] + bytes[3]);
            bgr[2] = static_cast<uint8_t>(bytes[0] + bytes[3]);
        }
    }
}

} // namespace

void EncodeVknPixels(const uint8_t* pixels, int width, int height, uint8_t* bytes) {
    // Each row stands alone; a band that threw is done again here.
    if (!RunRowBands(height, kBandRows, [&](int first, int last) {
            // Starting over is harmless: the pixels are only read, and a repeated row writes the
            // same bytes to the same place.
            EncodeVknRows(pixels, width, height, bytes, first, last);
        }))
        EncodeVknRows(pixels, width, height, bytes, 0, height);
}

void DecodeVknPixels(const uint8_t* bytes, int width, int height, uint8_t* pixels) {
    // Falls back as the encoder does: when the bands report failure, all rows are decoded again on
    // the calling thread, over whatever the bands had written.
    if (!RunRowBands(height, kBandRows, [&](int first, int last) {
            DecodeVknRows(bytes, width, height, pixels, first, last);
        }))
        DecodeVknRows(bytes, width, height, pixels, 0, height);
}

std::optional<std::vector<uint8_t>> EncodeVknFile(const uint8_t* pixels, int width, int height,
                                                  QuorbisFunction encode,
                                                  const std::function<void()>& pixels_read) {
    const auto header = BuildVknHeader(width, height);
    if (!header)
        return std::nullopt;
    return EncodeContainerFile(
        std::as_bytes(std::span(*header)), VknPixelBytesSize(width, height),
        [&](uint8_t* bytes) {
            // The callback may free the pixels, so nothing after it may touch them; from there on
            // the data lives only in `bytes`.
            EncodeVknPixels(pixels, width, height, bytes);
            // An empty std::function throws when called, and the default argument is an empty one.
            if (pixels_read)
                pixels_read();
        },
        encode);
}

VknReadResult DecodeVknFile(std::span<const uint8_t> file, QuorbisFunction decode,
                            const BitmapAllocator& make_bitmap) {
    const std::optional<VknSize> size = ParseVknHeader(file);
    // The length limit depends on the parsed size, so the header comes first; both checks run
    // before the large allocation.
    if (!size || file.size() > VknMaxFileSize(*size))
        return VknReadResult::kRefused;
    const uint64_t count = VknPixelBytesSize(size->width, size->height);
    const LargeBlock bytes(count);
    if (!bytes)
        return VknReadResult::kRefused;
    // The exact byte count goes along, since DecodeVknRows reads 4 bytes for every pixel without a
    // check of its own.
    if (!DecodePayload(decode, file.subspan(kVknHeaderSize), bytes.data(), count))
        return VknReadResult::kDecodeFailed;
    // The pixels belong to whoever supplied `make_bitmap` and are not freed here. A null result
    // refuses the file even though it has decoded.
    uint8_t* pixels = make_bitmap(size->width, size->height);
    if (!pixels)
        return VknReadResult::kRefused;
    DecodeVknPixels(bytes.data(), size->width, size->height, pixels);
    return VknReadResult::kDecoded;
}

} // namespace zendra
