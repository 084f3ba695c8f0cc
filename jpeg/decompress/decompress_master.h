// The decompression master: output size and scaled block sizes, module
// selection, and the set-up and completion of every output pass.
#pragma once

#include "jpeg/common/decompress_record.h"

namespace zendra::jpeg {

// Output size, scaled DCT block size and sample size of every component,
// output component counts (state 202, else message 22).
void compute_output_dimensions(DecompressRecord* record);

// Whether the merged upsample-and-convert module applies.
bool can_use_merged_upsampling(const DecompressRecord* record);

// Creates the master in the image pool, selects and creates every other
// module and starts the input side of the first scan.
void init_decompress_master(DecompressRecord* record);

// Adopts the caller's new colour map between buffered output passes
// (state 207).
void install_new_colourmap(DecompressRecord* record);

} // namespace zendra::jpeg
