// The inverse DCT kernels: each turns one 8x8 block of quantised
// coefficients of one component into a W x H block of samples, dequantising,
// transforming, shifting by 128 and range-limiting on the way.
//
// A kernel reads only record->clamp_table, component->dct_multipliers (64
// entries in natural order: an AccurateMultipliers record for the accurate
// kernels, int32 steps times 4 a(v) a(u) for inverse_dct_8x8_fast, floats
// holding steps times a(v) a(u) for inverse_dct_8x8_float) and the
// min(W, 8) x min(H, 8) corner of the 64 coefficients in natural order. It
// writes samples output_col .. output_col + W - 1 of output_rows[0 .. H - 1]
// and nothing else. No state, no allocation, no failure.
#pragma once

#include <cstdint>

#include "jpeg/common/decompress_modules.h"

namespace zendra::jpeg {

// The accurate kernels' multiplier table: the int32 steps, then the same
// steps in 16 bits for the vector kernels, which use them only when all
// steps fit.
struct AccurateMultipliers {
    int32_t steps[64];
    int16_t steps_16[64];
    bool fit_16_bits;
};

// Fills steps_16 and fit_16_bits from steps; run whenever steps change.
inline void pack_accurate_multipliers(AccurateMultipliers* table) {
    table->fit_16_bits = true;
    for (int k = 0; k < 64; ++k) {
        const int32_t step = table->steps[k];
        const bool fits = step >= -32768 && step < 32768;
        table->steps_16[k] = static_cast<int16_t>(fits ? step : 0);
        table->fit_16_bits = table->fit_16_bits && fits;
    }
}

// The three 8x8 kernels, one per DCT method.
void inverse_dct_8x8_integer(const DecompressRecord* record, const ComponentInfo* component,
                             const Coefficient* coefficients, SampleArray output_rows,
                             uint32_t output_col);
void inverse_dct_8x8_fast(const DecompressRecord* record, const ComponentInfo* component,
                          const Coefficient* coefficients, SampleArray output_rows,
                          uint32_t output_col);
void inverse_dct_8x8_float(const DecompressRecord* record, const ComponentInfo* component,
                           const Coefficient* coefficients, SampleArray output_rows,
                           uint32_t output_col);

// Accurate integer kernels of the squares.
void inverse_dct_1x1(const DecompressRecord* record, const ComponentInfo* component,
                     const Coefficient* coefficients, SampleArray output_rows, uint32_t output_col);
void inverse_dct_2x2(const DecompressRecord* record, const ComponentInfo* component,
                     const Coefficient* coefficients, SampleArray output_rows, uint32_t output_col);
void inverse_dct_3x3(const DecompressRecord* record, const ComponentInfo* component,
                     const Coefficient* coefficients, SampleArray output_rows, uint32_t output_col);
void inverse_dct_4x4(const DecompressRecord* record, const ComponentInfo* component,
                     const Coefficient* coefficients, SampleArray output_rows, uint32_t output_col);
void inverse_dct_5x5(const DecompressRecord* record, const ComponentInfo* component,
                     const Coefficient* coefficients, SampleArray output_rows, uint32_t output_col);
void inverse_dct_6x6(const DecompressRecord* record, const ComponentInfo* component,
                     const Coefficient* coefficients, SampleArray output_rows, uint32_t output_col);
void inverse_dct_7x7(const DecompressRecord* record, const ComponentInfo* component,
                     const Coefficient* coefficients, SampleArray output_rows, uint32_t output_col);
void inverse_dct_9x9(const DecompressRecord* record, const ComponentInfo* component,
                     const Coefficient* coefficients, SampleArray output_rows, uint32_t output_col);
void inverse_dct_10x10(const DecompressRecord* record, const ComponentInfo* component,
                       const Coefficient* coefficients, SampleArray output_rows,
                       uint32_t output_col);
void inverse_dct_11x11(const DecompressRecord* record, const ComponentInfo* component,
                       const Coefficient* coefficients, SampleArray output_rows,
                       uint32_t output_col);
void inverse_dct_12x12(const DecompressRecord* record, const ComponentInfo* component,
                       const Coefficient* coefficients, SampleArray output_rows,
                       uint32_t output_col);
void inverse_dct_13x13(const DecompressRecord* record, const ComponentInfo* component,
                       const Coefficient* coefficients, SampleArray output_rows,
                       uint32_t output_col);
void inverse_dct_14x14(const DecompressRecord* record, const ComponentInfo* component,
                       const Coefficient* coefficients, SampleArray output_rows,
                       uint32_t output_col);
void inverse_dct_15x15(const DecompressRecord* record, const ComponentInfo* component,
                       const Coefficient* coefficients, SampleArray output_rows,
                       uint32_t output_col);
void inverse_dct_16x16(const DecompressRecord* record, const ComponentInfo* component,
                       const Coefficient* coefficients, SampleArray output_rows,
                       uint32_t output_col);

// Accurate integer kernels of the 2:1 shapes (twice as wide as high).
void inverse_dct_16x8(const DecompressRecord* record, const ComponentInfo* component,
                      const Coefficient* coefficients, SampleArray output_rows,
                      uint32_t output_col);
void inverse_dct_14x7(const DecompressRecord* record, const ComponentInfo* component,
                      const Coefficient* coefficients, SampleArray output_rows,
                      uint32_t output_col);
void inverse_dct_12x6(const DecompressRecord* record, const ComponentInfo* component,
                      const Coefficient* coefficients, SampleArray output_rows,
                      uint32_t output_col);
void inverse_dct_10x5(const DecompressRecord* record, const ComponentInfo* component,
                      const Coefficient* coefficients, SampleArray output_rows,
                      uint32_t output_col);
void inverse_dct_8x4(const DecompressRecord* record, const ComponentInfo* component,
                     const Coefficient* coefficients, SampleArray output_rows, uint32_t output_col);
void inverse_dct_6x3(const DecompressRecord* record, const ComponentInfo* component,
                     const Coefficient* coefficients, SampleArray output_rows, uint32_t output_col);
void inverse_dct_4x2(const DecompressRecord* record, const ComponentInfo* component,
                     const Coefficient* coefficients, SampleArray output_rows, uint32_t output_col);
void inverse_dct_2x1(const DecompressRecord* record, const ComponentInfo* component,
                     const Coefficient* coefficients, SampleArray output_rows, uint32_t output_col);

// Accurate integer kernels of the 1:2 shapes (twice as high as wide).
void inverse_dct_8x16(const DecompressRecord* record, const ComponentInfo* component,
                      const Coefficient* coefficients, SampleArray output_rows,
                      uint32_t output_col);
void inverse_dct_7x14(const DecompressRecord* record, const ComponentInfo* component,
                      const Coefficient* coefficients, SampleArray output_rows,
                      uint32_t output_col);
void inverse_dct_6x12(const DecompressRecord* record, const ComponentInfo* component,
                      const Coefficient* coefficients, SampleArray output_rows,
                      uint32_t output_col);
void inverse_dct_5x10(const DecompressRecord* record, const ComponentInfo* component,
                      const Coefficient* coefficients, SampleArray output_rows,
                      uint32_t output_col);
void inverse_dct_4x8(const DecompressRecord* record, const ComponentInfo* component,
                     const Coefficient* coefficients, SampleArray output_rows, uint32_t output_col);
void inverse_dct_3x6(const DecompressRecord* record, const ComponentInfo* component,
                     const Coefficient* coefficients, SampleArray output_rows, uint32_t output_col);
void inverse_dct_2x4(const DecompressRecord* record, const ComponentInfo* component,
                     const Coefficient* coefficients, SampleArray output_rows, uint32_t output_col);
void inverse_dct_1x2(const DecompressRecord* record, const ComponentInfo* component,
                     const Coefficient* coefficients, SampleArray output_rows, uint32_t output_col);

// The accurate integer kernel of a width x height block (inverse_dct_8x8_integer
// for 8x8), or null when the size is none of the 32 supported: the squares
// 1x1..16x16, 2Nx N and N x 2N for N = 1..8.
InverseDctKernel find_inverse_dct_kernel(int width, int height);

} // namespace zendra::jpeg
