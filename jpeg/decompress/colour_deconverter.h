// The colour deconverter: turns full-size component rows into interleaved
// output pixels of the requested output colour space.
#pragma once

#include "jpeg/common/decompress_record.h"

namespace zendra::jpeg {

// Checks the component count against the coded colour space (message_bad_jpeg_colour_space),
// chooses the conversion for the output colour space (message_unsupported_conversion when there
// is none), hangs the deconverter on `colour_deconverter` and sets
// `colour_component_count` and `pixel_component_count`. A greyscale output of
// a YCbCr stream marks every component but the first as not needed.
void init_colour_deconverter(DecompressRecord* record);

} // namespace zendra::jpeg
