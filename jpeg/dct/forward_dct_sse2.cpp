// The accurate-integer kernels of 8- and 16-point passes with SSE2:
// forward_dct_8x8_integer, forward_dct_16x16, forward_dct_16x8 and
// forward_dct_8x16 (luminance and subsampled chroma).
//
// Each output of a pass is one integer sum of products, descaled once.
// Expanding the 8-point flow gives, per output, one integer weight for each
// input, so the same exact sum is formed as a dot product. The 16-point
// pass folds its inputs into e_x = s_x + s_(15-x) and d_x = s_x - s_(15-x):
// its even outputs are the 8-point flow on the e_x, its odd outputs dot
// products of the d_x with their multipliers. These passes have factor 1,
// so rows and columns share the weights; every value and weight fits in
// 16 bits and pmaddwd forms the exact 32-bit sums.
//
// The passes work on levelled samples (the weights of every output but the
// DC sum to zero, so only the DC sees the shift). Rows keep p1 = 2 fraction
// bits in all four kernels.
#if defined(__SSE2__)

#include <emmintrin.h>

#include <array>
#include <cstdint>

#include "jpeg/dct/forward_dct_kernels.h"
#include "jpeg/dct/forward_dct_transform.h"

// The loops below have fixed small counts; unrolled, their weights and
// values stay in registers.

namespace zendra::jpeg {
namespace {

using WeightMatrix = std::array<std::array<std::int16_t, 8>, 8>;

consteval std::int16_t to_weight(std::int32_t w) {
    if (w < -32768 || w > 32767)
        throw "a weight exceeds 16 bits";
    return static_cast<std::int16_t>(w);
}

// The 8-point flow's sums for the unit input x; entries 0 and 4 have no
// multiplier and so stand for themselves times 8192.
consteval std::array<std::int32_t, 8> eight_point_column(int x) {
    std::int32_t unit[8] = {};
    unit[x] = 1;
    std::array<std::int32_t, 8> sums =
        fdct::llm8_sums(fdct::Strided<const std::int32_t>{unit, 1}, 0);
    sums[0] *= 8192;
    sums[4] *= 8192;
    return sums;
}

// weights[k][x]: the weight of input x in output k of the 8-point pass.
consteval WeightMatrix eight_point_weights() {
    WeightMatrix weights{};
    for (int x = 0; x < 8; ++x) {
        const std::array<std::int32_t, 8> sums = eight_point_column(x);
        for (int k = 0; k < 8; ++k)
            weights[k][x] = to_weight(sums[k]);
    }
    return weights;
}

// weights[k][x]: the weight of e_x (even k) or d_x (odd k) in output k of
// the 16-point pass.
consteval WeightMatrix sixteen_point_weights() {
    WeightMatrix weights{};
    for (int x = 0; x < 8; ++x) {
        const std::array<std::int32_t, 8> sums = eight_point_column(x);
        for (int j = 0; j < 4; ++j) {
            weights[2 * j][x] = to_weight(sums[j]);
            weights[2 * j + 1][x] = to_weight(fdct::multiplier(16, 2 * j + 1, x, 1.0));
        }
    }
    return weights;
}

// One pass's weights in the two layouts: rows[k] the weights of output k for
// x = 0..7 (row pass); pairs[k][j] those of x = 2j, 2j + 1 repeated 4 times
// (column pass).
struct alignas(16) PassWeights {
    std::int16_t rows[8][8];
    std::int16_t pairs[8][4][8];
};

consteval PassWeights lay_out(const WeightMatrix& w) {
    PassWeights out{};
    for (int k = 0; k < 8; ++k)
        for (int x = 0; x < 8; ++x) {
            out.rows[k][x] = w[k][x];
            for (int i = 0; i < 4; ++i)
                out.pairs[k][x / 2][2 * i + x % 2] = w[k][x];
        }
    return out;
}

constexpr PassWeights weights8 = lay_out(eight_point_weights());
constexpr PassWeights weights16 = lay_out(sixteen_point_weights());

__m128i load(const std::int16_t* p) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
}

// The four lane sums of a, b, c and d.
__m128i sum_lanes(__m128i a, __m128i b, __m128i c, __m128i d) {
    const __m128i ab = _mm_add_epi32(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b));
    const __m128i cd = _mm_add_epi32(_mm_unpacklo_epi32(c, d), _mm_unpackhi_epi32(c, d));
    return _mm_add_epi32(_mm_unpacklo_epi64(ab, cd), _mm_unpackhi_epi64(ab, cd));
}

template <int Shift> __m128i descale(__m128i x) {
    return _mm_srai_epi32(_mm_add_epi32(x, _mm_set1_epi32(1 << (Shift - 1))), Shift);
}

// Outputs first..first + 3 of one row: even outputs from a, odd from b.
__m128i row_outputs(const PassWeights& w, __m128i a, __m128i b, int first) {
    return sum_lanes(
        _mm_madd_epi16(a, load(w.rows[first])), _mm_madd_epi16(b, load(w.rows[first + 1])),
        _mm_madd_epi16(a, load(w.rows[first + 2])), _mm_madd_epi16(b, load(w.rows[first + 3])));
}

// The 8 row outputs from the even and odd inputs, dropping 13 - p1 = 11 bits.
__m128i row_result(const PassWeights& w, __m128i a, __m128i b) {
    return _mm_packs_epi32(descale<11>(row_outputs(w, a, b, 0)),
                           descale<11>(row_outputs(w, a, b, 4)));
}

// The 8 samples at `samples`, levelled, as 16-bit values.
__m128i levelled8(const std::uint8_t* samples) {
    const __m128i raw = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(samples));
    return _mm_sub_epi16(_mm_unpacklo_epi8(raw, _mm_setzero_si128()), _mm_set1_epi16(128));
}

__m128i row_pass8(const std::uint8_t* samples) {
    const __m128i s = levelled8(samples);
    return row_result(weights8, s, s);
}

// The sums e and differences d of 16 values, x = 0..7 in low and 8..15 in high.
void fold16(__m128i low, __m128i high, __m128i& e, __m128i& d) {
    high = _mm_shuffle_epi32(high, _MM_SHUFFLE(0, 1, 2, 3));
    high = _mm_shufflehi_epi16(_mm_shufflelo_epi16(high, _MM_SHUFFLE(2, 3, 0, 1)),
                               _MM_SHUFFLE(2, 3, 0, 1));
    e = _mm_add_epi16(low, high);
    d = _mm_sub_epi16(low, high);
}

// The folded levelled samples of a row of 16.
void folded_row16(const std::uint8_t* samples, __m128i& e, __m128i& d) {
    const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples));
    const __m128i zero = _mm_setzero_si128();
    const __m128i centre = _mm_set1_epi16(128);
    fold16(_mm_sub_epi16(_mm_unpacklo_epi8(raw, zero), centre),
           _mm_sub_epi16(_mm_unpackhi_epi8(raw, zero), centre), e, d);
}

__m128i row_pass16(const std::uint8_t* samples) {
    __m128i e, d;
    folded_row16(samples, e, d);
    return row_result(weights16, e, d);
}

// Inputs x = 2j, 2j + 1 of the 8 columns, interleaved: columns 0..3 in lo,
// 4..7 in hi.
struct Pairs {
    __m128i lo[4], hi[4];
};

Pairs interleave(const __m128i* x) {
    Pairs p;
#pragma GCC unroll 16
    for (int j = 0; j < 4; ++j) {
        p.lo[j] = _mm_unpacklo_epi16(x[2 * j], x[2 * j + 1]);
        p.hi[j] = _mm_unpackhi_epi16(x[2 * j], x[2 * j + 1]);
    }
    return p;
}

// Column output k of all 8 columns into out[0..7], dropping Shift bits.
template <int Shift>
void column_output(const PassWeights& w, const Pairs& p, int k, std::int32_t* out) {
    __m128i sum_lo = _mm_madd_epi16(p.lo[0], load(w.pairs[k][0]));
    __m128i sum_hi = _mm_madd_epi16(p.hi[0], load(w.pairs[k][0]));
#pragma GCC unroll 16
    for (int j = 1; j < 4; ++j) {
        const __m128i weight = load(w.pairs[k][j]);
        sum_lo = _mm_add_epi32(sum_lo, _mm_madd_epi16(p.lo[j], weight));
        sum_hi = _mm_add_epi32(sum_hi, _mm_madd_epi16(p.hi[j], weight));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), descale<Shift>(sum_lo));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), descale<Shift>(sum_hi));
}

template <int Shift> void column_pass8(const __m128i* rows, std::int32_t* workspace) {
    const Pairs p = interleave(rows);
#pragma GCC unroll 16
    for (int k = 0; k < 8; ++k)
        column_output<Shift>(weights8, p, k, workspace + 8 * k);
}

template <int Shift> void column_pass16(const __m128i* rows, std::int32_t* workspace) {
    __m128i even[8], odd[8];
#pragma GCC unroll 16
    for (int x = 0; x < 8; ++x) {
        even[x] = _mm_add_epi16(rows[x], rows[15 - x]);
        odd[x] = _mm_sub_epi16(rows[x], rows[15 - x]);
    }
    const Pairs e = interleave(even), d = interleave(odd);
#pragma GCC unroll 16
    for (int k = 0; k < 8; k += 2) {
        column_output<Shift>(weights16, e, k, workspace + 8 * k);
        column_output<Shift>(weights16, d, k + 1, workspace + 8 * (k + 1));
    }
}

// Inputs x = 2j, 2j + 1 of four vectors a, b, c, d, side by side: p[j] holds
// them as the pairs of a, b, c and d.
struct Quad {
    __m128i p[4];
};

Quad pair_transpose(__m128i a, __m128i b, __m128i c, __m128i d) {
    const __m128i ab_lo = _mm_unpacklo_epi32(a, b), cd_lo = _mm_unpacklo_epi32(c, d);
    const __m128i ab_hi = _mm_unpackhi_epi32(a, b), cd_hi = _mm_unpackhi_epi32(c, d);
    return {{_mm_unpacklo_epi64(ab_lo, cd_lo), _mm_unpackhi_epi64(ab_lo, cd_lo),
             _mm_unpacklo_epi64(ab_hi, cd_hi), _mm_unpackhi_epi64(ab_hi, cd_hi)}};
}

// Output k of the four vectors of q with the weights w, dropping Shift bits.
template <int Shift> __m128i quad_output(const PassWeights& w, const Quad& q, int k) {
    __m128i sum = _mm_madd_epi16(q.p[0], load(w.pairs[k][0]));
#pragma GCC unroll 16
    for (int j = 1; j < 4; ++j)
        sum = _mm_add_epi32(sum, _mm_madd_epi16(q.p[j], load(w.pairs[k][j])));
    return descale<Shift>(sum);
}

Quad pair_transpose(const __m128i* x) {
    return pair_transpose(x[0], x[1], x[2], x[3]);
}

// Output k of the 16-point pass: even k from the sums, odd k from the differences.
template <int Shift> __m128i quad_output16(const Quad& e, const Quad& d, int k) {
    return quad_output<Shift>(weights16, k % 2 == 0 ? e : d, k);
}

// The column pass's 8 output rows into the workspace: columns 0..3 from
// left, 4..7 from right; Output(quads, k) gives output k of four columns.
template <class Output> void store_rows(std::int32_t* ws, Output output) {
#pragma GCC unroll 16
    for (int k = 0; k < 8; ++k) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(ws + 8 * k), output(0, k));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(ws + 8 * k + 4), output(1, k));
    }
}

// H rows through RowPass, then the columns through ColumnPass.
template <int H, __m128i RowPass(const std::uint8_t*),
          void ColumnPass(const __m128i*, std::int32_t*)>
void two_pass(std::int32_t* workspace, std::uint8_t* const* sample_rows, std::uint32_t start_col) {
    __m128i rows[H];
#pragma GCC unroll 16
    for (int y = 0; y < H; ++y)
        rows[y] = RowPass(sample_rows[y] + start_col);
    ColumnPass(rows, workspace);
}

} // namespace

// Both passes take four rows (then four columns) at a time: the row pass
// leaves column u of its results in by_column[u], the column pass reads those
// as its inputs and writes rows of coefficients.
void forward_dct_8x8_integer(std::int32_t* ws, std::uint8_t* const* rows, std::uint32_t col) {
    __m128i s[8];
#pragma GCC unroll 16
    for (int y = 0; y < 8; ++y)
        s[y] = levelled8(rows[y] + col);
    const Quad top = pair_transpose(s), bottom = pair_transpose(s + 4);
    __m128i by_column[8];
#pragma GCC unroll 16
    for (int u = 0; u < 8; ++u)
        by_column[u] = _mm_packs_epi32(quad_output<11>(weights8, top, u),
                                       quad_output<11>(weights8, bottom, u));
    const Quad columns[2] = {pair_transpose(by_column), pair_transpose(by_column + 4)};
    store_rows(ws, [&](int side, int k) { return quad_output<15>(weights8, columns[side], k); });
}

// As the 8x8 kernel, on folded rows: the row pass leaves column u of the
// results of rows 0..7 and 8..15 in by_column[u], which the column pass
// folds in turn.
void forward_dct_16x16(std::int32_t* ws, std::uint8_t* const* rows, std::uint32_t col) {
    __m128i e[16], d[16];
#pragma GCC unroll 16
    for (int y = 0; y < 16; ++y)
        folded_row16(rows[y] + col, e[y], d[y]);
    __m128i by_column[8][2];
#pragma GCC unroll 2
    for (int half = 0; half < 2; ++half) {
        const Quad e_top = pair_transpose(e + 8 * half),
                   e_bottom = pair_transpose(e + 8 * half + 4);
        const Quad d_top = pair_transpose(d + 8 * half),
                   d_bottom = pair_transpose(d + 8 * half + 4);
#pragma GCC unroll 16
        for (int u = 0; u < 8; ++u)
            by_column[u][half] = _mm_packs_epi32(quad_output16<11>(e_top, d_top, u),
                                                 quad_output16<11>(e_bottom, d_bottom, u));
    }
    __m128i column_e[8], column_d[8];
#pragma GCC unroll 16
    for (int u = 0; u < 8; ++u)
        fold16(by_column[u][0], by_column[u][1], column_e[u], column_d[u]);
    const Quad sums[2] = {pair_transpose(column_e), pair_transpose(column_e + 4)};
    const Quad differences[2] = {pair_transpose(column_d), pair_transpose(column_d + 4)};
    store_rows(
        ws, [&](int side, int k) { return quad_output16<17>(sums[side], differences[side], k); });
}

// The 2:1 and 1:2 shapes: one row per vector in the row pass, the columns
// side by side in the column pass.
void forward_dct_16x8(std::int32_t* ws, std::uint8_t* const* rows, std::uint32_t col) {
    two_pass<8, row_pass16, column_pass8<16>>(ws, rows, col);
}
void forward_dct_8x16(std::int32_t* ws, std::uint8_t* const* rows, std::uint32_t col) {
    two_pass<16, row_pass8, column_pass16<16>>(ws, rows, col);
}

} // namespace zendra::jpeg

#endif
