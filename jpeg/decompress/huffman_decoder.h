// The entropy decoders of Huffman-coded scans: sequential (baseline and
// extended) and progressive.
#pragma once

#include "jpeg/common/decompress_record.h"

namespace zendra::jpeg {

// Creates the sequential decoder in the image pool as `entropy_decoder`.
void init_huffman_decoder(DecompressRecord* record);

// Creates the progressive decoder in the image pool as `entropy_decoder`,
// with `coefficient_progress` all -1.
void init_progressive_huffman_decoder(DecompressRecord* record);

} // namespace zendra::jpeg
