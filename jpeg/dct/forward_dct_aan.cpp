// The fast-integer and floating-point 8x8 forward DCT kernels: the
// Arai-Agui-Nakajima 8-point flow, on the rows and then on the columns, in
// place in the workspace. Their outputs are the accurate kernel's times
// s(u) * s(v); the divisor tables of these methods remove that factor.
#include "jpeg/dct/forward_dct_kernels.h"

#include "jpeg/common/cpu_dispatch.h"
#include "jpeg/dct/forward_dct_transform.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

namespace zendra::jpeg {

namespace {

// Products with 8 fraction bits, shifted with no rounding (toward minus
// infinity).
struct FastArithmetic {
    using Value = std::int32_t;
    static constexpr Value c0707 = 181; // 0.707106781
    static constexpr Value c0382 = 98;  // 0.382683433
    static constexpr Value c0541 = 139; // 0.541196100
    static constexpr Value c1306 = 334; // 1.306562965
    static Value multiply(Value x, Value c) { return (x * c) >> 8; }
};

// Single-precision products; every sum and product rounds to float.
struct FloatArithmetic {
    using Value = float;
    static constexpr Value c0707 = 0.707106781f;
    static constexpr Value c0382 = 0.382683433f;
    static constexpr Value c0541 = 0.541196100f;
    static constexpr Value c1306 = 1.306562965f;
    static Value multiply(Value x, Value c) { return x * c; }
};

#if defined(__SSE2__)
// Four rows or columns at once, each lane through the float operations of
// the scalar kernel in the same order.
struct FloatVectorArithmetic {
    using Value = __m128;
    static constexpr float c0707 = FloatArithmetic::c0707;
    static constexpr float c0382 = FloatArithmetic::c0382;
    static constexpr float c0541 = FloatArithmetic::c0541;
    static constexpr float c1306 = FloatArithmetic::c1306;
    static Value multiply(Value x, float c) { return _mm_mul_ps(x, _mm_set1_ps(c)); }
};
#endif

// One 8-point transform of s into v (which may be s itself); dc_offset is
// the level shift taken off output 0 (row pass only).
template <class A, class In>
[[gnu::always_inline]] inline void forward_dct_aan_pass(fdct::Strided<const In> s,
                                                        typename A::Value dc_offset,
                                                        fdct::Strided<typename A::Value> v) {
    using T = typename A::Value;
    const T s0 = static_cast<T>(s[0]), s1 = static_cast<T>(s[1]), s2 = static_cast<T>(s[2]),
            s3 = static_cast<T>(s[3]), s4 = static_cast<T>(s[4]), s5 = static_cast<T>(s[5]),
            s6 = static_cast<T>(s[6]), s7 = static_cast<T>(s[7]);
    const T e0 = s0 + s7, e1 = s1 + s6, e2 = s2 + s5, e3 = s3 + s4;
    const T d0 = s0 - s7, d1 = s1 - s6, d2 = s2 - s5, d3 = s3 - s4;

    const T t10 = e0 + e3, t13 = e0 - e3, t11 = e1 + e2, t12 = e1 - e2;
    v[0] = t10 + t11 - dc_offset;
    v[4] = t10 - t11;
    const T z1 = A::multiply(t12 + t13, A::c0707);
    v[2] = t13 + z1;
    v[6] = t13 - z1;

    const T a = d3 + d2, b = d2 + d1, c = d1 + d0;
    const T z5 = A::multiply(a - c, A::c0382);
    const T z2 = A::multiply(a, A::c0541) + z5;
    const T z4 = A::multiply(c, A::c1306) + z5;
    const T z3 = A::multiply(b, A::c0707);
    const T z11 = d0 + z3, z13 = d0 - z3;
    v[5] = z13 + z2;
    v[3] = z13 - z2;
    v[1] = z11 + z4;
    v[7] = z11 - z4;
}

template <class A>
void forward_dct_aan(typename A::Value* workspace, std::uint8_t* const* sample_rows,
                     std::uint32_t start_col) {
    using T = typename A::Value;
    for (int y = 0; y < 8; ++y)
        forward_dct_aan_pass<A>(fdct::Strided<const std::uint8_t>{sample_rows[y] + start_col, 1},
                                static_cast<T>(1024), fdct::Strided<T>{workspace + 8 * y, 1});
    for (int u = 0; u < 8; ++u)
        forward_dct_aan_pass<A>(fdct::Strided<const T>{workspace + u, 8}, static_cast<T>(0),
                                fdct::Strided<T>{workspace + u, 8});
}

} // namespace

void forward_dct_8x8_fast(std::int32_t* workspace, std::uint8_t* const* sample_rows,
                          std::uint32_t start_col) {
    forward_dct_aan<FastArithmetic>(workspace, sample_rows, start_col);
}

#if defined(__SSE2__)
// The vector type's alignment attribute plays no part in the strided views.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-attributes"
// The row pass on four rows at a time with the rows in the lanes, then the
// column pass on four columns at a time with the columns in the lanes.
ZENDRA_AVX2_CLONES void forward_dct_8x8_float(float* workspace, std::uint8_t* const* sample_rows,
                                              std::uint32_t start_col) {
    using A = FloatVectorArithmetic;
    const __m128i zero = _mm_setzero_si128();
    __m128 columns[2][8]; // [column half][row], after the row pass
    for (int group = 0; group < 2; ++group) {
        __m128 in[8], out[8];
        for (int i = 0; i < 4; ++i) {
            const __m128i bytes = _mm_loadl_epi64(
                reinterpret_cast<const __m128i*>(sample_rows[4 * group + i] + start_col));
            const __m128i words = _mm_unpacklo_epi8(bytes, zero);
            in[i] = _mm_cvtepi32_ps(_mm_unpacklo_epi16(words, zero));
            in[4 + i] = _mm_cvtepi32_ps(_mm_unpackhi_epi16(words, zero));
        }
        _MM_TRANSPOSE4_PS(in[0], in[1], in[2], in[3]);
        _MM_TRANSPOSE4_PS(in[4], in[5], in[6], in[7]);
        forward_dct_aan_pass<A>(fdct::Strided<const __m128>{in, 1}, _mm_set1_ps(1024.0f),
                                fdct::Strided<__m128>{out, 1});
        _MM_TRANSPOSE4_PS(out[0], out[1], out[2], out[3]);
        _MM_TRANSPOSE4_PS(out[4], out[5], out[6], out[7]);
        for (int i = 0; i < 4; ++i) {
            columns[0][4 * group + i] = out[i];
            columns[1][4 * group + i] = out[4 + i];
        }
    }
    for (int half = 0; half < 2; ++half) {
        __m128 out[8];
        forward_dct_aan_pass<A>(fdct::Strided<const __m128>{columns[half], 1}, _mm_setzero_ps(),
                                fdct::Strided<__m128>{out, 1});
        for (int v = 0; v < 8; ++v)
            _mm_storeu_ps(workspace + 8 * v + 4 * half, out[v]);
    }
}
#pragma GCC diagnostic pop
#else
void forward_dct_8x8_float(float* workspace, std::uint8_t* const* sample_rows,
                           std::uint32_t start_col) {
    forward_dct_aan<FloatArithmetic>(workspace, sample_rows, start_col);
}
#endif

} // namespace zendra::jpeg
