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
    // |x| > 2^shift - 1 as x > 2^shift - 1 or x < 1 - 2^shift (-32768 is
    // below every such bound, as its magnitude 32768 is above).
    const __m128i above = _mm_set1_epi16(static_cast<int16_t>((1 << shift) - 1));
    const __m128i below = _mm_sub_epi16(_mm_setzero_si128(), above);
    auto large = [&](const Coefficient* p) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        return _mm_or_si128(_mm_cmpgt_epi16(x, above), _mm_cmplt_epi16(x, below));
    };
    auto sixteen = [&](int i) {
        return static_cast<uint64_t>(static_cast<uint32_t>(
                   _mm_movemask_epi8(_mm_packs_epi16(large(block + i), large(block + i + 8)))))
               << i;
    };
    mask = sixteen(0) | sixteen(16) | sixteen(32) | sixteen(48);
#else
    for (int i = 0; i < block_size; ++i) {
        const uint32_t magnitude = static_cast<uint32_t>(block[i] < 0 ? -block[i] : block[i]);
        mask |= static_cast<uint64_t>((magnitude >> shift) != 0) << i;
    }
#endif
    return mask;
}

// Natural-order masks of a = |coefficient| >> shift: bit i of `odd` set when
// bit 0 of a is, bit i of `large` when a >= 2.
void natural_refinement_masks(const Coefficient* block, int shift, uint64_t& odd, uint64_t& large) {
#if defined(__SSE2__)
    const __m128i count = _mm_cvtsi32_si128(shift);
    const __m128i zero = _mm_setzero_si128();
    auto shifted = [&](const Coefficient* p) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i negative = _mm_cmpgt_epi16(zero, x);
        // |x| as an unsigned 16-bit value (-32768 gives 32768).
        const __m128i magnitude = _mm_sub_epi16(_mm_xor_si128(x, negative), negative);
        return _mm_srl_epi16(magnitude, count);
    };
    uint64_t odd_bits = 0;
    uint64_t large_bits = 0;
    for (int i = 0; i < block_size; i += 16) {
        const __m128i a0 = shifted(block + i);
        const __m128i a1 = shifted(block + i + 8);
        const __m128i odd16 = _mm_packs_epi16(_mm_slli_epi16(a0, 15), _mm_slli_epi16(a1, 15));
        const __m128i large16 = _mm_packs_epi16(_mm_cmpgt_epi16(_mm_srli_epi16(a0, 1), zero),
                                                _mm_cmpgt_epi16(_mm_srli_epi16(a1, 1), zero));
        odd_bits |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(odd16))) << i;
        large_bits |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(large16))) << i;
    }
    odd = odd_bits;
    large = large_bits;
#else
    odd = 0;
    large = 0;
    for (int i = 0; i < block_size; ++i) {
        const uint32_t a = static_cast<uint32_t>(block[i] < 0 ? -block[i] : block[i]) >> shift;
        odd |= static_cast<uint64_t>(a & 1) << i;
        large |= static_cast<uint64_t>(a >= 2) << i;
    }
#endif
}

} // namespace

void zigzag_refinement_masks(const Coefficient* block, int shift, uint64_t& odd, uint64_t& large) {
    natural_refinement_masks(block, shift, odd, large);
    odd = zigzag_mask(odd);
    large = zigzag_mask(large);
}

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
