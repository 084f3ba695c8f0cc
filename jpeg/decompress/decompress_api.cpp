// The decompression calls of the input side: creation, header reading and
// input consumption, and the queries.
#include "jpeg/decompress/decompress_api.h"

#include "jpeg/common/codec_common.h"
#include "jpeg/common/error_manager.h"
#include "jpeg/decompress/input_controller.h"
#include "jpeg/decompress/marker_reader.h"

namespace zendra::jpeg {

// Drives the input side through the record's `state`. Creation leaves it idle, the first
// consume_stream_input opens the source and parses up to the first scan, and later calls hand over
// to the input controller. read_stream_header makes one such consume call and translates its
// result. The reading and query calls check the state first.
void create_decompressor(DecompressRecord* record, int api_version, size_t record_size) {
    create_decompress_record(record, api_version, record_size);
    init_marker_reader(record);
    init_input_controller(record);
    record->state = state_decompress_idle;
}

void destroy_decompressor(DecompressRecord* record) {
    destroy_codec(record);
}

void abort_decompressor(DecompressRecord* record) {
    abort_codec(record);
}

int consume_stream_input(DecompressRecord* record) {
    check_decompress_call(record, DecompressCall::consume_stream_input);
    switch (record->state) {
    case state_decompress_idle:
        // Nothing to open before a source has been attached.
        require_module(record, record->source);
        record->input_controller->reset(record);
        record->source->open_source(record);
        // Advanced only once the source is open, so a call repeated after a suspension resumes
        // header parsing without a second reset or open.
        record->state = state_reading_header;
        [[fallthrough]];
    case state_reading_header: {
        const int result = record->input_controller->consume(record);
        // Other results leave the state alone: a suspended header is continued by the next call,
        // and defaults are set just once.
        if (result == consume_reached_scan) {
            set_decompression_defaults(record);
            record->state = state_header_read;
        }
        return result;
    }
    // Repeated calls read nothing here and report the same scan, which leaves the caller room to
    // adjust the output parameters.
    case state_header_read:
        return consume_reached_scan;
    default:
        return record->input_controller->consume(record);
    }
}

int read_stream_header(DecompressRecord* record, bool image_required) {
    check_decompress_call(record, DecompressCall::read_stream_header);
    switch (consume_stream_input(record)) {
    case consume_reached_scan:
        return header_image;
    case consume_reached_end:
        if (image_required)
            raise_error(record, message_no_image);
        abort_codec(record); // the tables read stay for the next stream
        return header_tables_only;
    default:
        return header_suspended;
    }
}

bool is_input_complete(DecompressRecord* record) {
    check_decompress_call(record, DecompressCall::is_input_complete);
    return record->input_controller->end_of_image_reached;
}

bool stream_has_multiple_scans(DecompressRecord* record) {
    check_decompress_call(record, DecompressCall::stream_has_multiple_scans);
    return record->input_controller->multiple_scans;
}

} // namespace zendra::jpeg
