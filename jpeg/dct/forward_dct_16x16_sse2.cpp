// forward_dct_16x16 with SSE2 (the kernel of 2x2-subsampled chroma).
//
// Each output of the 16-point pass is one integer sum of products of the
// folded inputs, descaled once. The even outputs are the 8-point flow on
// the sums e_x = s_x + s_(15-x); expanding that flow gives, per output, one
// integer weight for each e_x, so the same exact sum is formed as a dot
// product. The odd outputs are dot products of the differences
// d_x = s_x - s_(15-x) with their multipliers. Both passes have factor 1,
// so they share the weights; all folded values and weights fit in 16 bits
// and pmaddwd forms the exact 32-bit sums.
//
// The row pass takes one row per vector (levelled samples: the even
// weights other than the DC's sum to zero, so only the DC sees the shift);
// the column pass takes the 8 columns side by side.
#if defined(__SSE2__)

#include <emmintrin.h>

#include <array>
#include <cstdint>

#include "jpeg/dct/forward_dct_kernels.h"
#include "jpeg/dct/forward_dct_transform.h"

namespace zendra::jpeg {
namespace {

// weights[k][x]: the weight of e_x (even k) or d_x (odd k) in output k.
consteval std::array<std::array<std::int16_t, 8>, 8> sixteen_point_weights() {
    std::array<std::array<std::int16_t, 8>, 8> weights{};
    for (int x = 0; x < 8; ++x) {
        std::int32_t unit[8] = {};
        unit[x] = 1;
        const std::array<std::int32_t, 8> sums =
            fdct::llm8_sums(fdct::Strided<const std::int32_t>{unit, 1}, 0);
        for (int j = 0; j < 4; ++j) {
            // Entry 0 of the flow has no multiplier: it stands for itself times 8192.
            const std::int32_t even = j == 0 ? sums[0] * 8192 : sums[j];
            weights[2 * j][x] = static_cast<std::int16_t>(even);
            weights[2 * j + 1][x] =
                static_cast<std::int16_t>(fdct::multiplier(16, 2 * j + 1, x, 1.0));
        }
    }
    return weights;
}

struct alignas(16) Weights {
    // Row pass: output k's weights of x = 0..7.
    std::int16_t rows[8][8];
    // Column pass: output k's weights of x = 2j, 2j + 1, repeated 4 times.
    std::int16_t pairs[8][4][8];
};

consteval Weights make_weights() {
    const auto w = sixteen_point_weights();
    Weights out{};
    for (int k = 0; k < 8; ++k)
        for (int x = 0; x < 8; ++x) {
            out.rows[k][x] = w[k][x];
            for (int i = 0; i < 4; ++i)
                out.pairs[k][x / 2][2 * i + x % 2] = w[k][x];
        }
    return out;
}

constexpr Weights weights = make_weights();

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

// Outputs First..First + 3 of one row from its folded sums e and differences d.
__m128i row_outputs(__m128i e, __m128i d, int first) {
    return sum_lanes(_mm_madd_epi16(e, load(weights.rows[first])),
                     _mm_madd_epi16(d, load(weights.rows[first + 1])),
                     _mm_madd_epi16(e, load(weights.rows[first + 2])),
                     _mm_madd_epi16(d, load(weights.rows[first + 3])));
}

// Row pass: p1 = 2 fraction bits kept, so sums drop 11 bits.
__m128i row_pass(const std::uint8_t* samples) {
    const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples));
    const __m128i zero = _mm_setzero_si128();
    const __m128i centre = _mm_set1_epi16(128);
    const __m128i low = _mm_sub_epi16(_mm_unpacklo_epi8(raw, zero), centre);
    __m128i high = _mm_sub_epi16(_mm_unpackhi_epi8(raw, zero), centre);
    high = _mm_shuffle_epi32(high, _MM_SHUFFLE(0, 1, 2, 3));
    high = _mm_shufflehi_epi16(_mm_shufflelo_epi16(high, _MM_SHUFFLE(2, 3, 0, 1)),
                               _MM_SHUFFLE(2, 3, 0, 1));
    const __m128i e = _mm_add_epi16(low, high);
    const __m128i d = _mm_sub_epi16(low, high);
    return _mm_packs_epi32(descale<11>(row_outputs(e, d, 0)), descale<11>(row_outputs(e, d, 4)));
}

// Column pass output k of columns 0..3 (lo) and 4..7 (hi), dropping 17 bits.
void column_output(const __m128i (&lo)[4], const __m128i (&hi)[4], int k, std::int32_t* out) {
    __m128i sum_lo = _mm_madd_epi16(lo[0], load(weights.pairs[k][0]));
    __m128i sum_hi = _mm_madd_epi16(hi[0], load(weights.pairs[k][0]));
    for (int j = 1; j < 4; ++j) {
        const __m128i w = load(weights.pairs[k][j]);
        sum_lo = _mm_add_epi32(sum_lo, _mm_madd_epi16(lo[j], w));
        sum_hi = _mm_add_epi32(sum_hi, _mm_madd_epi16(hi[j], w));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), descale<17>(sum_lo));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), descale<17>(sum_hi));
}

} // namespace

void forward_dct_16x16(std::int32_t* workspace, std::uint8_t* const* sample_rows,
                       std::uint32_t start_col) {
    __m128i rows[16];
    for (int y = 0; y < 16; ++y)
        rows[y] = row_pass(sample_rows[y] + start_col);

    // Pairs (x = 2j, 2j + 1) of folded values, interleaved per column.
    __m128i even_lo[4], even_hi[4], odd_lo[4], odd_hi[4];
    for (int j = 0; j < 4; ++j) {
        const __m128i a = rows[2 * j], b = rows[2 * j + 1];
        const __m128i a_mirror = rows[15 - 2 * j], b_mirror = rows[14 - 2 * j];
        const __m128i ea = _mm_add_epi16(a, a_mirror), eb = _mm_add_epi16(b, b_mirror);
        const __m128i da = _mm_sub_epi16(a, a_mirror), db = _mm_sub_epi16(b, b_mirror);
        even_lo[j] = _mm_unpacklo_epi16(ea, eb);
        even_hi[j] = _mm_unpackhi_epi16(ea, eb);
        odd_lo[j] = _mm_unpacklo_epi16(da, db);
        odd_hi[j] = _mm_unpackhi_epi16(da, db);
    }
    for (int k = 0; k < 8; k += 2) {
        column_output(even_lo, even_hi, k, workspace + 8 * k);
        column_output(odd_lo, odd_hi, k + 1, workspace + 8 * (k + 1));
    }
}

} // namespace zendra::jpeg

#endif
