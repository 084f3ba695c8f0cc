// Bit output of the Huffman encoders near the end of the destination's
// buffer, and the masks of the coefficients a block codes.
#include "jpeg/compress/huffman_bits.h"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(ZENDRA_AVX2_DISPATCH)
#include <immintrin.h>
#endif

#include "jpeg/common/codec_common.h"
#include "jpeg/common/cpu_dispatch.h"

namespace zendra::jpeg {
namespace {

// Bit i set when |coefficient i| >> shift (natural order) is not zero.
uint64_t natural_magnitude_mask(const Coefficient* block, int shift) {
    // Both branches yield the same mask. The vector one tests eight coefficients against a pair of
    // bounds instead of forming magnitudes.
    uint64_t mask = 0;
#if defined(__SSE2__)
    // |x| > 2^shift - 1 as x > 2^shift - 1 or x < 1 - 2^shift (-32768 is
    // below every such bound, as its magnitude 32768 is above).
    const __m128i above = _mm_set1_epi16(static_cast<int16_t>((1 << shift) - 1));
    // With shift 2 the bounds are 3 and -3, so 4 and -4 set their bits while 3 and -3 do not, just
    // as 3 >> 2 is 0.
    const __m128i below = _mm_sub_epi16(_mm_setzero_si128(), above);
    auto large = [&](const Coefficient* p) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        return _mm_or_si128(_mm_cmpgt_epi16(x, above), _mm_cmplt_epi16(x, below));
    };
    // The signed pack narrows each 0xFFFF lane to 0xFF and keeps the order of the lanes, so bit j
    // of the byte mask belongs to coefficient i + j.
    auto sixteen = [&](int i) {
        return static_cast<uint64_t>(static_cast<uint32_t>(
                   _mm_movemask_epi8(_mm_packs_epi16(large(block + i), large(block + i + 8)))))
               << i;
    };
    mask = sixteen(0) | sixteen(16) | sixteen(32) | sixteen(48);
#else
    for (int i = 0; i < block_size; ++i) {
        // The negation happens in int, so -32768 gives 32768 rather than overflowing 16 bits.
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
        // The shift must be logical: a magnitude of 32768 has its top bit set, and an arithmetic
        // shift would smear it downwards as a sign.
        return _mm_srl_epi16(magnitude, count);
    };
    uint64_t odd_bits = 0;
    uint64_t large_bits = 0;
    for (int i = 0; i < block_size; i += 16) {
        const __m128i a0 = shifted(block + i);
        const __m128i a1 = shifted(block + i + 8);
        // Shifting left by 15 leaves only bit 0 of a, now as the sign. The pack saturates 0x8000
        // to 0x80, so the sign survives for the byte mask to collect.
        const __m128i odd16 = _mm_packs_epi16(_mm_slli_epi16(a0, 15), _mm_slli_epi16(a1, 15));
        // a >= 2 exactly when a >> 1 is not zero. The shift also clears the top bit, so the signed
        // comparison holds even for a = 32768, which becomes 16384.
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

#if defined(ZENDRA_AVX2_DISPATCH)
// Byte shuffles taking 64 flag bytes, one per coefficient as two 256-bit
// packs of 16-bit lanes leave them, to zig-zag order: control[h][l] fills
// zig-zag positions 32h..32h+31 from 16-byte source lane l (0x80: none).
struct ZigzagShuffles {
    // The alignment is required by the aligned 32-byte loads in zigzag_flag_masks.
    alignas(32) uint8_t control[2][4][32];
};

ZigzagShuffles make_zigzag_shuffles() {
    ZigzagShuffles shuffles{};
    for (int k = 0; k < block_size; ++k) {
        const int n = natural_order_table[k];
        // A pack of coefficients 0-15 and 16-31 holds them as 0-7, 16-23, 8-15, 24-31.
        const int group = n % 32 / 8;
        // For n = 17 the group is 2, giving byte 0 + 0 + 8 + 1 = 9 in lane 0; for n = 40 the group
        // is 1, giving 32 + 16 + 0 + 0 = 48, byte 0 of lane 3.
        const int packed = n / 32 * 32 + (group & 1) * 16 + (group >> 1) * 8 + n % 8;
        // Exactly one of the four lanes supplies each position; the other three get 0x80, which
        // the shuffle turns into a zero byte, so the results can be merged with OR.
        for (int l = 0; l < 4; ++l)
            shuffles.control[k / 32][l][k % 32] =
                static_cast<uint8_t>(packed / 16 == l ? packed % 16 : 0x80);
    }
    return shuffles;
}

const ZigzagShuffles zigzag_shuffles = make_zigzag_shuffles();

ZENDRA_AVX2_TARGET inline __m256i shifted_magnitudes(const Coefficient* p, __m128i count) {
    // |x| as an unsigned 16-bit value (-32768 gives 32768).
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    // The absolute value leaves -32768 as the bit pattern 0x8000, which the logical shift then
    // reads as 32768.
    return _mm256_srl_epi16(_mm256_abs_epi16(x), count);
}

// Bits 7 and 6 of the flag bytes in `low` (coefficients 0-31) and `high`
// (32-63) as zig-zag masks.
ZENDRA_AVX2_TARGET inline void zigzag_flag_masks(__m256i low, __m256i high, uint64_t& bit7,
                                                 uint64_t& bit6) {
    // The 256-bit byte shuffle cannot move bytes across its 128-bit halves. Each 16-byte lane is
    // therefore copied into both halves, so that any of the 32 output bytes can draw on it.
    const __m256i lanes[4] = {
        _mm256_permute2x128_si256(low, low, 0x00), _mm256_permute2x128_si256(low, low, 0x11),
        _mm256_permute2x128_si256(high, high, 0x00), _mm256_permute2x128_si256(high, high, 0x11)};
    uint64_t masks7 = 0;
    uint64_t masks6 = 0;
    for (int h = 0; h < 2; ++h) {
        __m256i zigzag = _mm256_setzero_si256();
        for (int l = 0; l < 4; ++l)
            zigzag = _mm256_or_si256(
                zigzag,
                _mm256_shuffle_epi8(lanes[l], _mm256_load_si256(reinterpret_cast<const __m256i*>(
                                                  zigzag_shuffles.control[h][l]))));
        // The byte mask comes back as a signed int; going through uint32_t keeps a set bit 31 from
        // being sign-extended over positions 32 to 63.
        masks7 |= static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(zigzag)))
                  << (32 * h);
        // Adding each byte to itself moves bit 6 into bit 7, where the byte mask can read it,
        // without carrying into the neighbouring byte.
        masks6 |= static_cast<uint64_t>(
                      static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_add_epi8(zigzag, zigzag))))
                  << (32 * h);
    }
    bit7 = masks7;
    bit6 = masks6;
}

ZENDRA_AVX2_TARGET void zigzag_refinement_masks_avx2(const Coefficient* block, int shift,
                                                     uint64_t& odd, uint64_t& large) {
    const __m128i count = _mm_cvtsi32_si128(shift);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i large_flag = _mm256_set1_epi8(0x40);
    __m256i flags[2];
    for (int g = 0; g < 2; ++g) {
        const __m256i a0 = shifted_magnitudes(block + 32 * g, count);
        const __m256i a1 = shifted_magnitudes(block + 32 * g + 16, count);
        const __m256i odd8 =
            _mm256_packs_epi16(_mm256_slli_epi16(a0, 15), _mm256_slli_epi16(a1, 15));
        const __m256i large8 =
            _mm256_packs_epi16(_mm256_cmpgt_epi16(_mm256_srli_epi16(a0, 1), zero),
                               _mm256_cmpgt_epi16(_mm256_srli_epi16(a1, 1), zero));
        // One byte carries both flags, so a single reordering serves both masks: a = 1 gives 0x80,
        // a = 2 gives 0x40 and a = 3 gives 0xC0.
        flags[g] = _mm256_or_si256(odd8, _mm256_and_si256(large8, large_flag));
    }
    zigzag_flag_masks(flags[0], flags[1], odd, large);
}

ZENDRA_AVX2_TARGET uint64_t zigzag_magnitude_mask_avx2(const Coefficient* block, int shift) {
    const __m128i count = _mm_cvtsi32_si128(shift);
    const __m256i zero = _mm256_setzero_si256();
    __m256i flags[2];
    // The comparison is for equality with zero because a shift of 0 can leave 0x8000, which a
    // signed "greater than zero" test would take for negative.
    for (int g = 0; g < 2; ++g)
        flags[g] = _mm256_packs_epi16(
            _mm256_cmpeq_epi16(shifted_magnitudes(block + 32 * g, count), zero),
            _mm256_cmpeq_epi16(shifted_magnitudes(block + 32 * g + 16, count), zero));
    uint64_t zero_mask = 0;
    uint64_t unused = 0;
    zigzag_flag_masks(flags[0], flags[1], zero_mask, unused);
    // The flags marked zero magnitudes, and all 64 bits stand for coefficients, so the plain
    // complement is the wanted mask.
    return ~zero_mask;
}
#endif

} // namespace

void zigzag_refinement_masks(const Coefficient* block, int shift, uint64_t& odd, uint64_t& large) {
#if defined(ZENDRA_AVX2_DISPATCH)
    if (cpu_has_avx2())
        return zigzag_refinement_masks_avx2(block, shift, odd, large);
#endif
    // The outputs hold natural-order masks only until the two reorderings below; the AVX2 path
    // produces zig-zag order directly.
    natural_refinement_masks(block, shift, odd, large);
    odd = zigzag_mask(odd);
    large = zigzag_mask(large);
}

uint64_t zigzag_magnitude_mask(const Coefficient* block, int shift) {
#if defined(ZENDRA_AVX2_DISPATCH)
    if (cpu_has_avx2())
        return zigzag_magnitude_mask_avx2(block, shift);
#endif
    return zigzag_mask(natural_magnitude_mask(block, shift));
}

bool huffman_settle_bits(CompressRecord* record, HuffmanBitWriter& writer) {
    // The oldest bits go first: with 13 pending, the count drops to 5, bits 12 to 5 form the byte,
    // and 5 bits stay pending. Bits already written remain in the buffer above the count, hence
    // the 0xFF mask.
    while (writer.bit_count >= 8) {
        writer.bit_count -= 8;
        const int value = static_cast<int>((writer.bit_buffer >> writer.bit_count) & 0xFF);
        if (!huffman_emit_byte(record, writer, value))
            return false;
        // The stuffed zero can itself fill the buffer and trigger a flush. After a refusal the
        // writer has already advanced, so a caller that wants to retry must start again from a
        // saved state, as encode_sequential_mcu does by discarding its local copy.
        if (value == 0xFF && !huffman_emit_byte(record, writer, 0))
            return false;
    }
    return true;
}

} // namespace zendra::jpeg
