// The decompression coefficient controller: between the entropy decoder and
// the inverse DCT. In single-pass mode it decodes and transforms one MCU row
// at a time; in whole-image mode scans fill per-component block arrays and
// output passes transform them, optionally with block smoothing.
#pragma once

#include "jpeg/common/decompress_record.h"

namespace zendra::jpeg {

// Hangs the controller on `coef_controller`; `whole_image` when the stream
// has several scans or buffered output is asked for.
void init_decompress_coefficient_controller(DecompressRecord* record, bool whole_image);

} // namespace zendra::jpeg
