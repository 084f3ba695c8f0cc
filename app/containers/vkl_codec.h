// VKL, the lossless container: a colour transform, median-edge prediction,
// zig-zag residuals split into six byte planes, then Quorbis. Pure functions
// over the shown-image layout of bgr_bitmap.h; the file layout is described
// in vkl_codec.cpp.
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

inline constexpr size_t kVklHeaderSize = 9;
inline constexpr int kVklSplitShift = 5;
inline constexpr int kVklTransform = 1;
inline constexpr int kVklMaxSide = 65535;

struct VklHeader {
    int width = 0;
    int height = 0;
    int split_shift = 0; // bits 0-2 of the mode byte
    int transform = 0;   // bits 3-4 of the mode byte
};

// The header the writer puts in front: split shift 5, transform 1 (0x2D).
std::array<uint8_t, kVklHeaderSize> BuildVklHeader(int width, int height);
// Reads the first 9 bytes; refuses a shorter file and a width or height of 0.
[[nodiscard]] std::optional<VklHeader> ParseVklHeader(std::span<const uint8_t> file);
// Bytes of the six planes, 6 * width * height.
uint64_t VklPlanesSize(int width, int height);
// The longest file a valid header can head: the header and the most Encode
// may write for its planes. Readers refuse longer files.
uint64_t VklMaxFileSize(const VklHeader& header);

// One row of one component of `bits` bits (8 or 9), against the row above
// (all zero for the top row); writes and advances the two plane positions.
void EncodeVklRow(uint8_t* planes, const int* row, const int* previous, size_t& low_pos,
                  size_t& high_pos, int bits, int split_shift, int width);
void DecodeVklRow(const uint8_t* planes, int* row, const int* previous, size_t& low_pos,
                  size_t& high_pos, int bits, int split_shift, int width);

// All six planes (6 * width * height bytes) from the bitmap, and back; the
// padding bytes of the bitmap's rows are neither read nor written.
void EncodeVklImage(uint8_t* planes, const uint8_t* pixels, int height, int width, int split_shift,
                    int transform);
// Decodes on several threads. `rows_done`, when given, hears after every few
// hundred rows how many rows are decoded; the planes' bytes of those rows
// are not read again. It is called from the decoding threads, maybe from
// several at once and not in order.
void DecodeVklImage(const uint8_t* planes, uint8_t* pixels, int height, int width, int split_shift,
                    int transform, const std::function<void(int rows_done)>& rows_done = {});

// The whole file for a bitmap of 1..65535 pixels each way; none when the size
// does not fit or Encode fails.
[[nodiscard]] std::optional<std::vector<uint8_t>> EncodeVklFile(const uint8_t* pixels, int width,
                                                                int height, QuorbisFunction encode);
// Decodes a whole file into the bitmap that `make_bitmap` makes for it.
// Returns false, and makes no bitmap, for a header it refuses, a payload
// longer than any Encode output, sizes it cannot allocate, or a failing
// Decode; false too when `make_bitmap` yields null.
[[nodiscard]] bool DecodeVklFile(std::span<const uint8_t> file, QuorbisFunction decode,
                                 const BitmapAllocator& make_bitmap);

} // namespace zendra
