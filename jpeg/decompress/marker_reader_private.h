// The marker reader's private record and the pieces its segment readers
// and its application-marker handlers share.
#pragma once

#include <cstdint>

#include "jpeg/common/decompress_record.h"

namespace zendra::jpeg {

inline constexpr int app_marker_count = 16;

struct MarkerReaderState {
    MarkerReader pub; // first, so `marker_reader` points at it
    MarkerHandler comment_handler;
    MarkerHandler app_handlers[app_marker_count];
    uint32_t comment_save_limit;
    uint32_t app_save_limits[app_marker_count];
    SavedMarker* saving_marker; // being saved, kept across a suspension
    uint32_t bytes_saved;
    SavedMarker* last_saved; // tail of `saved_markers`, so appending is O(1)
};

inline MarkerReaderState* marker_state(DecompressRecord* record) {
    return reinterpret_cast<MarkerReaderState*>(record->marker_reader);
}

// The default handlers of COM and APPn markers.
bool skip_marker(DecompressRecord* record);
bool read_known_app_marker(DecompressRecord* record);
bool save_marker_data(DecompressRecord* record);

} // namespace zendra::jpeg
