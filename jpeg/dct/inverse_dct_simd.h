// SSE2 forms of the accurate 8x8 and 16x16 inverse DCT kernels, with results
// equal to the scalar kernels'.
//
// The accurate passes are sums of products modulo 2^32, so any grouping of
// the same integer weights gives the same sums; with 16-bit inputs the
// products come from 16-bit multiply-adds. The accurate forms return false,
// having written nothing, when a multiplier, a dequantised coefficient or a
// column-pass result does not fit in 16 bits; the caller then runs the
// scalar kernel. The range limit follows the clamp-table layout of
// engine_types.h: the low 10 bits of a result, sign-extended, plus 128,
// limited to 0..255.
#pragma once

#include <cstdint>

#include "jpeg/common/decompress_modules.h"

#if defined(__SSE2__)
#define ZENDRA_IDCT_SIMD 1

#include <emmintrin.h>

namespace zendra::jpeg {

// Stores the low eight bytes of x at `low` and the high eight at `high`,
// neither needing any alignment.
inline void store_row_pair(Sample* low, Sample* high, __m128i x) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(low), x);
    _mm_storeh_pi(reinterpret_cast<__m64*>(high), _mm_castsi128_ps(x));
}

[[nodiscard]] bool inverse_dct_8x8_integer_simd(const ComponentInfo* component,
                                                const Coefficient* coefficients,
                                                SampleArray output_rows, uint32_t output_col);
[[nodiscard]] bool inverse_dct_16x16_simd(const ComponentInfo* component,
                                          const Coefficient* coefficients, SampleArray output_rows,
                                          uint32_t output_col);

} // namespace zendra::jpeg

#endif
