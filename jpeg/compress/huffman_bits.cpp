// Bit output of the Huffman encoders near the end of the destination's
// buffer, and the masks of the coefficients a block codes.
#include "jpeg/compress/huffman_bits.h"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "jpeg/common/codec_common.h"

namespace zendra::jpeg {
namespace {

// For each of the eight bytes of a natural-order mask and each of its
// values, the zig-zag positions of the set bits.
struct ZigzagBytes {
    uint64_t of[block_size / 8][256];
};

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

const ZigzagBytes zigzag_bytes = make_zigzag_bytes();

// Bit i set when |coefficient i| >> shift (natural order) is not zero.
uint64_t natural_magnitude_mask(const Coefficient* block, int shift) {
    uint64_t mask = 0;
#if defined(__SSE2__)
    // |x| as an unsigned 16-bit value (-32768 gives 32768), then whether it
    // exceeds 2^shift - 1.
    const __m128i zero = _mm_setzero_si128();
    const __m128i below = _mm_set1_epi16(static_cast<int16_t>((1 << shift) - 1));
    auto small = [&](const Coefficient* p) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i magnitude = _mm_max_epi16(x, _mm_sub_epi16(zero, x));
        return _mm_cmpeq_epi16(_mm_subs_epu16(magnitude, below), zero);
    };
    for (int i = 0; i < block_size; i += 16) {
        const __m128i zeros = _mm_packs_epi16(small(block + i), small(block + i + 8));
        mask |= static_cast<uint64_t>(~_mm_movemask_epi8(zeros) & 0xFFFF) << i;
    }
#else
    for (int i = 0; i < block_size; ++i) {
        const uint32_t magnitude = static_cast<uint32_t>(block[i] < 0 ? -block[i] : block[i]);
        mask |= static_cast<uint64_t>((magnitude >> shift) != 0) << i;
    }
#endif
    return mask;
}

} // namespace

// The natural-order mask moved to zig-zag order a byte at a time.
uint64_t zigzag_magnitude_mask(const Coefficient* block, int shift) {
    const uint64_t natural = natural_magnitude_mask(block, shift);
    const auto& of = zigzag_bytes.of;
    return of[0][natural & 255] | of[1][natural >> 8 & 255] | of[2][natural >> 16 & 255] |
           of[3][natural >> 24 & 255] | of[4][natural >> 32 & 255] | of[5][natural >> 40 & 255] |
           of[6][natural >> 48 & 255] | of[7][natural >> 56];
}

bool huffman_settle_bits(CompressRecord* record, HuffmanBitWriter& writer) {
    while (writer.bit_count >= 8) {
        writer.bit_count -= 8;
        const int value = static_cast<int>((writer.bit_buffer >> writer.bit_count) & 0xFF);
        if (!huffman_emit_byte(record, writer, value))
            return false;
        if (value == 0xFF && !huffman_emit_byte(record, writer, 0))
            return false;
    }
    return true;
}

} // namespace zendra::jpeg
