// Forward DCT kernels: one block of a component's 8-bit samples in, 64
// coefficients out, in natural order (entry 8*v + u for vertical frequency v
// and horizontal frequency u).
//
// Every kernel subtracts the centre value 128 itself, reads exactly rows
// 0..H-1 of sample_rows and in each of them the W samples from start_col,
// keeps no state, allocates nothing and writes all 64 workspace entries:
// positions beyond the block's produced frequencies are 0.
//
// The accurate-integer kernels (method 0) exist for the 32 block sizes W x H
// (width first): the squares 1x1 to 16x16, the 2:1 shapes 16x8 to 2x1 and the
// 1:2 shapes 8x16 to 1x2. Each gives the coefficients on the scale of the 8x8
// kernel (8 times the textbook 8x8 DCT), keeping at most the lowest 8
// frequencies each way, so one quantiser serves every size. The fast-integer
// (method 1) and floating-point (method 2) kernels exist for 8x8 only; their
// outputs carry the extra factor s(u)*s(v), s(0) = 1, s(k) = sqrt2*cos(k*pi/16),
// which their divisor tables remove.
#pragma once

#include <cstdint>

namespace zendra::jpeg {

// Routine types: (workspace of 64 entries, row pointers of the block's first
// row, column of the block's first sample).
using ForwardDctRoutine = void(std::int32_t* workspace, std::uint8_t* const* sample_rows,
                               std::uint32_t start_col);
using ForwardDctFloatRoutine = void(float* workspace, std::uint8_t* const* sample_rows,
                                    std::uint32_t start_col);
using ForwardDctKernel = ForwardDctRoutine*;
using ForwardDctFloatKernel = ForwardDctFloatRoutine*;

// Accurate integer (method 0), squares.
ForwardDctRoutine forward_dct_1x1, forward_dct_2x2, forward_dct_3x3, forward_dct_4x4,
    forward_dct_5x5, forward_dct_6x6, forward_dct_7x7, forward_dct_8x8_integer, forward_dct_9x9,
    forward_dct_10x10, forward_dct_11x11, forward_dct_12x12, forward_dct_13x13, forward_dct_14x14,
    forward_dct_15x15, forward_dct_16x16;

// Accurate integer, 2:1 shapes (twice as wide as high).
ForwardDctRoutine forward_dct_16x8, forward_dct_14x7, forward_dct_12x6, forward_dct_10x5,
    forward_dct_8x4, forward_dct_6x3, forward_dct_4x2, forward_dct_2x1;

// Accurate integer, 1:2 shapes (twice as high as wide).
ForwardDctRoutine forward_dct_8x16, forward_dct_7x14, forward_dct_6x12, forward_dct_5x10,
    forward_dct_4x8, forward_dct_3x6, forward_dct_2x4, forward_dct_1x2;

// 8x8 only: fast integer (method 1) and floating point (method 2).
ForwardDctRoutine forward_dct_8x8_fast;
ForwardDctFloatRoutine forward_dct_8x8_float;

// The accurate-integer kernel for a block of width x height samples
// (forward_dct_8x8_integer for 8x8), or null when the size has none.
ForwardDctKernel find_forward_dct_kernel(int width, int height);

} // namespace zendra::jpeg
