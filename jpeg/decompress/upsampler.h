// The separate upsampler: brings each component of a row group to full size
// (replication, integer expansion or a triangle filter) and has the colour
// deconverter turn the full-size rows into output pixels.
#pragma once

#include "jpeg/common/decompress_record.h"

namespace zendra::jpeg {

// Chooses each component's method and hangs the upsampler on `upsampler`.
// Message 27 when `ccir601_cosited` is set, 40 when a component's ratio to
// the largest sampling is not a whole number.
void init_upsampler(DecompressRecord* record);

} // namespace zendra::jpeg
