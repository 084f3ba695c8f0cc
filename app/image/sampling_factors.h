// The sampling-factor text of the VKM encoder: "HxV" entries separated by
// commas, one per component, e.g. "2x2,1x1,1x1".
#pragma once

#include "jpeg/jpeg.h"

namespace zendra {

// Sets h_sampling and v_sampling of all ten entries of the record's
// `components` array, in order, from the entries of `text`; components the
// text does not reach get 1x1 and entries beyond the tenth are ignored.
// False, with the components partly set, when an entry does not read as
// "<number>x<number>" (or 'X') followed by ',' or the end of the text, and
// when a factor lies outside 1..4, which also writes
// "JPEG sampling factors must be 1..4" to the standard error stream.
// The caller decides how to fail.
[[nodiscard]] bool ParseSamplingFactors(jpeg::CompressRecord* record, const char* text);

} // namespace zendra
