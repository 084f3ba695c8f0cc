// Application and comment markers: skipping them, examining the JFIF APP0
// and Adobe APP14 headers, saving segments for the caller, and the calls
// that choose a handler per marker.
//
//   APP0  "JFIF\0" major minor units Xdensity2 Ydensity2 Xthumb Ythumb ...
//   APP0  "JFXX\0" extension-code ...
//   APP14 "Adobe" version2 flags0_2 flags1_2 transform
#include <cstring>

#include "jpeg/common/codec_common.h"
#include "jpeg/common/error_manager.h"
#include "jpeg/common/memory_manager.h"
#include "jpeg/decompress/marker_reader.h"
#include "jpeg/decompress/marker_reader_private.h"
#include "jpeg/decompress/source_reader.h"

namespace zendra::jpeg {

namespace {

// These count the payload bytes after the length field, up to the last field examined: 5 + 2 + 1 +
// 2 + 2 + 1 + 1 = 14 for JFIF and 5 + 2 + 2 + 2 + 1 = 12 for Adobe. read_known_app_marker sizes
// its buffer by the JFIF value for both markers, so that must stay the larger one.
constexpr int jfif_header_size = 14;
constexpr int adobe_header_size = 12;

// `data` holds only the first `kept` payload bytes and `remaining` counts those not read, so each
// branch tests `kept` before it touches `data`. A JFIF segment shorter than 14 bytes ends as an
// unknown APP0 and sets no field of the record.
void examine_jfif_marker(DecompressRecord* record, const uint8_t* data, uint32_t kept,
                         int remaining) {
    const int total = static_cast<int>(kept) + remaining;
    // Comparing five bytes includes the terminating zero of the identifier.
    if (kept >= jfif_header_size && std::memcmp(data, "JFIF", 5) == 0) {
        record->seen_jfif = true;
        record->jfif_major = data[5];
        record->jfif_minor = data[6];
        record->density_units = data[7];
        record->density_x = static_cast<uint16_t>((data[8] << 8) | data[9]);
        record->density_y = static_cast<uint16_t>((data[10] << 8) | data[11]);
        if (record->jfif_major != 1)
            report_warning(record, message_unknown_jfif_revision,
                           {record->jfif_major, record->jfif_minor});
        report_trace(record, 1, message_jfif_marker,
                     {record->jfif_major, record->jfif_minor, record->density_x, record->density_y,
                      record->density_units});
        if (data[12] != 0 || data[13] != 0)
            report_trace(record, 1, message_jfif_thumbnail, {data[12], data[13]});
        // An uncompressed thumbnail takes three bytes per pixel: 10 x 10 needs 300, so the payload
        // should total 314. A mismatch is only traced.
        if (total - jfif_header_size != data[12] * data[13] * 3)
            report_trace(record, 1, message_thumbnail_size_mismatch, {total - jfif_header_size});
    } else if (kept >= 6 && std::memcmp(data, "JFXX", 5) == 0) {
        switch (data[5]) {
        case 0x10:
            report_trace(record, 1, message_jpeg_thumbnail, {total});
            break;
        case 0x11:
            report_trace(record, 1, message_palette_thumbnail, {total});
            break;
        case 0x13:
            report_trace(record, 1, message_rgb_thumbnail, {total});
            break;
        default:
            report_trace(record, 1, message_jfif_extension, {data[5], total});
            break;
        }
    } else {
        report_trace(record, 1, message_unknown_app0, {total});
    }
}

void examine_adobe_marker(DecompressRecord* record, const uint8_t* data, uint32_t kept,
                          int remaining) {
    if (kept >= adobe_header_size && std::memcmp(data, "Adobe", 5) == 0) {
        const int version = (data[5] << 8) | data[6];
        const int flags0 = (data[7] << 8) | data[8];
        const int flags1 = (data[9] << 8) | data[10];
        const int transform = data[11];
        report_trace(record, 1, message_adobe_marker, {version, flags0, flags1, transform});
        record->seen_adobe = true;
        record->adobe_colour_transform = static_cast<uint8_t>(transform);
    } else {
        report_trace(record, 1, message_unknown_app14, {static_cast<int>(kept) + remaining});
    }
}

// Expects `pending_marker` to still name the segment being read; any code but APP0 and APP14 is an
// error.
void examine_app_marker(DecompressRecord* record, const uint8_t* data, uint32_t kept,
                        int remaining) {
    if (record->pending_marker == marker_app0)
        examine_jfif_marker(record, data, kept, remaining);
    else if (record->pending_marker == marker_app14)
        examine_adobe_marker(record, data, kept, remaining);
    else
        raise_error(record, message_unsupported_marker, {record->pending_marker});
}

// `last_saved` is read only when the list has a head, so emptying `saved_markers` is enough to
// restart the list. The marker must arrive with a null `next`, because it becomes the tail.
void append_saved_marker(DecompressRecord* record, SavedMarker* marker) {
    MarkerReaderState* state = marker_state(record);
    if (record->saved_markers == nullptr)
        record->saved_markers = marker;
    else
        state->last_saved->next = marker;
    state->last_saved = marker;
}

bool is_app_or_comment(int code) {
    return code == marker_com || (code >= marker_app0 && code < marker_app0 + app_marker_count);
}

} // namespace

// A false return comes before the commit, so a later call starts again at the length field.
bool skip_marker(DecompressRecord* record) {
    SourceReader in(record);
    int count;
    if (!in.data_length(&count))
        return false;
    report_trace(record, 1, message_misc_marker, {record->pending_marker, count});
    // The read position has to be handed back before skip_bytes, which works on the source itself
    // and not on `in`.
    in.commit();
    if (count > 0)
        record->source->skip_bytes(record, count);
    return true;
}

bool read_known_app_marker(DecompressRecord* record) {
    SourceReader in(record);
    int remaining;
    if (!in.data_length(&remaining))
        return false;
    // A length field below 2 gives a negative count, which keeps nothing and skips nothing. A
    // count of 98 keeps 14 bytes and leaves 84 to skip.
    const int kept = remaining >= jfif_header_size ? jfif_header_size
                     : remaining > 0               ? remaining
                                                   : 0;
    uint8_t data[jfif_header_size] = {};
    for (int i = 0; i < kept; ++i) {
        int value;
        // Nothing has been committed yet, so running out of input here means rereading the whole
        // header next time; no progress needs to be stored.
        if (!in.byte(&value))
            return false;
        data[i] = static_cast<uint8_t>(value);
    }
    remaining -= kept;
    in.commit();
    examine_app_marker(record, data, static_cast<uint32_t>(kept), remaining);
    if (remaining > 0)
        record->source->skip_bytes(record, remaining);
    return true;
}

// Works in resumable steps: the first call reads the length and allocates the marker, and later
// calls find it in `saving_marker` and go on copying at `bytes_saved`. The limit is consulted only
// in the first step.
bool save_marker_data(DecompressRecord* record) {
    MarkerReaderState* state = marker_state(record);
    const int code = record->pending_marker;
    SourceReader in(record);
    SavedMarker* marker = state->saving_marker;
    if (marker == nullptr) {
        int count;
        if (!in.data_length(&count))
            return false;
        // A count of exactly 0 passes on and yields a saved marker with an empty payload.
        if (count < 0) {
            // A length field below 2 holds no data: nothing to keep or skip.
            report_trace(record, 1, message_misc_marker, {code, count});
            in.commit();
            return true;
        }
        const uint32_t limit = code == marker_com ? state->comment_save_limit
                                                  : state->app_save_limits[code - marker_app0];
        // With a count of 1000 and a limit of 14, 14 bytes are saved, `full_length` stays 1000 and
        // 986 bytes are skipped at the end.
        const uint32_t kept =
            static_cast<uint32_t>(count) < limit ? static_cast<uint32_t>(count) : limit;
        // Header and payload share one block, the payload directly behind the header, and both
        // live as long as the image pool.
        marker = static_cast<SavedMarker*>(
            record->memory_manager->allocate_large(record, image_pool, sizeof(SavedMarker) + kept));
        marker->next = nullptr;
        marker->marker_code = static_cast<uint8_t>(code);
        marker->full_length = static_cast<uint32_t>(count);
        marker->saved_length = kept;
        marker->payload = reinterpret_cast<uint8_t*>(marker + 1);
        state->saving_marker = marker;
        state->bytes_saved = 0;
        // From here on the length field is consumed, so `saving_marker` must already be set or a
        // resumed call would read payload as a length.
        in.commit();
    }
    // Each chunk is committed together with its `bytes_saved` update, which keeps the source
    // position and the payload offset in step when input runs out.
    while (state->bytes_saved < marker->saved_length) {
        const uint32_t copied = in.copy_some(marker->payload + state->bytes_saved,
                                             marker->saved_length - state->bytes_saved);
        if (copied == 0)
            return false;
        state->bytes_saved += copied;
        in.commit();
    }
    // The marker joins the list only once its payload is complete, so callers find no half-filled
    // entry. Clearing `saving_marker` lets the next segment start afresh.
    append_saved_marker(record, marker);
    state->saving_marker = nullptr;
    // At most 65533 - saved_length: fits an int.
    const int remaining = static_cast<int>(marker->full_length - marker->saved_length);
    if (code == marker_app0 || code == marker_app14)
        examine_app_marker(record, marker->payload, marker->saved_length, remaining);
    else
        report_trace(record, 1, message_misc_marker,
                     {code, static_cast<int>(marker->saved_length) + remaining});
    if (remaining > 0)
        record->source->skip_bytes(record, remaining);
    return true;
}

// A limit of 0 turns saving off and restores the default handler; any other limit selects
// save_marker_data.
void set_marker_saving(DecompressRecord* record, int marker_code, uint32_t length_limit) {
    require_module(record, record->marker_reader);
    MarkerReaderState* state = marker_state(record);
    constexpr uint64_t largest = max_request_size - sizeof(SavedMarker);
    // Keeps header plus payload within one memory request. The cast loses nothing, since `largest`
    // is below a 32-bit value here.
    if (length_limit > largest)
        length_limit = static_cast<uint32_t>(largest);
    MarkerHandler handler;
    if (length_limit != 0) {
        handler = save_marker_data;
        // The header examination sees only saved bytes, so a smaller limit would make JFIF and
        // Adobe markers go unrecognised. A limit of 5 for APP0 becomes 14.
        if (marker_code == marker_app0 && length_limit < jfif_header_size)
            length_limit = jfif_header_size;
        else if (marker_code == marker_app14 && length_limit < adobe_header_size)
            length_limit = adobe_header_size;
    } else {
        handler = marker_code == marker_app0 || marker_code == marker_app14 ? read_known_app_marker
                                                                            : skip_marker;
    }
    // Must precede the stores below and relies on raise_error not returning: it keeps the array
    // index within 0 to 15.
    if (!is_app_or_comment(marker_code))
        raise_error(record, message_unsupported_marker, {marker_code});
    if (marker_code == marker_com) {
        state->comment_handler = handler;
        state->comment_save_limit = length_limit;
    } else {
        state->app_handlers[marker_code - marker_app0] = handler;
        state->app_save_limits[marker_code - marker_app0] = length_limit;
    }
}

// Leaves the save limit as it was, which matters only while save_marker_data is the handler. The
// latest call of this or set_marker_saving decides the handler.
void install_marker_handler(DecompressRecord* record, int marker_code, MarkerHandler handler) {
    require_module(record, record->marker_reader);
    MarkerReaderState* state = marker_state(record);
    if (!is_app_or_comment(marker_code))
        raise_error(record, message_unsupported_marker, {marker_code});
    if (marker_code == marker_com)
        state->comment_handler = handler;
    else
        state->app_handlers[marker_code - marker_app0] = handler;
}

} // namespace zendra::jpeg
