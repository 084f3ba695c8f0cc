// RGB to YCbCr by arithmetic (see the header); eight pixels at a time with
// SSE2, whose pmaddwd forms two 16-bit products and their sum exactly.
#include "jpeg/compress/ycc_arithmetic.h"

#include "jpeg/common/cpu_dispatch.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zendra::jpeg {
namespace {

constexpr int32_t luma_rounding = 32768;
constexpr int32_t chroma_offset = (128 << 16) + 32767;

#if defined(__SSE2__)

// Weights of the sample pairs (R, G) and (B, G); a weight of 32768 does not
// fit 16 bits and is applied as a shift by 15 instead, and G's 38470 is split
// over both pairs.
[[gnu::always_inline]] inline __m128i pair_weights(int16_t first, int16_t second) {
    return _mm_set_epi16(second, first, second, first, second, first, second, first);
}

// (x + offset) >> 16 of two vectors of four sums, packed to eight samples.
[[gnu::always_inline]] inline __m128i descale(__m128i low, __m128i high, int32_t offset) {
    const __m128i add = _mm_set1_epi32(offset);
    low = _mm_srai_epi32(_mm_add_epi32(low, add), 16);
    high = _mm_srai_epi32(_mm_add_epi32(high, add), 16);
    return _mm_packus_epi16(_mm_packs_epi32(low, high), _mm_setzero_si128());
}

[[gnu::always_inline]] inline void convert_eight(const uint8_t* r, const uint8_t* g,
                                                 const uint8_t* b, uint8_t* y, uint8_t* cb,
                                                 uint8_t* cr) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i r16 =
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r)), zero);
    const __m128i g16 =
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(g)), zero);
    const __m128i b16 =
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(b)), zero);
    const __m128i rg_low = _mm_unpacklo_epi16(r16, g16), rg_high = _mm_unpackhi_epi16(r16, g16);
    const __m128i bg_low = _mm_unpacklo_epi16(b16, g16), bg_high = _mm_unpackhi_epi16(b16, g16);

    const __m128i y_rg = pair_weights(19595, 19235), y_bg = pair_weights(7471, 19235);
    const __m128i y_low = _mm_add_epi32(_mm_madd_epi16(rg_low, y_rg), _mm_madd_epi16(bg_low, y_bg));
    const __m128i y_high =
        _mm_add_epi32(_mm_madd_epi16(rg_high, y_rg), _mm_madd_epi16(bg_high, y_bg));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(y), descale(y_low, y_high, luma_rounding));
    if (cb == nullptr)
        return;

    // R x 32768 and B x 32768 as shifts of the samples widened to 32 bits.
    const __m128i r_low = _mm_slli_epi32(_mm_unpacklo_epi16(r16, zero), 15);
    const __m128i r_high = _mm_slli_epi32(_mm_unpackhi_epi16(r16, zero), 15);
    const __m128i b_low = _mm_slli_epi32(_mm_unpacklo_epi16(b16, zero), 15);
    const __m128i b_high = _mm_slli_epi32(_mm_unpackhi_epi16(b16, zero), 15);

    const __m128i cb_rg = pair_weights(-11059, -21709);
    const __m128i cb_low = _mm_add_epi32(_mm_madd_epi16(rg_low, cb_rg), b_low);
    const __m128i cb_high = _mm_add_epi32(_mm_madd_epi16(rg_high, cb_rg), b_high);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(cb), descale(cb_low, cb_high, chroma_offset));

    const __m128i cr_bg = pair_weights(-5329, -27439);
    const __m128i cr_low = _mm_add_epi32(_mm_madd_epi16(bg_low, cr_bg), r_low);
    const __m128i cr_high = _mm_add_epi32(_mm_madd_epi16(bg_high, cr_bg), r_high);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(cr), descale(cr_low, cr_high, chroma_offset));
}

#endif

void convert_one(uint8_t r, uint8_t g, uint8_t b, uint8_t* y, uint8_t* cb, uint8_t* cr) {
    *y = static_cast<uint8_t>((19595 * r + 38470 * g + 7471 * b + luma_rounding) >> 16);
    if (cb == nullptr)
        return;
    *cb = static_cast<uint8_t>((-11059 * r - 21709 * g + 32768 * b + chroma_offset) >> 16);
    *cr = static_cast<uint8_t>((32768 * r - 27439 * g - 5329 * b + chroma_offset) >> 16);
}

#if defined(__SSE2__)

// One riffle of the 48 bytes of a, b, c: the first 24 bytes go to the even
// positions, the last 24 to the odd ones. Byte p moves to 2p mod 47, so four
// riffles take byte 3i + c of a pixel run to 16c + i (16 = 2^4 = 1/3 mod 47):
// 16 pixels split into their R, G and B samples.
[[gnu::always_inline]] inline void riffle(__m128i& a, __m128i& b, __m128i& c) {
    const __m128i a2 = _mm_unpacklo_epi8(a, _mm_unpackhi_epi64(b, b));
    const __m128i b2 = _mm_unpacklo_epi8(_mm_unpackhi_epi64(a, a), c);
    const __m128i c2 = _mm_unpacklo_epi8(b, _mm_unpackhi_epi64(c, c));
    a = a2;
    b = b2;
    c = c2;
}

#endif

} // namespace

ZENDRA_AVX2_CLONES void split_rgb(const uint8_t* pixels, uint32_t count, uint8_t* r, uint8_t* g,
                                  uint8_t* b) {
    uint32_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= count; i += 16, pixels += 48) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels));
        __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 16));
        __m128i z = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 32));
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k)
            riffle(x, y, z);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(r + i), x);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(g + i), y);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(b + i), z);
    }
#endif
    for (; i < count; ++i, pixels += 3) {
        r[i] = pixels[0];
        g[i] = pixels[1];
        b[i] = pixels[2];
    }
}

ZENDRA_AVX2_CLONES void convert_rgb_planes(const uint8_t* r, const uint8_t* g, const uint8_t* b,
                                           uint32_t count, uint8_t* y, uint8_t* cb, uint8_t* cr) {
    uint32_t i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= count; i += 8)
        convert_eight(r + i, g + i, b + i, y + i, cb ? cb + i : nullptr, cr ? cr + i : nullptr);
#endif
    for (; i < count; ++i)
        convert_one(r[i], g[i], b[i], y + i, cb ? cb + i : nullptr, cr ? cr + i : nullptr);
}

} // namespace zendra::jpeg
