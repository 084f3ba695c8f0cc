// The entropy decoder of arithmetic-coded scans, sequential and progressive.
#pragma once

#include "jpeg/common/decompress_record.h"

namespace zendra::jpeg {

// Creates the arithmetic decoder in the image pool as `entropy_decoder`;
// for a progressive frame also `coefficient_progress`, all -1.
void init_arithmetic_decoder(DecompressRecord* record);

} // namespace zendra::jpeg
