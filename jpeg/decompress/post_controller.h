// The post-processing controller: connects the upsampler with the colour
// quantiser. Without quantising its row operation is the upsampler's own.
#pragma once

#include "jpeg/common/decompress_record.h"

namespace zendra::jpeg {

// Hangs the controller on `post_processor`. With `reduce_colours` it takes a
// strip buffer of `max_v_sampling` rows, or with `two_pass` a whole-image
// array for the prescan and the final pass of two-pass quantising.
void init_post_controller(DecompressRecord* record, bool two_pass);

} // namespace zendra::jpeg
