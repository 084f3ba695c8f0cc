// The marker reader: parses the marker segments of a stream up to each scan
// header or the end-of-image marker, keeps or hands on application and
// comment markers, and finds the restart markers between the entropy-coded
// segments of a scan.
#pragma once

#include <cstdint>

#include "jpeg/common/decompress_record.h"
#include "jpeg/jpeg.h"

namespace zendra::jpeg {

// Creates the marker reader in the permanent pool (record creation).
void init_marker_reader(DecompressRecord* record);

} // namespace zendra::jpeg
