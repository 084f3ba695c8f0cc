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

uint64_t zigzag_magnitude_mask(const Coefficient* block, int shift) {
    return zigzag_mask(natural_magnitude_mask(block, shift));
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
