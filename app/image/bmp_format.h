// What the BMP row reader and writer share about the file: header sizes,
// the colour-map size, the row padding and little-endian fields.
#pragma once

#include <cstdint>

namespace zendra {

inline constexpr uint32_t kBmpFileHeaderSize = 14;
inline constexpr uint32_t kBmpOs2HeaderSize = 12;     // OS/2 1.x info header
inline constexpr uint32_t kBmpWindowsHeaderSize = 40; // Windows info header
inline constexpr uint32_t kBmpLongHeaderSize = 64;    // read with the 40-byte layout
inline constexpr int kBmpMapEntries = 256;            // colour map of an 8-bit file
inline constexpr uint8_t kDotsPerCentimetre = 2;      // the record's density unit

// Bytes of a stored row: `row_bytes` padded to a multiple of 4.
inline uint64_t BmpRowStride(uint64_t row_bytes) {
    return (row_bytes + 3) / 4 * 4;
}

inline uint16_t LoadLe16(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

inline uint32_t LoadLe32(const uint8_t* bytes) {
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
           uint32_t{bytes[3]} << 24;
}

inline int32_t LoadLe32Signed(const uint8_t* bytes) {
    return static_cast<int32_t>(LoadLe32(bytes));
}

// The low 16 bits of `value`.
inline void StoreLe16(uint8_t* bytes, uint32_t value) {
    bytes[0] = static_cast<uint8_t>(value);
    bytes[1] = static_cast<uint8_t>(value >> 8);
}

inline void StoreLe32(uint8_t* bytes, uint32_t value) {
    StoreLe16(bytes, value);
    StoreLe16(bytes + 2, value >> 16);
}

} // namespace zendra
