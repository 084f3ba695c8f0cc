// The fast-integer and floating-point 8x8 forward DCT kernels: the
// Arai-Agui-Nakajima 8-point flow, on the rows and then on the columns, in
// place in the workspace. Their outputs are the accurate kernel's times
// s(u) * s(v); the divisor tables of these methods remove that factor.
#include "jpeg/dct/forward_dct_kernels.h"

#include "jpeg/dct/forward_dct_transform.h"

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

void forward_dct_8x8_float(float* workspace, std::uint8_t* const* sample_rows,
                           std::uint32_t start_col) {
    forward_dct_aan<FloatArithmetic>(workspace, sample_rows, start_col);
}

} // namespace zendra::jpeg
