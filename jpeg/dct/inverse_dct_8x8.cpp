// The three 8x8 inverse DCT kernels, one per DCT method. The accurate one is
// the shared accurate template; the fast integer and floating-point ones run
// the scaled factorisation below, whose multiplier tables already carry the
// factors a(v) × a(u) (and, for the fast kernel, a further 4).
#include "jpeg/common/cpu_dispatch.h"
#include "jpeg/dct/inverse_dct_kernels.h"
#include "jpeg/dct/inverse_dct_passes.h"
#include "jpeg/dct/inverse_dct_simd.h"

#if ZENDRA_IDCT_SIMD
#include <emmintrin.h>
#endif
#if defined(ZENDRA_AVX2_DISPATCH)
#include <immintrin.h>
#endif

namespace zendra::jpeg {
namespace {

// Fast integer arithmetic: 8-bit constants, products shifted right by 8 with
// no rounding. Wrapping uint32_t like the accurate kernels.
struct FastArithmetic {
    using Value = uint32_t;
    using Constant = int32_t;
    using Multiplier = int32_t;
    static constexpr Constant k1_414 = 362;
    static constexpr Constant k1_848 = 473;
    static constexpr Constant k1_082 = 277;
    static constexpr Constant k_2_613 = -669;
    static Value multiply(Value y, Constant k) {
        return static_cast<uint32_t>(static_cast<int32_t>(y * static_cast<uint32_t>(k)) >> 8);
    }
    static Value dequantise(Coefficient coefficient, Multiplier multiplier) {
        return idct_dequantise(coefficient, multiplier);
    }
};

struct FloatConstants {
    using Constant = float;
    static constexpr Constant k1_414 = 1.414213562f;
    static constexpr Constant k1_848 = 1.847759065f;
    static constexpr Constant k1_082 = 1.082392200f;
    static constexpr Constant k_2_613 = -2.613125930f;
};

#if ZENDRA_IDCT_SIMD
// Four columns or rows at once, each lane through the float operations of
// the scalar kernel in the same order.
struct FloatVectorArithmetic : FloatConstants {
    using Value = __m128;
    static Value multiply(Value y, Constant k) { return _mm_mul_ps(y, _mm_set1_ps(k)); }
};
#else
struct FloatArithmetic : FloatConstants {
    using Value = float;
    using Multiplier = float;
    static Value multiply(Value y, Constant k) { return y * k; }
    static Value dequantise(Coefficient coefficient, Multiplier multiplier) {
        return static_cast<float>(coefficient) * multiplier;
    }
};
#endif

template <typename A>
[[gnu::always_inline]] inline void scaled_pass(const typename A::Value d[8],
                                               typename A::Value o[8]) {
    using V = typename A::Value;
    const V p10 = d[0] + d[4];
    const V p11 = d[0] - d[4];
    const V p13 = d[2] + d[6];
    const V p12 = A::multiply(d[2] - d[6], A::k1_414) - p13;
    const V e0 = p10 + p13;
    const V e3 = p10 - p13;
    const V e1 = p11 + p12;
    const V e2 = p11 - p12;

    const V z13 = d[5] + d[3];
    const V z10 = d[5] - d[3];
    const V z11 = d[1] + d[7];
    const V z12 = d[1] - d[7];
    const V q7 = z11 + z13;
    const V q11 = A::multiply(z11 - z13, A::k1_414);
    const V z5 = A::multiply(z10 + z12, A::k1_848);
    const V q10 = A::multiply(z12, A::k1_082) - z5;
    const V q12 = A::multiply(z10, A::k_2_613) + z5;
    const V q6 = q12 - q7;
    const V q5 = q11 - q6;
    const V q4 = q10 + q5;

    o[0] = e0 + q7;
    o[7] = e0 - q7;
    o[1] = e1 + q6;
    o[6] = e1 - q6;
    o[2] = e2 + q5;
    o[5] = e2 - q5;
    o[4] = e3 + q4;
    o[3] = e3 - q4;
}

// Column pass, results stored unscaled; a column holding only its DC term
// gets the DC product in every row.
template <typename A>
void scaled_columns(const Coefficient* coefficients, const void* multiplier_table,
                    typename A::Value workspace[64]) {
    const auto* multipliers = static_cast<const typename A::Multiplier*>(multiplier_table);
    for (int u = 0; u < 8; ++u) {
        const Coefficient* column = coefficients + u;
        if ((column[8] | column[16] | column[24] | column[32] | column[40] | column[48] |
             column[56]) == 0) {
            const typename A::Value dc = A::dequantise(column[0], multipliers[u]);
            for (int m = 0; m < 8; ++m) {
                workspace[8 * m + u] = dc;
            }
            continue;
        }
        typename A::Value in[8], out[8];
        for (int v = 0; v < 8; ++v) {
            in[v] = A::dequantise(column[8 * v], multipliers[8 * v + u]);
        }
        scaled_pass<A>(in, out);
        for (int m = 0; m < 8; ++m) {
            workspace[8 * m + u] = out[m];
        }
    }
}

// Truncation to an integer, then the division by 8 rounded half up. Clamped
// first: a hostile block can leave the int32 range, where the conversion is
// undefined; a NaN takes the lower end. The upper end is the largest float
// below 2^31, so adding 4 cannot overflow.
constexpr float float_lowest = -2147483648.0f;
constexpr float float_highest = 2147483520.0f;

#if ZENDRA_IDCT_SIMD
// max_ps yields its second operand for a NaN.
[[gnu::always_inline]] inline __m128i float_results(__m128 o) {
    const __m128 clamped =
        _mm_min_ps(_mm_max_ps(o, _mm_set1_ps(float_lowest)), _mm_set1_ps(float_highest));
    return _mm_srai_epi32(_mm_add_epi32(_mm_cvttps_epi32(clamped), _mm_set1_epi32(4)), 3);
}

// Results of four rows, one vector per column, to the rows' samples as the
// clamp table limits them: the low 10 bits sign-extended, plus 128.
[[gnu::always_inline]] inline void store_float_rows(const __m128i results[8],
                                                    SampleArray output_rows, uint32_t output_col) {
    __m128 left[4], right[4];
    for (int j = 0; j < 4; ++j) {
        left[j] = _mm_castsi128_ps(_mm_srai_epi32(_mm_slli_epi32(results[j], 22), 22));
        right[j] = _mm_castsi128_ps(_mm_srai_epi32(_mm_slli_epi32(results[4 + j], 22), 22));
    }
    _MM_TRANSPOSE4_PS(left[0], left[1], left[2], left[3]);
    _MM_TRANSPOSE4_PS(right[0], right[1], right[2], right[3]);
    for (int i = 0; i < 4; ++i) {
        const __m128i row =
            _mm_add_epi16(_mm_packs_epi32(_mm_castps_si128(left[i]), _mm_castps_si128(right[i])),
                          _mm_set1_epi16(128));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(output_rows[i] + output_col),
                         _mm_packus_epi16(row, row));
    }
}
#else
int32_t float_result(float o) {
    const float clamped =
        o >= float_lowest ? (o <= float_highest ? o : float_highest) : float_lowest;
    return (static_cast<int32_t>(clamped) + 4) >> 3;
}
#endif

} // namespace

void inverse_dct_8x8_integer(const DecompressRecord* record, const ComponentInfo* component,
                             const Coefficient* coefficients, SampleArray output_rows,
                             uint32_t output_col) {
#if ZENDRA_IDCT_SIMD
    if (inverse_dct_8x8_integer_simd(component, coefficients, output_rows, output_col))
        return;
#endif
    idct_accurate_kernel<8, 8>(record, component, coefficients, output_rows, output_col);
}

void inverse_dct_8x8_fast(const DecompressRecord* record, const ComponentInfo* component,
                          const Coefficient* coefficients, SampleArray output_rows,
                          uint32_t output_col) {
    uint32_t workspace[64];
    scaled_columns<FastArithmetic>(coefficients, component->dct_multipliers, workspace);

    const Sample* window = idct_range_limit_window(record);
    for (int m = 0; m < 8; ++m) {
        const uint32_t* in = workspace + 8 * m;
        SampleRow samples = output_rows[m] + output_col;
        if ((in[1] | in[2] | in[3] | in[4] | in[5] | in[6] | in[7]) == 0) {
            const Sample flat = idct_limit(window, static_cast<int32_t>(in[0]) >> 5);
            for (int n = 0; n < 8; ++n) {
                samples[n] = flat;
            }
            continue;
        }
        uint32_t out[8];
        scaled_pass<FastArithmetic>(in, out);
#pragma GCC unroll 8
        for (int n = 0; n < 8; ++n) {
            samples[n] = idct_limit(window, static_cast<int32_t>(out[n]) >> 5);
        }
    }
}

#if defined(ZENDRA_AVX2_DISPATCH)
// Eight columns or rows at once, each lane through the same float operations.
struct Float8Arithmetic : FloatConstants {
    using Value = __m256;
    // The vector product with the constant in every lane, compiled within
    // the AVX2 kernel it is inlined into.
    [[gnu::always_inline]] static Value multiply(Value y, Constant k) { return y * k; }
};

// Rows of an 8x8 matrix of 32-bit lanes to its columns.
[[gnu::always_inline]] ZENDRA_AVX2_TARGET inline void transpose8(__m256 r[8]) {
    __m256 t[8], u[8];
#pragma GCC unroll 8
    for (int i = 0; i < 4; ++i) {
        t[2 * i] = _mm256_unpacklo_ps(r[2 * i], r[2 * i + 1]);
        t[2 * i + 1] = _mm256_unpackhi_ps(r[2 * i], r[2 * i + 1]);
    }
#pragma GCC unroll 8
    for (int i = 0; i < 2; ++i) {
        u[4 * i] = _mm256_shuffle_ps(t[4 * i], t[4 * i + 2], 0x44);
        u[4 * i + 1] = _mm256_shuffle_ps(t[4 * i], t[4 * i + 2], 0xEE);
        u[4 * i + 2] = _mm256_shuffle_ps(t[4 * i + 1], t[4 * i + 3], 0x44);
        u[4 * i + 3] = _mm256_shuffle_ps(t[4 * i + 1], t[4 * i + 3], 0xEE);
    }
#pragma GCC unroll 8
    for (int i = 0; i < 4; ++i) {
        r[i] = _mm256_permute2f128_ps(u[i], u[4 + i], 0x20);
        r[4 + i] = _mm256_permute2f128_ps(u[i], u[4 + i], 0x31);
    }
}

// Results of the row pass, one vector per column holding rows 0..7, to
// samples: packed to bytes four columns a register (rows 0..3 in the low
// half, 4..7 in the high half), each 4x4 byte tile transposed with one byte
// shuffle, and the tiles of columns 0..3 and 4..7 joined row by row.
[[gnu::always_inline]] ZENDRA_AVX2_TARGET inline void
store_float_columns(const __m256 out[8], SampleArray output_rows, uint32_t output_col) {
    const __m256i centre = _mm256_set1_epi16(128);
    __m256i pairs[4];
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j)
        pairs[j] = _mm256_add_epi16(_mm256_packs_epi32(_mm256_castps_si256(out[2 * j]),
                                                       _mm256_castps_si256(out[2 * j + 1])),
                                    centre);
    const __m256i tile_transpose =
        _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1, 5, 9,
                         13, 2, 6, 10, 14, 3, 7, 11, 15);
    const __m256i left =
        _mm256_shuffle_epi8(_mm256_packus_epi16(pairs[0], pairs[1]), tile_transpose);
    const __m256i right =
        _mm256_shuffle_epi8(_mm256_packus_epi16(pairs[2], pairs[3]), tile_transpose);
    // rows 0, 1 | rows 4, 5 and rows 2, 3 | rows 6, 7
    const __m256i rows[2] = {_mm256_unpacklo_epi32(left, right),
                             _mm256_unpackhi_epi32(left, right)};
#pragma GCC unroll 2
    for (int i = 0; i < 2; ++i) {
        store_row_pair(output_rows[2 * i] + output_col, output_rows[2 * i + 1] + output_col,
                       _mm256_castsi256_si128(rows[i]));
        store_row_pair(output_rows[2 * i + 4] + output_col, output_rows[2 * i + 5] + output_col,
                       _mm256_extracti128_si256(rows[i], 1));
    }
}

// The kernel below with all eight columns, then all eight rows, in one
// 256-bit register. Every loop here is unrolled, so that the arrays stay in
// registers instead of a stack round trip for each vector.
ZENDRA_AVX2_TARGET void inverse_dct_8x8_float_avx2(const ComponentInfo* component,
                                                   const Coefficient* coefficients,
                                                   SampleArray output_rows, uint32_t output_col) {
    const auto* multipliers = static_cast<const float*>(component->dct_multipliers);
    __m256 in[8], rows[8];
#pragma GCC unroll 8
    for (int v = 0; v < 8; ++v) {
        const __m256i wide = _mm256_cvtepi16_epi32(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(coefficients + 8 * v)));
        in[v] = _mm256_mul_ps(_mm256_cvtepi32_ps(wide), _mm256_loadu_ps(multipliers + 8 * v));
    }
    scaled_pass<Float8Arithmetic>(in, rows);
    transpose8(rows);
    __m256 out[8];
    scaled_pass<Float8Arithmetic>(rows, out);
    // Only the upper end needs the clamp: below it, and for a NaN (min_ps
    // yields its second operand), the conversion gives the lower end's
    // -2^31 itself. The division by 8 and the sign extension of the low 10
    // bits of its result make one pair of shifts.
#pragma GCC unroll 8
    for (int n = 0; n < 8; ++n) {
        const __m256 clamped = _mm256_min_ps(_mm256_set1_ps(float_highest), out[n]);
        const __m256i result = _mm256_add_epi32(_mm256_cvttps_epi32(clamped), _mm256_set1_epi32(4));
        out[n] = _mm256_castsi256_ps(_mm256_srai_epi32(_mm256_slli_epi32(result, 19), 22));
    }
    store_float_columns(out, output_rows, output_col);
}
#endif

#if ZENDRA_IDCT_SIMD
void inverse_dct_8x8_float(const DecompressRecord*, const ComponentInfo* component,
                           const Coefficient* coefficients, SampleArray output_rows,
                           uint32_t output_col) {
#if defined(ZENDRA_AVX2_DISPATCH)
    if (cpu_has_avx2()) {
        inverse_dct_8x8_float_avx2(component, coefficients, output_rows, output_col);
        return;
    }
#endif
    // Column pass, columns 0..3 and 4..7: rows[h][m] is output row m. The
    // scalar kernel's shortcut for a column with only its DC term gives the
    // same values as the full pass.
    const auto* multipliers = static_cast<const float*>(component->dct_multipliers);
    __m128 rows[2][8];
    for (int h = 0; h < 2; ++h) {
        __m128 in[8];
        for (int v = 0; v < 8; ++v) {
            const __m128i c =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(coefficients + 8 * v));
            const __m128i wide =
                _mm_srai_epi32(h == 0 ? _mm_unpacklo_epi16(c, c) : _mm_unpackhi_epi16(c, c), 16);
            in[v] = _mm_mul_ps(_mm_cvtepi32_ps(wide), _mm_loadu_ps(multipliers + 8 * v + 4 * h));
        }
        scaled_pass<FloatVectorArithmetic>(in, rows[h]);
    }
    // Row pass, four rows at a time.
    for (int group = 0; group < 2; ++group) {
        __m128 in[8], out[8];
        for (int h = 0; h < 2; ++h) {
            __m128* tile = in + 4 * h;
            for (int i = 0; i < 4; ++i)
                tile[i] = rows[h][4 * group + i];
            _MM_TRANSPOSE4_PS(tile[0], tile[1], tile[2], tile[3]);
        }
        scaled_pass<FloatVectorArithmetic>(in, out);
        __m128i results[8];
        for (int n = 0; n < 8; ++n)
            results[n] = float_results(out[n]);
        store_float_rows(results, output_rows + 4 * group, output_col);
    }
}
#else
void inverse_dct_8x8_float(const DecompressRecord* record, const ComponentInfo* component,
                           const Coefficient* coefficients, SampleArray output_rows,
                           uint32_t output_col) {
    float workspace[64];
    scaled_columns<FloatArithmetic>(coefficients, component->dct_multipliers, workspace);

    const Sample* window = idct_range_limit_window(record);
    for (int m = 0; m < 8; ++m) {
        float out[8];
        scaled_pass<FloatArithmetic>(workspace + 8 * m, out);
        SampleRow samples = output_rows[m] + output_col;
        for (int n = 0; n < 8; ++n) {
            samples[n] = idct_limit(window, float_result(out[n]));
        }
    }
}

#endif

} // namespace zendra::jpeg
