// Fixed-point YCbCr-to-RGB tables; the multipliers are the coefficients
// times 65536 to the nearest integer.
#include "jpeg/decompress/ycc_rgb_tables.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(ZENDRA_AVX2_DISPATCH)
#include <immintrin.h>
#endif

#include "jpeg/common/cpu_dispatch.h"

namespace zendra::jpeg {

void build_ycc_rgb_tables(YccRgbTables* tables) {
    for (int i = 0; i < 256; ++i) {
        const int32_t x = i - 128;
        tables->cr_to_r[i] = (91881 * x + 32768) >> 16;
        tables->cb_to_b[i] = (116130 * x + 32768) >> 16;
        tables->cr_to_g[i] = -46802 * x;
        tables->cb_to_g[i] = -22554 * x + 32768;
    }
}

#if defined(__SSE2__)

namespace {

// Two 16-bit factors in one word for a multiply-add, the first low.
[[gnu::always_inline]] inline __m128i factor_pair(int first, int second) {
    return _mm_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(first) & 0xFFFFu) |
                                               (static_cast<uint32_t>(second) << 16)));
}

// (a * fa + b * fb + add) >> 16 for eight 16-bit pairs, exact in 32 bits.
[[gnu::always_inline]] inline __m128i high_sum(__m128i a, __m128i b, __m128i factors, __m128i add) {
    const __m128i low = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a, b), factors), add);
    const __m128i high = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(a, b), factors), add);
    return _mm_packs_epi32(_mm_srai_epi32(low, 16), _mm_srai_epi32(high, 16));
}

[[gnu::always_inline]] inline __m128i load_eight(const Sample* samples) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(samples)),
                             _mm_setzero_si128());
}

// Four pixels R G B 0 to their twelve bytes R G B, in the low 12 lanes.
[[gnu::always_inline]] inline __m128i pack_pixels(__m128i pixels) {
    const __m128i first_two = _mm_set_epi32(0, 0, -1, -1);
    const __m128i kept = _mm_and_si128(pixels, _mm_set1_epi64x(0x00FFFFFF));
    const __m128i moved =
        _mm_and_si128(_mm_srli_epi64(pixels, 8), _mm_set1_epi64x(0x0000FFFFFF000000));
    const __m128i pairs = _mm_or_si128(kept, moved); // six bytes in each half
    return _mm_or_si128(_mm_and_si128(pairs, first_two),
                        _mm_srli_si128(_mm_andnot_si128(first_two, pairs), 2));
}

// Eight pixels R G B 0 (four in each vector) as 24 bytes.
[[gnu::always_inline]] inline void store_pixels(Sample* rgb, __m128i first, __m128i second) {
    const __m128i low = pack_pixels(first);
    const __m128i high = pack_pixels(second);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(rgb), _mm_or_si128(low, _mm_slli_si128(high, 12)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(rgb + 16), _mm_srli_si128(high, 4));
}

#if defined(ZENDRA_AVX2_DISPATCH)
// The SSE2 loop below, sixteen pixels a step: the multiply-adds and packs
// work within each 128-bit half, which holds pixels 0..7 and 8..15.
[[gnu::always_inline]] ZENDRA_AVX2_TARGET inline __m256i load_sixteen(const Sample* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// Byte n of a shuffle mask: the lane of pixel sample n taken from the
// vector of component `component` (0 red, 1 green, 2 blue), or none.
constexpr int8_t sample_lane(int n, int component) {
    return static_cast<int8_t>(n % 3 == component ? n / 3 : -1);
}

template <int Offset>
[[gnu::always_inline]] ZENDRA_AVX2_TARGET inline __m128i interleave_part(__m128i red, __m128i green,
                                                                         __m128i blue) {
    const auto mask = [](int component) {
        alignas(16) int8_t lanes[16];
        for (int i = 0; i < 16; ++i)
            lanes[i] = sample_lane(Offset + i, component);
        return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
    };
    return _mm_or_si128(
        _mm_or_si128(_mm_shuffle_epi8(red, mask(0)), _mm_shuffle_epi8(green, mask(1))),
        _mm_shuffle_epi8(blue, mask(2)));
}

// Sixteen pixels from their red, green and blue bytes as 48 bytes R G B.
[[gnu::always_inline]] ZENDRA_AVX2_TARGET inline void
store_sixteen_pixels(Sample* rgb, __m128i red, __m128i green, __m128i blue) {
    auto* out = reinterpret_cast<__m128i*>(rgb);
    _mm_storeu_si128(out, interleave_part<0>(red, green, blue));
    _mm_storeu_si128(out + 1, interleave_part<16>(red, green, blue));
    _mm_storeu_si128(out + 2, interleave_part<32>(red, green, blue));
}

[[gnu::always_inline]] ZENDRA_AVX2_TARGET inline __m256i high_sum16(__m256i a, __m256i b,
                                                                    __m256i factors, __m256i add) {
    const __m256i low =
        _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), factors), add);
    const __m256i high =
        _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), factors), add);
    return _mm256_packs_epi32(_mm256_srai_epi32(low, 16), _mm256_srai_epi32(high, 16));
}

ZENDRA_AVX2_TARGET uint32_t ycc_to_rgb_sixteens(const Sample* y, const Sample* cb, const Sample* cr,
                                                Sample* rgb, uint32_t width) {
    const __m256i centre = _mm256_set1_epi16(128);
    const __m256i two = _mm256_set1_epi16(2);
    const __m256i red_factors = _mm256_set1_epi32(_mm_cvtsi128_si32(factor_pair(26345, 16384)));
    const __m256i blue_factors = _mm256_set1_epi32(_mm_cvtsi128_si32(factor_pair(-14942, 16384)));
    const __m256i green_factors = _mm256_set1_epi32(_mm_cvtsi128_si32(factor_pair(-22554, 18734)));
    const __m256i none = _mm256_setzero_si256();
    const __m256i half = _mm256_set1_epi32(32768);
    uint32_t col = 0;
    for (; col + 16 <= width; col += 16) {
        const __m256i luma = load_sixteen(y + col);
        const __m256i b = _mm256_sub_epi16(load_sixteen(cb + col), centre);
        const __m256i r = _mm256_sub_epi16(load_sixteen(cr + col), centre);
        const __m256i red =
            _mm256_add_epi16(_mm256_add_epi16(luma, r), high_sum16(r, two, red_factors, none));
        const __m256i blue = _mm256_add_epi16(_mm256_add_epi16(luma, _mm256_add_epi16(b, b)),
                                              high_sum16(b, two, blue_factors, none));
        const __m256i green =
            _mm256_add_epi16(_mm256_sub_epi16(luma, r), high_sum16(b, r, green_factors, half));
        // red 0-7, green 0-7 | red 8-15, green 8-15, to red | green.
        const __m256i red_green =
            _mm256_permute4x64_epi64(_mm256_packus_epi16(red, green), _MM_SHUFFLE(3, 1, 2, 0));
        const __m256i blues =
            _mm256_permute4x64_epi64(_mm256_packus_epi16(blue, blue), _MM_SHUFFLE(3, 1, 2, 0));
        store_sixteen_pixels(rgb + 3 * col, _mm256_castsi256_si128(red_green),
                             _mm256_extracti128_si256(red_green, 1), _mm256_castsi256_si128(blues));
    }
    return col;
}
#endif

} // namespace

// The table values without the tables: with x = sample - 128,
// (91881 x + 32768) >> 16 = x + ((26345 x + 32768) >> 16),
// (116130 x + 32768) >> 16 = 2x + ((-14942 x + 32768) >> 16), and
// (-22554 b + 32768 - 46802 r) >> 16 = -r + ((-22554 b + 18734 r + 32768) >> 16),
// since whole multiples of 65536 leave the shift unchanged. The sums lie in
// -227..482, where the clamp table and the saturating pack agree.
uint32_t ycc_to_rgb_leading_pixels(const Sample* y, const Sample* cb, const Sample* cr, Sample* rgb,
                                   uint32_t width) {
    const __m128i centre = _mm_set1_epi16(128);
    const __m128i two = _mm_set1_epi16(2);
    const __m128i red_factors = factor_pair(26345, 16384);
    const __m128i blue_factors = factor_pair(-14942, 16384);
    const __m128i green_factors = factor_pair(-22554, 18734);
    const __m128i none = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi32(32768);
    uint32_t col = 0;
#if defined(ZENDRA_AVX2_DISPATCH)
    if (cpu_has_avx2())
        col = ycc_to_rgb_sixteens(y, cb, cr, rgb, width);
#endif
    for (; col + 8 <= width; col += 8) {
        const __m128i luma = load_eight(y + col);
        const __m128i b = _mm_sub_epi16(load_eight(cb + col), centre);
        const __m128i r = _mm_sub_epi16(load_eight(cr + col), centre);
        const __m128i red =
            _mm_add_epi16(_mm_add_epi16(luma, r), high_sum(r, two, red_factors, none));
        const __m128i blue = _mm_add_epi16(_mm_add_epi16(luma, _mm_add_epi16(b, b)),
                                           high_sum(b, two, blue_factors, none));
        const __m128i green =
            _mm_add_epi16(_mm_sub_epi16(luma, r), high_sum(b, r, green_factors, half));
        const __m128i red_green =
            _mm_unpacklo_epi8(_mm_packus_epi16(red, red), _mm_packus_epi16(green, green));
        const __m128i blue_none = _mm_unpacklo_epi8(_mm_packus_epi16(blue, blue), none);
        store_pixels(rgb + 3 * col, _mm_unpacklo_epi16(red_green, blue_none),
                     _mm_unpackhi_epi16(red_green, blue_none));
    }
    return col;
}

#else

uint32_t ycc_to_rgb_leading_pixels(const Sample*, const Sample*, const Sample*, Sample*, uint32_t) {
    return 0;
}

#endif

} // namespace zendra::jpeg
