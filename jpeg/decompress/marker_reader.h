// The marker reader: parses the marker segments of a stream up to each scan
// header or the end-of-image marker, keeps or hands on application and
// comment markers, and finds the restart markers between the entropy-coded
// segments of a scan.
#pragma once

#include <cstdint>

#include "jpeg/common/decompress_record.h"

namespace zendra::jpeg {

inline constexpr int marker_soi = 0xD8;
inline constexpr int marker_eoi = 0xD9;
inline constexpr int marker_sos = 0xDA;
inline constexpr int marker_rst0 = 0xD0;
inline constexpr int marker_app0 = 0xE0;
inline constexpr int marker_app14 = 0xEE;
inline constexpr int marker_com = 0xFE;

// Creates the marker reader in the permanent pool (record creation).
void init_marker_reader(DecompressRecord* record);

// Keeps up to `length_limit` bytes of each COM (0xFE) or APPn (0xE0..0xEF)
// marker in `saved_markers`; a limit of 0 stops saving. Any other code:
// message 71.
void set_marker_saving(DecompressRecord* record, int marker_code, uint32_t length_limit);

// Installs the caller's handler for COM or an APPn marker; any other code:
// message 71.
void install_marker_handler(DecompressRecord* record, int marker_code, MarkerHandler handler);

// Recovery when the marker found at a restart point is not RST<expected>;
// the file source installs it as its resync_after_restart.
bool resynchronize_at_restart(DecompressRecord* record, int expected_restart);

} // namespace zendra::jpeg
