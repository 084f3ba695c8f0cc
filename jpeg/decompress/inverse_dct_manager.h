// The inverse DCT manager: picks each component's inverse kernel at the start
// of every output pass and builds its dequantisation multipliers from the
// component's latched quantisation table and the table slot's gain.
#pragma once

#include <cstdint>

#include "jpeg/common/decompress_record.h"

namespace zendra::jpeg {

// Hangs the manager on `inverse_dct` and gives every component a zeroed
// 64-entry multiplier table (image pool). Kernels are chosen by begin_pass.
void init_inverse_dct(DecompressRecord* record);

// a(r) a(c) in 14-bit fixed point, natural order: the scaling the fast 8x8
// kernel expects of its multipliers.
extern const int16_t fast_idct_scales[64];

// a(0) .. a(7) to nine decimals: the scaling of the floating-point kernel.
extern const double float_idct_scale_factors[8];

} // namespace zendra::jpeg
