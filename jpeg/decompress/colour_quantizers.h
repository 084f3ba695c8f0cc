// The colour quantisers of colour-mapped output.
#pragma once

#include "jpeg/common/decompress_record.h"

namespace zendra::jpeg {

// Each creates its quantiser as `colour_quantizer`. Not in this build yet:
// message_feature_omitted.
void init_one_pass_quantizer(DecompressRecord* record);
void init_two_pass_quantizer(DecompressRecord* record);

} // namespace zendra::jpeg
