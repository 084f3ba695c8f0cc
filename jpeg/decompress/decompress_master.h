// The decompression master: output size and scaled block sizes, module
// selection, and the set-up and completion of every output pass.
#pragma once

#include "jpeg/common/decompress_record.h"
#include "jpeg/jpeg.h"

namespace zendra::jpeg {

// Whether the merged upsample-and-convert module applies.
bool can_use_merged_upsampling(const DecompressRecord* record);

// Creates the master in the image pool, selects and creates every other
// module and starts the input side of the first scan.
void init_decompress_master(DecompressRecord* record);

} // namespace zendra::jpeg
