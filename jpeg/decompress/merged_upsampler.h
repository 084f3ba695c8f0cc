// The merged upsampler: for YCbCr streams whose chroma is at half the luma
// resolution across (and optionally down), replicates chroma and converts to
// RGB in one step. No colour deconverter is created with it.
#pragma once

#include "jpeg/common/decompress_record.h"

namespace zendra::jpeg {

// Hangs the merged upsampler on `upsampler`: two output rows per row group
// when `max_v_sampling` is 2 (with a spare row for an odd last row), else one.
void init_merged_upsampler(DecompressRecord* record);

} // namespace zendra::jpeg
