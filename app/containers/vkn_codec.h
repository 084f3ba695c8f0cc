// VKN, the second lossless container: per pixel the smallest of R, G and B
// and the three differences to it, then Quorbis. Pure functions over the
// shown-image layout of bgr_bitmap.h; the file layout is described in
// vkn_codec.cpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "app/containers/bgr_bitmap.h"
#include "quorbis/quorbis.h"

namespace zendra {

inline constexpr size_t kVknHeaderSize = 19;
inline constexpr int kVknMaxSide = 99'999'999;

struct VknSize {
    int width = 0;
    int height = 0;
};

// "VKN%08d%08d"; none for a side outside 1..99,999,999, which eight digits
// cannot hold.
[[nodiscard]] std::optional<std::array<char, kVknHeaderSize>> BuildVknHeader(int width, int height);
// Reads the two sizes from the first 19 bytes (the tag is not checked);
// refuses a shorter file, anything but 8 digits per size, a size of 0 and
// sizes whose pixel bytes do not fit an int.
[[nodiscard]] std::optional<VknSize> ParseVknHeader(std::span<const uint8_t> file);
// Bytes before compression, 4 * width * height.
uint64_t VknPixelBytesSize(int width, int height);
// The longest file a valid header can head; readers refuse longer files.
uint64_t VknMaxFileSize(const VknSize& size);

// R - m, G - m, B - m, m per pixel, m = min(R, G, B), from the top row down;
// and back, with each sum taken modulo 256.
void EncodeVknPixels(const uint8_t* pixels, int width, int height, uint8_t* bytes);
void DecodeVknPixels(const uint8_t* bytes, int width, int height, uint8_t* pixels);

// The whole file; none when the size does not fit or Encode fails.
// `pixels_read`, when given, is called once the pixels are no longer read,
// before Encode runs, so the caller may free them.
[[nodiscard]] std::optional<std::vector<uint8_t>>
EncodeVknFile(const uint8_t* pixels, int width, int height, QuorbisFunction encode,
              const std::function<void()>& pixels_read = {});

enum class VknReadResult {
    kDecoded,
    kRefused,      // header, length or allocation refused, or no bitmap made
    kDecodeFailed, // Decode failed or restored a different number of bytes
};
// Decodes a whole file into the bitmap that `make_bitmap` makes for it; no
// bitmap is made unless Decode succeeded.
[[nodiscard]] VknReadResult DecodeVknFile(std::span<const uint8_t> file, QuorbisFunction decode,
                                          const BitmapAllocator& make_bitmap);

} // namespace zendra
