// The accurate inverse DCT kernels of the scaled sizes built from the shared
// column-and-row template: squares 3x3 to 16x16 (but 8x8), the 2:1 shapes
// from 6x3 up and the 1:2 shapes from 3x6 up. The smallest sizes are in
// inverse_dct_tiny.cpp, the 8x8 kernels in inverse_dct_8x8.cpp.
#include "jpeg/dct/inverse_dct_kernels.h"
#include "jpeg/dct/inverse_dct_passes.h"
#include "jpeg/dct/inverse_dct_simd.h"

namespace zendra::jpeg {

#define ZENDRA_ACCURATE_IDCT(W, H)                                                                 \
    void inverse_dct_##W##x##H(const DecompressRecord* record, const ComponentInfo* component,     \
                               const Coefficient* coefficients, SampleArray output_rows,           \
                               uint32_t output_col) {                                              \
        idct_accurate_kernel<W, H>(record, component, coefficients, output_rows, output_col);      \
    }

ZENDRA_ACCURATE_IDCT(3, 3)
ZENDRA_ACCURATE_IDCT(4, 4)
ZENDRA_ACCURATE_IDCT(5, 5)
ZENDRA_ACCURATE_IDCT(6, 6)
ZENDRA_ACCURATE_IDCT(7, 7)
ZENDRA_ACCURATE_IDCT(9, 9)
ZENDRA_ACCURATE_IDCT(10, 10)
ZENDRA_ACCURATE_IDCT(11, 11)
ZENDRA_ACCURATE_IDCT(12, 12)
ZENDRA_ACCURATE_IDCT(13, 13)
ZENDRA_ACCURATE_IDCT(14, 14)
ZENDRA_ACCURATE_IDCT(15, 15)

ZENDRA_ACCURATE_IDCT(16, 8)
ZENDRA_ACCURATE_IDCT(14, 7)
ZENDRA_ACCURATE_IDCT(12, 6)
ZENDRA_ACCURATE_IDCT(10, 5)
ZENDRA_ACCURATE_IDCT(8, 4)
ZENDRA_ACCURATE_IDCT(6, 3)

ZENDRA_ACCURATE_IDCT(8, 16)
ZENDRA_ACCURATE_IDCT(7, 14)
ZENDRA_ACCURATE_IDCT(6, 12)
ZENDRA_ACCURATE_IDCT(5, 10)
ZENDRA_ACCURATE_IDCT(4, 8)
ZENDRA_ACCURATE_IDCT(3, 6)

#undef ZENDRA_ACCURATE_IDCT

void inverse_dct_16x16(const DecompressRecord* record, const ComponentInfo* component,
                       const Coefficient* coefficients, SampleArray output_rows,
                       uint32_t output_col) {
#if ZENDRA_IDCT_SIMD
    if (inverse_dct_16x16_simd(component, coefficients, output_rows, output_col))
        return;
#endif
    idct_accurate_kernel<16, 16>(record, component, coefficients, output_rows, output_col);
}

} // namespace zendra::jpeg
