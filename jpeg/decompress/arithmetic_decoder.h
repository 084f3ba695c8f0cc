// The entropy decoder of arithmetic-coded scans.
#pragma once

#include "jpeg/common/decompress_record.h"

namespace zendra::jpeg {

// Creates the arithmetic decoder as `entropy_decoder`. Not in this build
// yet: message_feature_omitted.
void init_arithmetic_decoder(DecompressRecord* record);

} // namespace zendra::jpeg
