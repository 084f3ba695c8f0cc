// Small utilities and tables shared by the engine's modules.
#include <cstring>

#include "jpeg/common/codec_common.h"

namespace zendra::jpeg {

// Gives the engine's modules rounding arithmetic, row and block copies, and two lookup tables.
// zigzag_bytes is filled once from natural_order_table during start-up, while the clamp table is
// written into storage the caller supplies. Both rounding helpers need a nonzero divisor.
int ceil_divide(int a, int b) {
    // 64 bits, so a + b - 1 cannot overflow.
    return static_cast<int>((int64_t{a} + b - 1) / b);
}

int round_up_to_multiple(int a, int b) {
    // The remainder is then dropped: 17 and 8 give 24, while 16 stays 16 because 23 loses 7.
    const int64_t c = int64_t{a} + b - 1;
    return static_cast<int>(c - c % b);
}

void copy_pixel_rows(const SampleArray source, int source_row, SampleArray destination,
                     int destination_row, int row_count, uint32_t columns) {
    for (int i = 0; i < row_count; ++i)
        std::memcpy(destination[destination_row + i], source[source_row + i], columns);
}

void copy_coefficient_blocks(const CoefficientBlock* source, CoefficientBlock* destination,
                             uint32_t block_count) {
    std::memcpy(destination, source, size_t{block_count} * sizeof(CoefficientBlock));
}

void zero_memory(void* target, size_t byte_count) {
    std::memset(target, 0, byte_count);
}

// clang-format off
const int natural_order_table[80] = {
     0,  1,  8, 16,  9,  2,  3, 10, 17, 24, 32, 25, 18, 11,  4,  5,
    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13,  6,  7, 14, 21, 28,
    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
    // Positions past the end of a block land on its last coefficient.
    63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63,
};
// clang-format on

namespace {

// Each entry maps one byte of a natural-order bit mask to the zigzag positions of its set bits, so
// OR-ing eight lookups reorders a 64-bit mask. Zigzag position 2 is natural 8, so of[1][1] holds
// bit 2.
ZigzagBytes make_zigzag_bytes() {
    ZigzagBytes bytes{};
    for (int k = 0; k < block_size; ++k) {
        const int natural = natural_order_table[k];
        for (int value = 0; value < 256; ++value)
            if (value >> (natural & 7) & 1)
                bytes.of[natural >> 3][value] |= uint64_t{1} << k;
    }
    return bytes;
}

} // namespace

const ZigzagBytes zigzag_bytes = make_zigzag_bytes();

Sample* fill_clamp_table(Sample* storage) {
    Sample* p = storage;
    auto repeat = [&p](Sample value, int count) {
        std::memset(p, value, count);
        p += count;
    };
    auto ramp = [&p](int count) {
        for (int i = 0; i < count; ++i)
            *p++ = static_cast<Sample>(i);
    };
    repeat(0, 256);
    ramp(256);
    repeat(255, 384);
    // Masked negative IDCT outputs land from here on: x = -1 becomes 1023, plus 128 is 1151 past
    // the returned pointer, storage byte 1407, value 127.
    repeat(0, 384);
    ramp(128);
    return storage + clamp_table_zero_offset;
}

} // namespace zendra::jpeg
