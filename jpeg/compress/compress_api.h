// The public calls of one compression on a CompressRecord:
//
//   create_compressor(record, engine_api_version, sizeof(CompressRecord))
//   input_colour_space, set_compression_defaults and the other parameters
//   width, height, input_component_count; a destination
//   begin_compression(record, true)
//   write_special_marker(...)            optional, before the first row
//   compress_rows(...) until rows_accepted == height
//   finish_compression(record)           then another image, or
//   destroy_compressor(record)
//
// Every byte of the stream leaves through the record's DestinationManager.
// A destination may refuse a flush (suspension) only while entropy-coded
// data of a sequential scan is written; compress_rows then takes fewer rows
// and the caller calls again. The refused MCU is coded again from its start,
// so such a destination's buffer must hold a whole MCU.
// A call in a state it does not accept raises message_bad_state.
#pragma once

#include <cstdint>

#include "../common/compress_record.h"

namespace zendra::jpeg {

void create_compressor(CompressRecord* record, int api_version, int record_size);
void destroy_compressor(CompressRecord* record);
void abort_compressor(CompressRecord* record);

// Sets the `written` flag of every existing quantisation and Huffman table.
void mark_tables_written(CompressRecord* record, bool written);
// A stream of SOI, the tables not yet written, and EOI.
void write_table_only_stream(CompressRecord* record);

// Starts a compression; with write_all_tables false, tables already written
// (by a table-only stream) are left out.
void begin_compression(CompressRecord* record, bool write_all_tables);

// A caller's marker segment (data_length at most 65533) right after the
// stream start; only before any row or header has been written.
void write_special_marker(CompressRecord* record, int marker_code, const uint8_t* data,
                          uint32_t data_length);
// The same in two steps: the marker and length, then the bytes one by one.
void begin_special_marker(CompressRecord* record, int marker_code, uint32_t data_length);
void write_special_marker_byte(CompressRecord* record, int value);

// Takes up to row_count interleaved rows; returns the rows taken (fewer only
// at the end of the image or when the destination suspends).
uint32_t compress_rows(CompressRecord* record, SampleArray rows, uint32_t row_count);
// Raw input: one MCU row of downsampled rows per component per call
// (max_v_sampling x min_dct_v_size image rows); returns the image rows taken.
uint32_t compress_raw_rows(CompressRecord* record, SampleImage data, uint32_t row_count);

// Runs the remaining passes, writes EOI, closes the destination and releases
// the image pool.
void finish_compression(CompressRecord* record);

} // namespace zendra::jpeg
