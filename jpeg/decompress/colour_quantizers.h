// The colour quantisers of colour-mapped output.
#pragma once

#include "jpeg/common/decompress_record.h"

namespace zendra::jpeg {

// Each creates its quantiser as `colour_quantizer`: the one-pass one with a
// fixed product colour map (up to four components), the two-pass one with
// a map fitted to the image or given by the caller (three components).
void init_one_pass_quantizer(DecompressRecord* record);
void init_two_pass_quantizer(DecompressRecord* record);

} // namespace zendra::jpeg
