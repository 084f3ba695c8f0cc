// The input controller: alternates between marker reading and scan data,
// sets up the image geometry at the first scan header and the MCU geometry
// of every scan, and latches each component's quantisation table at its
// first scan.
#pragma once

#include "jpeg/common/decompress_record.h"

namespace zendra::jpeg {

inline constexpr uint32_t max_image_dimension = 65500;

// Creates the input controller in the permanent pool (record creation).
void init_input_controller(DecompressRecord* record);

} // namespace zendra::jpeg
