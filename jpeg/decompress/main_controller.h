// The decompression main controller: owns one MCU row of samples per
// component, has the coefficient controller fill it and hands it on row
// group by row group to the post-processing controller.
#pragma once

#include "jpeg/common/decompress_record.h"

namespace zendra::jpeg {

// Hangs the controller on `main_controller`; reads the upsampler's
// `needs_context_rows`, so the upsampler must exist. A full image buffer is
// not supported (message_bad_buffer_mode); context rows need `min_dct_v_size` of at least
// 2 (message_not_implemented).
void init_decompress_main_controller(DecompressRecord* record, bool full_buffer);

} // namespace zendra::jpeg
