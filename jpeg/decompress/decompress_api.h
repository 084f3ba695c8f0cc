// The public decompression calls. A caller creates the record, attaches a
// source (use_file_source, file_source.h), reads the header, may adjust the
// output parameters, begins, takes the rows, finishes and destroys:
//
//     DecompressRecord record;
//     record.error_manager = init_error_manager(&errors);
//     create_decompressor(&record, engine_api_version, sizeof(record));
//     use_file_source(&record, file);
//     read_stream_header(&record, true);
//     begin_decompression(&record);
//     while (record.output_row < record.out_height)
//         decompress_rows(&record, rows, row_count);
//     finish_decompression(&record);
//     destroy_decompressor(&record);
//
// Every call checks the record's state and raises message_bad_state when called
// out of order. Calls that read input return a "suspended" result when the
// source has no data now; the same call can then be repeated.
#pragma once

#include <cstdint>

#include "../common/decompress_record.h"

namespace zendra::jpeg {

// Results of read_stream_header.
enum HeaderResult : int {
    header_suspended = 0,
    header_image = 1,       // the first scan header has been read
    header_tables_only = 2, // the stream held only tables
};

void create_decompressor(DecompressRecord* record, int api_version, size_t record_size);
void destroy_decompressor(DecompressRecord* record);
void abort_decompressor(DecompressRecord* record);

// A HeaderResult. A tables-only stream with `image_required` is message_no_image.
int read_stream_header(DecompressRecord* record, bool image_required);

// Absorbs input; a ConsumeResult.
int consume_stream_input(DecompressRecord* record);

// Sets the colour-space guess and every output default (state 202).
void set_decompression_defaults(DecompressRecord* record);

// False when suspended.
bool begin_decompression(DecompressRecord* record);

// Rows returned, at most `max_rows`.
uint32_t decompress_rows(DecompressRecord* record, SampleArray rows, uint32_t max_rows);

// One MCU row of downsampled rows per component; 0 when suspended.
uint32_t decompress_raw_rows(DecompressRecord* record, SampleImage rows, uint32_t max_rows);

// Reads to the end of the stream and releases the image; false when
// suspended.
bool finish_decompression(DecompressRecord* record);

bool is_input_complete(DecompressRecord* record);
bool stream_has_multiple_scans(DecompressRecord* record);

// Buffered-image mode.
bool begin_output_pass(DecompressRecord* record, int scan_number);
bool end_output_pass(DecompressRecord* record);

} // namespace zendra::jpeg
