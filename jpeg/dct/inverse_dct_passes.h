// One-dimensional passes shared by the accurate integer inverse DCT kernels,
// and the kernel template that runs a column pass and a row pass over one
// coefficient block.
//
// Fixed point: constants carry 13 fraction bits. The column pass stores
// (value + 1024) >> 11, four times its exact result; the row pass stores
// (value + 131072) >> 18, the sample minus 128. Those two shifts are the only
// roundings.
//
// Sums and products are uint32_t: a hostile coefficient times a hostile
// multiplier wraps modulo 2^32 instead of overflowing a signed integer. For
// values that fit in 32 signed bits the results are those of signed
// arithmetic. Shifts convert to int32_t first so that they stay arithmetic.
//
// The loops over inputs and outputs are unrolled so that the weights become
// immediate constants; that doubles the speed of the larger sizes.
#pragma once

#include <cstdint>

#include "jpeg/common/decompress_record.h"
#include "jpeg/common/engine_types.h"
#include "jpeg/dct/inverse_dct_kernels.h"

namespace zendra::jpeg {

inline uint32_t idct_dequantise(Coefficient coefficient, int32_t multiplier) {
    return static_cast<uint32_t>(coefficient) * static_cast<uint32_t>(multiplier);
}

// Drops `shift` fraction bits, rounding half up.
inline int32_t idct_descale(uint32_t value, int shift) {
    return static_cast<int32_t>(value + (1u << (shift - 1))) >> shift;
}

// The 1024 clamp-table entries that map a result r (sample minus 128) to a
// sample through window[r & 1023].
inline const Sample* idct_range_limit_window(const DecompressRecord* record) {
    return record->clamp_table + clamp_idct_centre;
}

inline Sample idct_limit(const Sample* window, int32_t result) {
    return window[result & clamp_idct_mask];
}

// The even half of the 8-point flow from inputs 0, 2, 4, 6. It is also the
// whole 4-point transform (inputs 0..3 there), outputs in order e[0..3].
constexpr void idct_even_rotation(uint32_t d0, uint32_t d2, uint32_t d4, uint32_t d6,
                                  uint32_t e[4]) {
    const uint32_t z1 = (d2 + d6) * 4433u;
    const uint32_t t2 = z1 - d6 * 15137u;
    const uint32_t t3 = z1 + d2 * 6270u;
    const uint32_t t0 = (d0 + d4) * 8192u;
    const uint32_t t1 = (d0 - d4) * 8192u;
    e[0] = t0 + t3;
    e[3] = t0 - t3;
    e[1] = t1 + t2;
    e[2] = t1 - t2;
}

inline void idct_pass4(const uint32_t d[4], uint32_t o[4]) {
    idct_even_rotation(d[0], d[1], d[2], d[3], o);
}

// The 8-point flow: even rotation plus the odd part with 13-bit constants.
constexpr void idct_pass8(const uint32_t d[8], uint32_t o[8]) {
    uint32_t e[4];
    idct_even_rotation(d[0], d[2], d[4], d[6], e);

    uint32_t p0 = d[7], p1 = d[5], p2 = d[3], p3 = d[1];
    uint32_t z1 = p0 + p3, z2 = p1 + p2, z3 = p0 + p2, z4 = p1 + p3;
    const uint32_t z5 = (z3 + z4) * 9633u;
    p0 *= 2446u;
    p1 *= 16819u;
    p2 *= 25172u;
    p3 *= 12299u;
    z1 *= static_cast<uint32_t>(-7373);
    z2 *= static_cast<uint32_t>(-20995);
    z3 = z3 * static_cast<uint32_t>(-16069) + z5;
    z4 = z4 * static_cast<uint32_t>(-3196) + z5;
    p0 += z1 + z3;
    p1 += z2 + z4;
    p2 += z2 + z3;
    p3 += z1 + z4;

    o[0] = e[0] + p3;
    o[7] = e[0] - p3;
    o[1] = e[1] + p2;
    o[6] = e[1] - p2;
    o[2] = e[2] + p1;
    o[5] = e[2] - p1;
    o[3] = e[3] + p0;
    o[4] = e[3] - p0;
}

// c(k) = round(8192 × √2 × cos(k·π / 2N)) for k = 0..N-1, the constants of
// the N-point passes that are computed from the cosine matrix directly.
template <int N> struct IdctCosines;
template <> struct IdctCosines<3> { static constexpr int32_t value[] = {11585, 10033, 5793}; };
template <> struct IdctCosines<5> {
    static constexpr int32_t value[] = {11585, 11018, 9373, 6810, 3580};
};
template <> struct IdctCosines<6> {
    static constexpr int32_t value[] = {11585, 11190, 10033, 8192, 5793, 2998};
};
template <> struct IdctCosines<7> {
    static constexpr int32_t value[] = {11585, 11295, 10438, 9058, 7223, 5027, 2578};
};
template <> struct IdctCosines<9> {
    static constexpr int32_t value[] = {11585, 11409, 10887, 10033, 8875, 7447, 5793, 3962, 2012};
};
template <> struct IdctCosines<10> {
    static constexpr int32_t value[] = {11585, 11443, 11018, 10323, 9373,
                                        8192,  6810,  5260,  3580,  1812};
};
template <> struct IdctCosines<11> {
    static constexpr int32_t value[] = {11585, 11467, 11116, 10538, 9746, 8756,
                                        7587,  6263,  4813,  3264,  1649};
};
template <> struct IdctCosines<12> {
    static constexpr int32_t value[] = {11585, 11486, 11190, 10703, 10033, 9191,
                                        8192,  7053,  5793,  4433,  2998,  1512};
};
template <> struct IdctCosines<13> {
    static constexpr int32_t value[] = {11585, 11501, 11249, 10832, 10258, 9534, 8672,
                                        7682,  6581,  5384,  4108,  2773,  1396};
};
template <> struct IdctCosines<14> {
    static constexpr int32_t value[] = {11585, 11512, 11295, 10935, 10438, 9810, 9058,
                                        8192,  7223,  6164,  5027,  3826,  2578, 1297};
};
template <> struct IdctCosines<15> {
    static constexpr int32_t value[] = {11585, 11522, 11332, 11018, 10584, 10033, 9373, 8610,
                                        7752,  6810,  5793,  4712,  3580,  2409,  1211};
};
template <> struct IdctCosines<16> {
    static constexpr int32_t value[] = {11585, 11529, 11363, 11086, 10703, 10217, 9633, 8956,
                                        8192,  7350,  6436,  5461,  4433,  3363,  2260, 1136};
};

// Weight of input v in output m of an N-point pass, w(v)·cos((2m+1)·v·π/2N)
// times 8192: the DC weight is 8192 exactly, every other one is ±c(k) or 0.
template <int N> constexpr int32_t idct_weight(int m, int v) {
    static_assert(sizeof(IdctCosines<N>::value) == N * sizeof(int32_t));
    if (v == 0) {
        return 8192;
    }
    int angle = (2 * m + 1) * v % (4 * N); // in units of π / 2N
    if (angle > 2 * N) {
        angle = 4 * N - angle;
    }
    int sign = 1;
    if (angle > N) {
        angle = 2 * N - angle;
        sign = -1;
    }
    return angle == N ? 0 : sign * IdctCosines<N>::value[angle];
}

template <int N, int Inputs> struct IdctWeights {
    static constexpr int half = (N + 1) / 2;
    uint32_t even[half][Inputs];
    uint32_t odd[half][Inputs];
};

// Weights of the first half of the outputs, split by the parity of v: output
// N-1-m has the same weights with the odd ones negated.
template <int N, int Inputs> constexpr IdctWeights<N, Inputs> idct_make_weights() {
    IdctWeights<N, Inputs> w{};
    for (int m = 0; m < w.half; ++m) {
        for (int v = 0; v < Inputs; ++v) {
            const auto weight = static_cast<uint32_t>(idct_weight<N>(m, v));
            (v % 2 == 0 ? w.even : w.odd)[m][v] = weight;
        }
    }
    return w;
}

// N-point pass from the cosine matrix: out[m] = Σ weight(m, v) × in[v].
template <int N, int Inputs> inline void idct_cosine_pass(const uint32_t* in, uint32_t* out) {
    static constexpr IdctWeights<N, Inputs> w = idct_make_weights<N, Inputs>();
#pragma GCC unroll 16
    for (int m = 0; m < w.half; ++m) {
        uint32_t even = 0, odd = 0;
#pragma GCC unroll 16
        for (int v = 0; v < Inputs; v += 2) {
            even += w.even[m][v] * in[v];
        }
#pragma GCC unroll 16
        for (int v = 1; v < Inputs; v += 2) {
            odd += w.odd[m][v] * in[v];
        }
        out[m] = even + odd;
        out[N - 1 - m] = even - odd; // the middle output of an odd N has odd == 0
    }
}

template <int N, int Inputs> inline void idct_pass(const uint32_t* in, uint32_t* out) {
    if constexpr (N == 8) {
        idct_pass8(in, out);
    } else if constexpr (N == 4) {
        idct_pass4(in, out);
    } else {
        idct_cosine_pass<N, Inputs>(in, out);
    }
}

// An accurate W x H kernel: H-point column pass over the min(W, 8) columns,
// W-point row pass over the H workspace rows. A column that reads 8
// coefficients and holds only its DC term, and an 8-point row whose entries
// 1..7 are zero, take a shortcut with the same result as the full pass.
template <int W, int H>
void idct_accurate_kernel(const DecompressRecord* record, const ComponentInfo* component,
                          const Coefficient* coefficients, SampleArray output_rows,
                          uint32_t output_col) {
    constexpr int columns = W < 8 ? W : 8;
    constexpr int inputs = H < 8 ? H : 8;
    const int32_t* multipliers =
        static_cast<const AccurateMultipliers*>(component->dct_multipliers)->steps;
    uint32_t workspace[columns * H];

    for (int u = 0; u < columns; ++u) {
        const Coefficient* column = coefficients + u;
        if constexpr (inputs == 8) {
            if ((column[8] | column[16] | column[24] | column[32] | column[40] | column[48] |
                 column[56]) == 0) {
                const uint32_t dc = idct_dequantise(column[0], multipliers[u]) * 4u;
                for (int m = 0; m < H; ++m) {
                    workspace[m * columns + u] = dc;
                }
                continue;
            }
        }
        uint32_t in[inputs];
#pragma GCC unroll 16
        for (int v = 0; v < inputs; ++v) {
            in[v] = idct_dequantise(column[8 * v], multipliers[8 * v + u]);
        }
        uint32_t out[H];
        idct_pass<H, inputs>(in, out);
#pragma GCC unroll 16
        for (int m = 0; m < H; ++m) {
            workspace[m * columns + u] = static_cast<uint32_t>(idct_descale(out[m], 11));
        }
    }

    const Sample* window = idct_range_limit_window(record);
    for (int m = 0; m < H; ++m) {
        const uint32_t* in = workspace + m * columns;
        SampleRow samples = output_rows[m] + output_col;
        if constexpr (W == 8) {
            if ((in[1] | in[2] | in[3] | in[4] | in[5] | in[6] | in[7]) == 0) {
                const Sample flat = idct_limit(window, idct_descale(in[0], 5));
                for (int n = 0; n < 8; ++n) {
                    samples[n] = flat;
                }
                continue;
            }
        }
        uint32_t out[W];
        idct_pass<W, columns>(in, out);
#pragma GCC unroll 16
        for (int n = 0; n < W; ++n) {
            samples[n] = idct_limit(window, idct_descale(out[n], 18));
        }
    }
}

} // namespace zendra::jpeg
