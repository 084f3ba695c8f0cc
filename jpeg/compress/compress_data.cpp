// The compression calls that feed a stream: image rows, raw downsampled rows
// and the caller's own marker segments.
#include <algorithm>

#include "jpeg/common/codec_common.h"
#include "jpeg/common/error_manager.h"
#include "jpeg/common/progress_report.h"
#include "jpeg/compress/compress_api.h"

namespace zendra::jpeg {
namespace {

// Headers go out with the first rows unless the tables are optimised; a
// segment after them would land inside the scan.
bool headers_written(const CompressRecord* record) {
    const CompressMaster* master = record->master_control;
    return master != nullptr && !record->optimise_huffman && !master->headers_pending;
}

void check_special_marker_call(CompressRecord* record) {
    check_compress_call(record, CompressCall::write_special_marker);
    if (headers_written(record))
        raise_error(record, message_bad_state, {record->state});
}

// Common start of both row calls: warning 127 after the last row (the
// result is false then), the progress report and the pending headers.
bool begin_row_call(CompressRecord* record) {
    const bool rows_left = record->rows_accepted < record->height;
    if (!rows_left)
        report_warning(record, message_too_many_rows);
    report_progress(record, record->rows_accepted, record->height);
    if (record->master_control->headers_pending)
        record->master_control->emit_pass_headers(record);
    return rows_left;
}

} // namespace

uint32_t compress_rows(CompressRecord* record, SampleArray rows, uint32_t row_count) {
    check_compress_call(record, CompressCall::compress_rows);
    begin_row_call(record); // after the last row the call goes on with nothing to take
    row_count = record->rows_accepted < record->height
                    ? std::min(row_count, record->height - record->rows_accepted)
                    : 0;
    uint32_t taken = 0;
    record->main_controller->process_rows(record, rows, &taken, row_count);
    record->rows_accepted += taken;
    return taken;
}

uint32_t compress_raw_rows(CompressRecord* record, SampleImage data, uint32_t row_count) {
    check_compress_call(record, CompressCall::compress_raw_rows);
    if (!begin_row_call(record))
        return 0;
    // One MCU row covers max_v_sampling row groups of min_dct_v_size rows.
    const uint32_t mcu_row_lines =
        static_cast<uint32_t>(record->max_v_sampling * record->min_dct_v_size);
    if (row_count < mcu_row_lines)
        raise_error(record, message_buffer_too_small);
    if (!record->coef_controller->compress_mcu_row(record, data))
        return 0;
    record->rows_accepted += mcu_row_lines;
    return mcu_row_lines;
}

void write_special_marker(CompressRecord* record, int marker_code, const uint8_t* data,
                          uint32_t data_length) {
    check_special_marker_call(record);
    MarkerWriter* writer = record->marker_writer;
    writer->begin_marker(record, marker_code, data_length);
    for (uint32_t i = 0; i < data_length; ++i)
        writer->put_marker_byte(record, data[i]);
}

void begin_special_marker(CompressRecord* record, int marker_code, uint32_t data_length) {
    check_special_marker_call(record);
    record->marker_writer->begin_marker(record, marker_code, data_length);
}

void write_special_marker_byte(CompressRecord* record, int value) {
    require_module(record, record->marker_writer);
    record->marker_writer->put_marker_byte(record, value);
}

} // namespace zendra::jpeg
