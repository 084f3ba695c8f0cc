// The one-dimensional passes and the two-pass driver of the accurate-integer
// forward DCT kernels (private to jpeg/dct).
//
// An N-point pass turns N values s_x into
//   out(0) = sum s_x,   out(k) = sum s_x * sqrt2 * cos((2x + 1) k pi / 2N),
// times the pass factor, in signed 32-bit fixed point. A multiplier is the
// integer nearest to 8192 * c * factor; each output is one sum of products,
// descaled once with rounding. The 8-point pass is the 12-multiplication
// Loeffler-Ligtenberg-Moschytz flow, the 4-point pass its even-part rotation,
// and every other length folds the inputs into sums e_x = s_x + s_(N-1-x) and
// differences d_x = s_x - s_(N-1-x): the odd outputs are sums of products of
// the d_x, the even outputs are the N/2-point pass of the e_x for even N and
// sums of products of e_x - 2*s_mid for odd N. Every output but the first thus
// works on differences, so the row pass levels samples only in the DC term and
// a uniform block gives exact zeros.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace zendra::jpeg::fdct {

// Scaling of one pass. A sum of products drops `shift` bits with rounding; a
// term without a multiplier stands for itself times 8192 and so moves by
// shift - 13 bits (to the left when negative). Every multiplier is scaled by
// num/den; with a factor other than 1 every term has a multiplier.
struct Pass {
    int shift;
    int num = 1;
    int den = 1;
};

template <Pass P> constexpr double pass_factor = static_cast<double>(P.num) / P.den;

// The integer nearest to 8192 * c.
consteval std::int32_t fix13(double c) {
    return c < 0 ? -static_cast<std::int32_t>(-c * 8192.0 + 0.5)
                 : static_cast<std::int32_t>(c * 8192.0 + 0.5);
}

// cos(j * pi / 2n) for 0 <= j <= n, from its Taylor series (angle at most pi/2).
consteval double cos_quarter(int j, int n) {
    const double x = 3.14159265358979323846 * j / (2.0 * n);
    double term = 1.0, sum = 1.0;
    for (int i = 1; i < 30; ++i) {
        term *= -x * x / ((2.0 * i - 1.0) * (2.0 * i));
        sum += term;
    }
    return sum;
}

// 8192 * sqrt2 * cos((2x + 1) k pi / 2n) * f, rounded.
consteval std::int32_t multiplier(int n, int k, int x, double f) {
    int m = (2 * x + 1) * k % (4 * n);
    if (m > 2 * n)
        m = 4 * n - m;
    const double c = m > n ? -cos_quarter(2 * n - m, n) : cos_quarter(m, n);
    return fix13(1.41421356237309504880 * c * f);
}

// The 7-point multipliers 8192 * sqrt2 * cos(4 pi / 14), in the row pass and
// times 64/49 in the column pass, and the DC multiplier 8192 * 64/49.
static_assert(multiplier(7, 4, 0, 1.0) == 7223 && multiplier(7, 4, 0, 64.0 / 49) == 9434 &&
              fix13(64.0 / 49) == 10700);

template <Pass P> std::int32_t descale(std::int32_t x) {
    return (x + (std::int32_t{1} << (P.shift - 1))) >> P.shift;
}

template <Pass P> std::int32_t plain(std::int32_t x) {
    static_assert(P.num == P.den, "a term without multiplier needs the factor 1");
    constexpr int s = P.shift - 13;
    if constexpr (s < 0)
        return x * (std::int32_t{1} << -s);
    else if constexpr (s == 0)
        return x;
    else
        return (x + (std::int32_t{1} << (s - 1))) >> s;
}

// The DC output of a sum: without multiplier for the factor 1.
template <Pass P> std::int32_t dc_term(std::int32_t sum) {
    if constexpr (P.num == P.den) {
        return plain<P>(sum);
    } else {
        constexpr std::int32_t c = fix13(pass_factor<P>);
        return descale<P>(sum * c);
    }
}

// The multiplier of folded input X in output K of the N-point pass P.
template <int N, int K, int X, Pass P>
constexpr std::int32_t coefficient = multiplier(N, K, X, pass_factor<P>);

// Values at p[0], p[stride], p[2 * stride], ...: a row or a column of a block.
template <class T> struct Strided {
    T* p;
    int stride;
    constexpr T& operator[](int i) const { return p[i * stride]; }
};

// The passes are inlined into their kernel: a call per row and column would
// cost as much as the arithmetic.
#define ZENDRA_FDCT_INLINE [[gnu::always_inline]] inline

// One output: the descaled sum of the N/2 folded inputs times their multipliers.
template <int N, int K, Pass P, std::size_t... X>
ZENDRA_FDCT_INLINE std::int32_t folded_output(const std::int32_t* in, std::index_sequence<X...>) {
    return descale<P>((0 + ... + (in[X] * coefficient<N, K, static_cast<int>(X), P>)));
}

// Outputs First, First + 2, ..., one for each J (there may be none).
template <int N, Pass P, int First, std::size_t... J>
ZENDRA_FDCT_INLINE void folded_outputs([[maybe_unused]] const std::int32_t* in,
                                       [[maybe_unused]] Strided<std::int32_t> out,
                                       std::index_sequence<J...>) {
    ((out[First + 2 * static_cast<int>(J)] = folded_output<N, First + 2 * static_cast<int>(J), P>(
          in, std::make_index_sequence<N / 2>{})),
     ...);
}

// Stores the first Count of the values r.
template <std::size_t... K>
ZENDRA_FDCT_INLINE void store_first(Strided<std::int32_t> out, const std::int32_t* r,
                                    std::index_sequence<K...>) {
    ((out[static_cast<int>(K)] = r[K]), ...);
}

template <int N, int Count, Pass P, class T>
ZENDRA_FDCT_INLINE void transform(Strided<const T> s, std::int32_t dc_offset,
                                  Strided<std::int32_t> out);

// Every pass reads all its inputs before it writes an output, so a column
// may be transformed in place.
template <int Count, Pass P, class T>
ZENDRA_FDCT_INLINE void transform2(Strided<const T> s, std::int32_t dc_offset,
                                   Strided<std::int32_t> out) {
    const std::int32_t s0 = s[0], s1 = s[1];
    const std::int32_t r[2] = {plain<P>(s0 + s1 - dc_offset), plain<P>(s0 - s1)};
    store_first(out, r, std::make_index_sequence<Count>{});
}

template <int Count, Pass P, class T>
ZENDRA_FDCT_INLINE void transform4(Strided<const T> s, std::int32_t dc_offset,
                                   Strided<std::int32_t> out) {
    const std::int32_t s0 = s[0], s1 = s[1], s2 = s[2], s3 = s[3];
    const std::int32_t e0 = s0 + s3, e1 = s1 + s2, d0 = s0 - s3, d1 = s1 - s2;
    const std::int32_t z1 = (d0 + d1) * 4433; // 0.541196100
    const std::int32_t r[4] = {
        plain<P>(e0 + e1 - dc_offset),
        descale<P>(z1 + d0 * 6270), // 0.765366865
        plain<P>(e0 - e1),
        descale<P>(z1 - d1 * 15137), // 1.847759065
    };
    store_first(out, r, std::make_index_sequence<Count>{});
}

// The eight sums of products of the 8-point flow before descaling; entries 0
// and 4 are the terms without multiplier.
template <class T>
ZENDRA_FDCT_INLINE constexpr std::array<std::int32_t, 8> llm8_sums(Strided<const T> s,
                                                                   std::int32_t dc_offset) {
    const std::int32_t s0 = s[0], s1 = s[1], s2 = s[2], s3 = s[3];
    const std::int32_t s4 = s[4], s5 = s[5], s6 = s[6], s7 = s[7];
    const std::int32_t e0 = s0 + s7, e1 = s1 + s6, e2 = s2 + s5, e3 = s3 + s4;
    const std::int32_t d0 = s0 - s7, d1 = s1 - s6, d2 = s2 - s5, d3 = s3 - s4;

    const std::int32_t t10 = e0 + e3, t13 = e0 - e3, t11 = e1 + e2, t12 = e1 - e2;
    const std::int32_t z1 = (t12 + t13) * 4433; // 0.541196100

    const std::int32_t z5 = (d3 + d1 + d2 + d0) * 9633; // 1.175875602
    const std::int32_t p30 = (d3 + d0) * -7373;         // 0.899976223
    const std::int32_t p21 = (d2 + d1) * -20995;        // 2.562915447
    const std::int32_t p31 = (d3 + d1) * -16069 + z5;   // 1.961570560
    const std::int32_t p20 = (d2 + d0) * -3196 + z5;    // 0.390180644

    return {
        t10 + t11 - dc_offset,
        d0 * 12299 + p30 + p20, // 1.501321110
        z1 + t13 * 6270,        // 0.765366865
        d1 * 25172 + p21 + p31, // 3.072711026
        t10 - t11,
        d2 * 16819 + p21 + p20, // 2.053119869
        z1 - t12 * 15137,       // 1.847759065
        d3 * 2446 + p30 + p31,  // 0.298631336
    };
}

template <int Count, Pass P, class T>
ZENDRA_FDCT_INLINE void transform8(Strided<const T> s, std::int32_t dc_offset,
                                   Strided<std::int32_t> out) {
    const std::array<std::int32_t, 8> sums = llm8_sums(s, dc_offset);
    const std::int32_t r[8] = {
        plain<P>(sums[0]), descale<P>(sums[1]), descale<P>(sums[2]), descale<P>(sums[3]),
        plain<P>(sums[4]), descale<P>(sums[5]), descale<P>(sums[6]), descale<P>(sums[7]),
    };
    store_first(out, r, std::make_index_sequence<Count>{});
}

template <int N, int Count, Pass P, class T>
ZENDRA_FDCT_INLINE void transform_odd(Strided<const T> s, std::int32_t dc_offset,
                                      Strided<std::int32_t> out) {
    constexpr int half = N / 2;
    const std::int32_t mid = s[half];
    std::int32_t even[half], odd[half];
    std::int32_t sum = mid - dc_offset;
    for (int x = 0; x < half; ++x) {
        const std::int32_t a = s[x], b = s[N - 1 - x];
        sum += a + b;
        even[x] = a + b - 2 * mid;
        odd[x] = a - b;
    }
    out[0] = dc_term<P>(sum);
    folded_outputs<N, P, 2>(even, out, std::make_index_sequence<(Count - 1) / 2>{});
    folded_outputs<N, P, 1>(odd, out, std::make_index_sequence<Count / 2>{});
}

template <int N, int Count, Pass P, class T>
ZENDRA_FDCT_INLINE void transform_even(Strided<const T> s, std::int32_t dc_offset,
                                       Strided<std::int32_t> out) {
    constexpr int half = N / 2;
    std::int32_t even[half], odd[half];
    for (int x = 0; x < half; ++x) {
        const std::int32_t a = s[x], b = s[N - 1 - x];
        even[x] = a + b;
        odd[x] = a - b;
    }
    transform<half, (Count + 1) / 2, P>(Strided<const std::int32_t>{even, 1}, dc_offset,
                                        Strided<std::int32_t>{out.p, 2 * out.stride});
    folded_outputs<N, P, 1>(odd, out, std::make_index_sequence<Count / 2>{});
}

// The first Count outputs of the N-point pass over s; dc_offset is taken off
// the sum (the level shift, in the row pass).
template <int N, int Count, Pass P, class T>
ZENDRA_FDCT_INLINE void transform(Strided<const T> s, std::int32_t dc_offset,
                                  Strided<std::int32_t> out) {
    static_assert(Count >= 1 && Count <= N && Count <= 8);
    static_assert((N != 4 && N != 8) || P.num == P.den, "the 4- and 8-point passes have no factor");
    if constexpr (N == 2)
        transform2<Count, P>(s, dc_offset, out);
    else if constexpr (N == 4)
        transform4<Count, P>(s, dc_offset, out);
    else if constexpr (N == 8)
        transform8<Count, P>(s, dc_offset, out);
    else if constexpr (N % 2 == 1)
        transform_odd<N, Count, P>(s, dc_offset, out);
    else
        transform_even<N, Count, P>(s, dc_offset, out);
}

#undef ZENDRA_FDCT_INLINE

// Scaling of a two-pass kernel: the row pass keeps p1 fraction bits, the
// column pass drops s2 bits and scales its multipliers by num/den.
struct Scale {
    int p1;
    int s2;
    int num = 1;
    int den = 1;
};

// A W x H kernel: rows first, then columns, keeping min(W, 8) x min(H, 8)
// coefficients; every other workspace entry is cleared.
template <int W, int H, Scale S>
void two_pass(std::int32_t* workspace, std::uint8_t* const* sample_rows, std::uint32_t start_col) {
    static_assert((std::int64_t{S.num} * W * H << (13 + S.p1)) ==
                      (std::int64_t{64} * S.den << S.s2),
                  "the two passes must scale by 64 / (W * H)");
    constexpr int cols = W < 8 ? W : 8;
    constexpr int rows = H < 8 ? H : 8;
    constexpr Pass row_pass{13 - S.p1};
    constexpr Pass column_pass{S.s2, S.num, S.den};

    // Up to 8 rows, pass 1 works in the workspace; taller blocks keep all
    // their pass-1 rows in a local buffer of the same layout.
    std::int32_t tall[H > 8 ? 8 * H : 1];
    std::int32_t* const pass1 = H > 8 ? tall : workspace;

    for (int y = 0; y < H; ++y)
        transform<W, cols, row_pass>(Strided<const std::uint8_t>{sample_rows[y] + start_col, 1},
                                     128 * W, Strided<std::int32_t>{pass1 + 8 * y, 1});
    for (int u = 0; u < cols; ++u)
        transform<H, rows, column_pass>(Strided<const std::int32_t>{pass1 + u, 8}, 0,
                                        Strided<std::int32_t>{workspace + u, 8});
    for (int v = 0; v < 8; ++v)
        for (int u = v < rows ? cols : 0; u < 8; ++u)
            workspace[8 * v + u] = 0;
}

} // namespace zendra::jpeg::fdct
