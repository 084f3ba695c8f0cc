// SSE2 accurate 8x8 and 16x16 inverse DCT kernels.
//
// Column pass: eight coefficient columns at once, the lanes of each row
// held in the column order 0 2 4 6 1 3 5 7. Packed to 16 bits, a workspace
// row then holds the input pairs (0, 2), (4, 6), (1, 3) and (5, 7) of the
// row pass as its four 32-bit words; each word broadcast and multiplied-added
// with the weights of four outputs gives the even and odd halves of those
// outputs. Output N-1-n is the even half minus the odd half of output n.
// The AVX2 forms keep the columns in natural order and pick each input pair
// with a byte shuffle instead. All take the 16-bit steps the inverse DCT
// manager packed once per table.
#include "jpeg/dct/inverse_dct_simd.h"

#if ZENDRA_IDCT_SIMD

#include <emmintrin.h>
#if defined(ZENDRA_AVX2_DISPATCH)
#include <immintrin.h>
#endif

#include <cstring>

#include "jpeg/common/cpu_dispatch.h"
#include "jpeg/dct/inverse_dct_passes.h"

namespace zendra::jpeg {
namespace {

// Weight of input v in output m of the N-point pass: the 8-point flow's
// sums of constants, or the cosine matrix.
template <int N> constexpr int32_t pass_weight(int m, int v) {
    if constexpr (N == 8) {
        uint32_t d[8] = {}, o[8] = {};
        d[v] = 1;
        idct_pass8(d, o);
        return static_cast<int32_t>(o[m]);
    } else {
        return idct_weight<N>(m, v);
    }
}

constexpr int pair_inputs[4][2] = {{0, 2}, {4, 6}, {1, 3}, {5, 7}};

// Two 16-bit weights in one word, the first in the low half.
constexpr int32_t weight_pair(int32_t first, int32_t second) {
    return static_cast<int32_t>((static_cast<uint32_t>(first) & 0xFFFFu) |
                                (static_cast<uint32_t>(second) << 16));
}

template <int N> struct PassWeights {
    int32_t column[N / 2][4];             // [output][input pair]
    alignas(16) int32_t row[N / 8][4][4]; // [output group][input pair][output in group]
    bool fit_16_bits;
};

template <int N> constexpr PassWeights<N> make_pass_weights() {
    PassWeights<N> w{};
    w.fit_16_bits = true;
    for (int m = 0; m < N / 2; ++m) {
        for (int k = 0; k < 4; ++k) {
            const int32_t first = pass_weight<N>(m, pair_inputs[k][0]);
            const int32_t second = pass_weight<N>(m, pair_inputs[k][1]);
            w.fit_16_bits = w.fit_16_bits && first >= -32768 && first < 32768 && second >= -32768 &&
                            second < 32768;
            w.column[m][k] = weight_pair(first, second);
            w.row[m / 4][k][m % 4] = w.column[m][k];
        }
    }
    return w;
}

// x for x >= 0, -x - 1 below: under 2^15 exactly when x fits in 16 bits.
inline __m128i magnitude(__m128i x) {
    return _mm_xor_si128(x, _mm_srai_epi32(x, 31));
}

inline bool all_fit_16_bits(__m128i magnitudes) {
    const __m128i high = _mm_and_si128(magnitudes, _mm_set1_epi32(~0x7FFF));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(high, _mm_setzero_si128())) == 0xFFFF;
}

template <int Shift> inline __m128i descale(__m128i x) {
    return _mm_srai_epi32(_mm_add_epi32(x, _mm_set1_epi32(1 << (Shift - 1))), Shift);
}

// The column order 0 2 4 6 1 3 5 7 of eight 16-bit lanes.
inline __m128i even_columns_first(__m128i x) {
    x = _mm_shufflelo_epi16(x, _MM_SHUFFLE(3, 1, 2, 0));
    x = _mm_shufflehi_epi16(x, _MM_SHUFFLE(3, 1, 2, 0));
    return _mm_shuffle_epi32(x, _MM_SHUFFLE(3, 1, 2, 0));
}

// Results (sample minus 128) to samples, as the clamp table limits them.
inline __m128i limit_samples(__m128i low, __m128i high) {
    const __m128i centre = _mm_set1_epi16(128);
    low = _mm_add_epi16(_mm_srai_epi16(_mm_slli_epi16(low, 6), 6), centre);
    high = _mm_add_epi16(_mm_srai_epi16(_mm_slli_epi16(high, 6), 6), centre);
    return _mm_packus_epi16(low, high);
}

// The sample the clamp table gives for a result r.
inline Sample limit_sample(int32_t r) {
    const int32_t sample = ((r & clamp_idct_mask) ^ 512) - 512 + 128;
    return static_cast<Sample>(sample < 0 ? 0 : sample > 255 ? 255 : sample);
}

// A block whose only nonzero coefficient is its DC term is flat. Its value
// is computed as the scalar kernel computes it, modulo 2^32: the column
// shortcut's four times the dequantised DC, then the 8-point row shortcut
// or the 16-point pass with one nonzero input.
template <int N>
[[gnu::always_inline]] inline void fill_flat_block(const ComponentInfo* component, Coefficient dc,
                                                   SampleArray output_rows, uint32_t output_col) {
    const auto* table = static_cast<const AccurateMultipliers*>(component->dct_multipliers);
    const uint32_t column = idct_dequantise(dc, table->steps[0]) * 4u;
    const int32_t result = N == 8 ? idct_descale(column, 5) : idct_descale(column * 8192u, 18);
    const Sample sample = limit_sample(result);
    for (int m = 0; m < N; ++m)
        std::memset(output_rows[m] + output_col, sample, N);
}

// Fills the block and returns true when it is flat.
template <int N>
[[gnu::always_inline]] inline bool flat_block(const ComponentInfo* component,
                                              const Coefficient* coefficients,
                                              SampleArray output_rows, uint32_t output_col) {
    const auto* rows = reinterpret_cast<const __m128i*>(coefficients);
    __m128i any =
        _mm_and_si128(_mm_loadu_si128(rows), _mm_setr_epi16(0, -1, -1, -1, -1, -1, -1, -1));
    for (int v = 1; v < 8; ++v)
        any = _mm_or_si128(any, _mm_loadu_si128(rows + v));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(any, _mm_setzero_si128())) != 0xFFFF)
        return false;
    fill_flat_block<N>(component, coefficients[0], output_rows, output_col);
    return true;
}

// Dequantised rows in the column order 0 2 4 6 1 3 5 7, paired for the
// column pass as (0, 2), (4, 6), (1, 3), (5, 7), low and high four columns;
// false when a multiplier or a product does not fit in 16 bits.
struct ColumnPairs {
    __m128i low[4], high[4];
};

[[gnu::always_inline]] inline bool dequantised_pairs(const ComponentInfo* component,
                                                     const Coefficient* coefficients,
                                                     ColumnPairs& pairs) {
    const auto* table = static_cast<const AccurateMultipliers*>(component->dct_multipliers);
    if (!table->fit_16_bits)
        return false;
    __m128i d[8];
    __m128i exact = _mm_set1_epi32(-1);
    for (int v = 0; v < 8; ++v) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coefficients + 8 * v));
        const __m128i q =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(table->steps_16 + 8 * v));
        const __m128i low = _mm_mullo_epi16(c, q);
        exact =
            _mm_and_si128(exact, _mm_cmpeq_epi16(_mm_mulhi_epi16(c, q), _mm_srai_epi16(low, 15)));
        d[v] = even_columns_first(low);
    }
    if (_mm_movemask_epi8(exact) != 0xFFFF)
        return false;
    for (int k = 0; k < 4; ++k) {
        pairs.low[k] = _mm_unpacklo_epi16(d[pair_inputs[k][0]], d[pair_inputs[k][1]]);
        pairs.high[k] = _mm_unpackhi_epi16(d[pair_inputs[k][0]], d[pair_inputs[k][1]]);
    }
    return true;
}

template <int N>
[[gnu::always_inline]] inline bool accurate_kernel(const ComponentInfo* component,
                                                   const Coefficient* coefficients,
                                                   SampleArray output_rows, uint32_t output_col) {
    static constexpr PassWeights<N> w = make_pass_weights<N>();
    static_assert(w.fit_16_bits);
    if (flat_block<N>(component, coefficients, output_rows, output_col))
        return true;
    ColumnPairs p;
    if (!dequantised_pairs(component, coefficients, p))
        return false;

    __m128i range = _mm_setzero_si128();
    __m128i workspace[N];
#pragma GCC unroll 8
    for (int m = 0; m < N / 2; ++m) {
        const __m128i w0 = _mm_set1_epi32(w.column[m][0]), w1 = _mm_set1_epi32(w.column[m][1]);
        const __m128i w2 = _mm_set1_epi32(w.column[m][2]), w3 = _mm_set1_epi32(w.column[m][3]);
        const __m128i el =
            _mm_add_epi32(_mm_madd_epi16(p.low[0], w0), _mm_madd_epi16(p.low[1], w1));
        const __m128i eh =
            _mm_add_epi32(_mm_madd_epi16(p.high[0], w0), _mm_madd_epi16(p.high[1], w1));
        const __m128i ol =
            _mm_add_epi32(_mm_madd_epi16(p.low[2], w2), _mm_madd_epi16(p.low[3], w3));
        const __m128i oh =
            _mm_add_epi32(_mm_madd_epi16(p.high[2], w2), _mm_madd_epi16(p.high[3], w3));
        const __m128i al = descale<11>(_mm_add_epi32(el, ol));
        const __m128i ah = descale<11>(_mm_add_epi32(eh, oh));
        const __m128i bl = descale<11>(_mm_sub_epi32(el, ol));
        const __m128i bh = descale<11>(_mm_sub_epi32(eh, oh));
        range = _mm_or_si128(range, _mm_or_si128(_mm_or_si128(magnitude(al), magnitude(ah)),
                                                 _mm_or_si128(magnitude(bl), magnitude(bh))));
        workspace[m] = _mm_packs_epi32(al, ah);
        workspace[N - 1 - m] = _mm_packs_epi32(bl, bh);
    }
    if (!all_fit_16_bits(range))
        return false;

    for (int m = 0; m < N; ++m) {
        const __m128i row = workspace[m];
        const __m128i b0 = _mm_shuffle_epi32(row, 0x00), b1 = _mm_shuffle_epi32(row, 0x55);
        const __m128i b2 = _mm_shuffle_epi32(row, 0xAA), b3 = _mm_shuffle_epi32(row, 0xFF);
        __m128i first[N / 8], second[N / 8];
#pragma GCC unroll 2
        for (int g = 0; g < N / 8; ++g) {
            const auto* weights = reinterpret_cast<const __m128i*>(w.row[g]);
            const __m128i e = _mm_add_epi32(_mm_madd_epi16(b0, _mm_load_si128(weights)),
                                            _mm_madd_epi16(b1, _mm_load_si128(weights + 1)));
            const __m128i o = _mm_add_epi32(_mm_madd_epi16(b2, _mm_load_si128(weights + 2)),
                                            _mm_madd_epi16(b3, _mm_load_si128(weights + 3)));
            first[g] = descale<18>(_mm_add_epi32(e, o));
            second[g] =
                _mm_shuffle_epi32(descale<18>(_mm_sub_epi32(e, o)), _MM_SHUFFLE(0, 1, 2, 3));
        }
        Sample* samples = output_rows[m] + output_col;
        if constexpr (N == 8) {
            const __m128i results = _mm_packs_epi32(first[0], second[0]);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(samples), limit_samples(results, results));
        } else {
            const __m128i low = _mm_packs_epi32(first[0], first[1]);
            const __m128i high = _mm_packs_epi32(second[1], second[0]);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(samples), limit_samples(low, high));
        }
    }
    return true;
}

#if defined(ZENDRA_AVX2_DISPATCH)
// Picks 32-bit word k of a row whose columns are in natural order, the
// input pair (u, v) of the row pass, into every word of each 128-bit half.
template <int K>
[[gnu::always_inline]] ZENDRA_AVX2_TARGET inline __m256i row_pair_broadcast(__m256i rows) {
    constexpr int u = pair_inputs[K][0], v = pair_inputs[K][1];
    constexpr char a = 2 * u, b = 2 * u + 1, c = 2 * v, d = 2 * v + 1;
    return _mm256_shuffle_epi8(rows,
                               _mm256_setr_epi8(a, b, c, d, a, b, c, d, a, b, c, d, a, b, c, d, a,
                                                b, c, d, a, b, c, d, a, b, c, d, a, b, c, d));
}

// The row pass of one output group over the workspace rows in each 128-bit
// half, from the broadcast input pairs: outputs n (first) and N-1-n
// (second, reversed), the rounding already added.
[[gnu::always_inline]] ZENDRA_AVX2_TARGET inline void
row_pass_outputs(const __m256i inputs[4], const int32_t (&weights)[4][4], __m256i& first,
                 __m256i& second) {
    __m256i w[4];
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k)
        w[k] = _mm256_broadcastsi128_si256(
            _mm_load_si128(reinterpret_cast<const __m128i*>(weights[k])));
    const __m256i e = _mm256_add_epi32(
        _mm256_add_epi32(_mm256_madd_epi16(inputs[0], w[0]), _mm256_madd_epi16(inputs[1], w[1])),
        _mm256_set1_epi32(1 << 17));
    const __m256i o =
        _mm256_add_epi32(_mm256_madd_epi16(inputs[2], w[2]), _mm256_madd_epi16(inputs[3], w[3]));
    first = _mm256_srai_epi32(_mm256_add_epi32(e, o), 18);
    second = _mm256_shuffle_epi32(_mm256_srai_epi32(_mm256_sub_epi32(e, o), 18),
                                  _MM_SHUFFLE(0, 1, 2, 3));
}

// Results of the row pass (16-bit, sample minus 128) to samples.
[[gnu::always_inline]] ZENDRA_AVX2_TARGET inline __m256i limit_samples256(__m256i x) {
    return _mm256_add_epi16(_mm256_srai_epi16(_mm256_slli_epi16(x, 6), 6), _mm256_set1_epi16(128));
}

// The kernel above on 256-bit registers, columns in natural order: two
// coefficient rows a load, all eight columns of the column pass in one
// register, and in the row pass the workspace rows m and N-1-m together.
template <int N>
[[gnu::always_inline]] ZENDRA_AVX2_TARGET inline bool
accurate_kernel_avx2(const ComponentInfo* component, const Coefficient* coefficients,
                     SampleArray output_rows, uint32_t output_col) {
    static constexpr PassWeights<N> w = make_pass_weights<N>();
    __m256i c[4]; // rows 2j and 2j + 1
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j)
        c[j] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(coefficients + 16 * j));
    const __m256i ac = _mm256_or_si256(
        _mm256_or_si256(_mm256_and_si256(c[0], _mm256_setr_epi16(0, -1, -1, -1, -1, -1, -1, -1, -1,
                                                                 -1, -1, -1, -1, -1, -1, -1)),
                        c[1]),
        _mm256_or_si256(c[2], c[3]));
    if (_mm256_testz_si256(ac, ac)) {
        fill_flat_block<N>(component, coefficients[0], output_rows, output_col);
        return true;
    }
    const auto* table = static_cast<const AccurateMultipliers*>(component->dct_multipliers);
    if (!table->fit_16_bits)
        return false;
    __m256i d[4];
    __m256i exact = _mm256_set1_epi32(-1);
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) {
        const __m256i q =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(table->steps_16 + 16 * j));
        d[j] = _mm256_mullo_epi16(c[j], q);
        exact = _mm256_and_si256(
            exact, _mm256_cmpeq_epi16(_mm256_mulhi_epi16(c[j], q), _mm256_srai_epi16(d[j], 15)));
    }
    if (_mm256_movemask_epi8(exact) != -1)
        return false;
    // (0, 2) and (1, 3), then (4, 6) and (5, 7): columns 0..3 in the low
    // registers, 4..7 in the high ones.
    const __m256i low02 = _mm256_unpacklo_epi16(d[0], d[1]),
                  high02 = _mm256_unpackhi_epi16(d[0], d[1]);
    const __m256i low46 = _mm256_unpacklo_epi16(d[2], d[3]),
                  high46 = _mm256_unpackhi_epi16(d[2], d[3]);
    const __m256i pairs[4] = {_mm256_permute2x128_si256(low02, high02, 0x20),
                              _mm256_permute2x128_si256(low46, high46, 0x20),
                              _mm256_permute2x128_si256(low02, high02, 0x31),
                              _mm256_permute2x128_si256(low46, high46, 0x31)};

    // workspace[m]: row m in the low half, row N-1-m in the high half.
    __m256i workspace[N / 2];
    __m256i range = _mm256_setzero_si256();
    const __m256i bias = _mm256_set1_epi32(0x8000);
#pragma GCC unroll 8
    for (int m = 0; m < N / 2; ++m) {
        const __m256i e = _mm256_add_epi32(
            _mm256_add_epi32(_mm256_madd_epi16(pairs[0], _mm256_set1_epi32(w.column[m][0])),
                             _mm256_madd_epi16(pairs[1], _mm256_set1_epi32(w.column[m][1]))),
            _mm256_set1_epi32(1 << 10));
        const __m256i o =
            _mm256_add_epi32(_mm256_madd_epi16(pairs[2], _mm256_set1_epi32(w.column[m][2])),
                             _mm256_madd_epi16(pairs[3], _mm256_set1_epi32(w.column[m][3])));
        const __m256i a = _mm256_srai_epi32(_mm256_add_epi32(e, o), 11);
        const __m256i b = _mm256_srai_epi32(_mm256_sub_epi32(e, o), 11);
        // x fits in 16 bits exactly when x + 2^15 has no bit above 15.
        range = _mm256_or_si256(
            range, _mm256_or_si256(_mm256_add_epi32(a, bias), _mm256_add_epi32(b, bias)));
        // a low, b low | a high, b high, to a | b
        workspace[m] = _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8);
    }
    if (!_mm256_testz_si256(range, _mm256_set1_epi32(~0xFFFF)))
        return false;

    if constexpr (N == 8) {
        __m256i results[4];
#pragma GCC unroll 4
        for (int m = 0; m < 4; ++m) {
            const __m256i inputs[4] = {
                row_pair_broadcast<0>(workspace[m]), row_pair_broadcast<1>(workspace[m]),
                row_pair_broadcast<2>(workspace[m]), row_pair_broadcast<3>(workspace[m])};
            __m256i first, second;
            row_pass_outputs(inputs, w.row[0], first, second);
            results[m] = limit_samples256(_mm256_packs_epi32(first, second));
        }
        // rows 0, 1 | 7, 6 and rows 2, 3 | 5, 4
#pragma GCC unroll 2
        for (int i = 0; i < 2; ++i) {
            const __m256i bytes = _mm256_packus_epi16(results[2 * i], results[2 * i + 1]);
            store_row_pair(output_rows[2 * i] + output_col, output_rows[2 * i + 1] + output_col,
                           _mm256_castsi256_si128(bytes));
            store_row_pair(output_rows[7 - 2 * i] + output_col, output_rows[6 - 2 * i] + output_col,
                           _mm256_extracti128_si256(bytes, 1));
        }
    } else {
#pragma GCC unroll 8
        for (int m = 0; m < 8; ++m) {
            const __m256i inputs[4] = {
                row_pair_broadcast<0>(workspace[m]), row_pair_broadcast<1>(workspace[m]),
                row_pair_broadcast<2>(workspace[m]), row_pair_broadcast<3>(workspace[m])};
            __m256i first0, second0, first1, second1;
            row_pass_outputs(inputs, w.row[0], first0, second0);
            row_pass_outputs(inputs, w.row[1], first1, second1);
            const __m256i bytes =
                _mm256_packus_epi16(limit_samples256(_mm256_packs_epi32(first0, first1)),
                                    limit_samples256(_mm256_packs_epi32(second1, second0)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(output_rows[m] + output_col),
                             _mm256_castsi256_si128(bytes));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(output_rows[15 - m] + output_col),
                             _mm256_extracti128_si256(bytes, 1));
        }
    }
    return true;
}

ZENDRA_AVX2_TARGET bool accurate_kernel8_avx2(const ComponentInfo* component,
                                              const Coefficient* coefficients,
                                              SampleArray output_rows, uint32_t output_col) {
    return accurate_kernel_avx2<8>(component, coefficients, output_rows, output_col);
}

ZENDRA_AVX2_TARGET bool accurate_kernel16_avx2(const ComponentInfo* component,
                                               const Coefficient* coefficients,
                                               SampleArray output_rows, uint32_t output_col) {
    return accurate_kernel_avx2<16>(component, coefficients, output_rows, output_col);
}
#endif

} // namespace

bool inverse_dct_8x8_integer_simd(const ComponentInfo* component, const Coefficient* coefficients,
                                  SampleArray output_rows, uint32_t output_col) {
#if defined(ZENDRA_AVX2_DISPATCH)
    if (cpu_has_avx2())
        return accurate_kernel8_avx2(component, coefficients, output_rows, output_col);
#endif
    return accurate_kernel<8>(component, coefficients, output_rows, output_col);
}

bool inverse_dct_16x16_simd(const ComponentInfo* component, const Coefficient* coefficients,
                            SampleArray output_rows, uint32_t output_col) {
#if defined(ZENDRA_AVX2_DISPATCH)
    if (cpu_has_avx2())
        return accurate_kernel16_avx2(component, coefficients, output_rows, output_col);
#endif
    return accurate_kernel<16>(component, coefficients, output_rows, output_col);
}
} // namespace zendra::jpeg

#endif
