// The compression calls that start and end a stream: record creation and
// destruction, the table-only stream, begin_compression and
// finish_compression with its passes over the buffered coefficients.
#include "jpeg/common/codec_common.h"
#include "jpeg/common/error_manager.h"
#include "jpeg/common/progress_report.h"
#include "jpeg/compress/compress_api.h"
#include "jpeg/compress/compress_init.h"

namespace zendra::jpeg {
namespace {

// Without a destination there is nowhere to write: refused like a call out
// of order.
void require_destination(CompressRecord* record) {
    if (record->destination == nullptr)
        raise_error(record, message_bad_state, {record->state});
}

} // namespace

void create_compressor(CompressRecord* record, int api_version, int record_size) {
    create_compress_record(record, api_version, static_cast<size_t>(record_size));
}

void destroy_compressor(CompressRecord* record) {
    destroy_codec(record);
}

void abort_compressor(CompressRecord* record) {
    abort_codec(record);
}

// Sets the flag on the tables that exist and skips empty slots. begin_compression passes false
// before anything is written, so that the whole set counts as still to be written.
void mark_tables_written(CompressRecord* record, bool written) {
    for (int slot = 0; slot < table_slot_count; ++slot) {
        if (record->quant_tables[slot] != nullptr)
            record->quant_tables[slot]->written = written;
        if (record->dc_huffman_tables[slot] != nullptr)
            record->dc_huffman_tables[slot]->written = written;
        if (record->ac_huffman_tables[slot] != nullptr)
            record->ac_huffman_tables[slot]->written = written;
    }
}

// Needs no image: the marker writer is the only module created, no pass is prepared and
// record->state is not changed here.
void write_table_only_stream(CompressRecord* record) {
    check_compress_call(record, CompressCall::set_parameters);
    require_destination(record);
    record->error_manager->reset(record);
    record->destination->open_destination(record);
    init_marker_writer(record);
    record->marker_writer->write_table_stream(record);
    record->destination->close_destination(record);
}

void begin_compression(CompressRecord* record, bool write_all_tables) {
    check_compress_call(record, CompressCall::set_parameters);
    require_destination(record);
    if (write_all_tables)
        mark_tables_written(record, false);
    record->error_manager->reset(record);
    record->destination->open_destination(record);
    select_compress_modules(record);
    // Sets up the main pass. Without optimised tables the headers only become pending here and go
    // out with the first row call, which leaves the caller room for its own marker segments in
    // between.
    record->master_control->prepare_pass(record);
    record->rows_accepted = 0;
    record->state = record->raw_input ? state_compress_raw_rows : state_compress_rows;
}

void finish_compression(CompressRecord* record) {
    check_compress_call(record, CompressCall::finish_compression);
    CompressMaster* master = record->master_control;
    if (record->state == state_compress_rows || record->state == state_compress_raw_rows) {
        if (record->rows_accepted < record->height)
            raise_error(record, message_too_few_rows);
        // Advances the pass kind and the counters but leaves last_pass as prepare_pass set it, so
        // the loop below does not run when the main pass was the only one.
        master->complete_pass(record);
    }
    // The passes over the buffered coefficients.
    while (!master->last_pass) {
        master->prepare_pass(record);
        // Counts MCU rows of the frame, not of the scan, because one call codes up to v_sampling
        // block rows of a one-component scan: 5 block rows at v_sampling 2 take three calls, of 2,
        // 2 and 1.
        for (uint32_t row = 0; row < record->total_mcu_rows; ++row) {
            report_progress(record, row, record->total_mcu_rows);
            // The blocks come from the whole-image arrays, so no samples are passed. A refused MCU
            // is fatal, as this loop has no way to return and resume.
            if (!record->coef_controller->compress_mcu_row(record, nullptr))
                raise_error(record, message_suspension_not_allowed);
        }
        master->complete_pass(record);
    }
    record->marker_writer->write_stream_end(record);
    record->destination->close_destination(record);
    abort_codec(record);
}

} // namespace zendra::jpeg
