// The optional per-pixel colour enhancement of both directions, driven by
// the record's ExtensionBlock. The colour converter calls it before
// converting a pixel when `enhance_mode` is 1 or 3, the colour deconverter
// after converting one when it is 2 or 3.
#pragma once

#include <cstdint>

#include "jpeg/common/engine_types.h"

namespace zendra::jpeg {

// Runs the enabled stages on one red, green, blue triple. Returns 1 when the
// stages ran, 0 when the pixel (two or three zero channels) was passed
// through unchanged. `in` and `out` may be the same triple.
int enhance_pixel(const CodecCommon* record, const uint8_t in[3], uint8_t out[3]);

} // namespace zendra::jpeg
