// What both progressive decoders (Huffman and arithmetic) keep of the
// progression: per component and zig-zag position the Al of the last scan
// that coded the coefficient, -1 before any scan did.
#pragma once

#include "jpeg/common/decompress_record.h"

namespace zendra::jpeg {

// `coefficient_progress` from the image pool, every entry -1.
void init_coefficient_progress(DecompressRecord* record);

// At the start of a progressive scan: parameters outside the rules are
// message_bad_progression with Ss, Se, Ah, Al; a scan out of order is warning 119 with
// the component and position. The scan is then recorded.
void check_progressive_scan(DecompressRecord* record);

} // namespace zendra::jpeg
