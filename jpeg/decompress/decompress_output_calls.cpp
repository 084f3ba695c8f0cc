// The decompression calls of the output side: beginning, output passes,
// rows, raw rows, finishing, and the buffered-image calls.
#include "jpeg/common/codec_common.h"
#include "jpeg/common/error_manager.h"
#include "jpeg/common/progress_report.h"
#include "jpeg/decompress/decompress_api.h"
#include "jpeg/decompress/decompress_master.h"

namespace zendra::jpeg {

namespace {

// Prepares an output pass and runs the statistics passes of two-pass
// quantising; false when suspended (the state is then 204).
bool setup_output_pass(DecompressRecord* record) {
    DecompressMaster* master = record->master_control;
    // A call repeated after a suspension finds the state already set here, so the pass is not
    // prepared a second time and output_row keeps the row it had reached.
    if (record->state != state_preparing_output) {
        master->prepare_pass(record);
        record->output_row = 0;
        record->state = state_preparing_output;
    }
    // Each turn runs one whole pass with no output rows, completes it and prepares the next. The
    // loop ends when these two calls leave dummy_pass clear, and output_row is then 0 for the
    // first real row.
    while (master->dummy_pass) {
        while (record->output_row < record->out_height) {
            report_progress(record, record->output_row, record->out_height);
            const uint32_t last = record->output_row;
            record->main_controller->produce_rows(record, nullptr, &record->output_row, 0);
            // A call that adds no row means suspension. The count lives in the record, so the next
            // call goes on from this row.
            if (record->output_row == last)
                return false;
        }
        master->complete_pass(record);
        master->prepare_pass(record);
        record->output_row = 0;
    }
    record->state = record->raw_output ? state_returning_raw_rows : state_returning_rows;
    return true;
}

// Absorbs a multi-scan stream before the first output row; false when
// suspended.
bool absorb_all_scans(DecompressRecord* record) {
    ProgressMonitor* monitor = record->progress_hook;
    for (;;) {
        if (monitor != nullptr)
            monitor->report_progress(record);
        const int result = record->input_controller->consume(record);
        if (result == consume_suspended)
            return false;
        if (result == consume_reached_end)
            return true;
        if (monitor != nullptr &&
            (result == consume_reached_scan || result == consume_row_completed)) {
            // The total is only an estimate, since the number of scans is not known in advance.
            // When the count catches up, one more scan's worth of rows is added: with 10 MCU rows
            // and a total of 30, the 30th unit raises the total to 40.
            if (++monitor->units_done >= monitor->units_total)
                monitor->units_total += static_cast<int>(record->total_mcu_rows);
        }
    }
}

// The common start of the row calls: false (with warning 127) when every
// row has been returned already.
bool rows_remain(DecompressRecord* record) {
    if (record->output_row >= record->out_height) {
        report_warning(record, message_too_many_rows);
        return false;
    }
    report_progress(record, record->output_row, record->out_height);
    return true;
}

} // namespace

// May be called again after returning false, because the state records how far it got: the master
// is created only from state_header_read, state_absorbing_input goes on absorbing, and a state set
// by setup_output_pass leads straight back there.
bool begin_decompression(DecompressRecord* record) {
    check_decompress_call(record, DecompressCall::begin_decompression);
    if (record->state == state_header_read) {
        init_decompress_master(record);
        // In buffered-image mode no output pass is started here; begin_output_pass starts each
        // one.
        if (record->buffered_mode) {
            record->state = state_buffered_idle;
            return true;
        }
        record->state = state_absorbing_input;
    }
    if (record->state == state_absorbing_input) {
        if (record->input_controller->multiple_scans && !absorb_all_scans(record))
            return false;
        // A multi-scan stream has been read to its end by now, so the scan reported as output is
        // the last one that arrived.
        record->output_scan_index = record->input_scan_index;
    }
    return setup_output_pass(record);
}

uint32_t decompress_rows(DecompressRecord* record, SampleArray rows, uint32_t max_rows) {
    check_decompress_call(record, DecompressCall::decompress_rows);
    if (!rows_remain(record))
        return 0;
    // The main controller counts rows within the caller's array, so this count starts at 0 on each
    // call and is added to output_row afterwards. A result of 0 can mean suspension as well as no
    // rows left.
    uint32_t count = 0;
    record->main_controller->produce_rows(record, rows, &count, max_rows);
    record->output_row += count;
    return count;
}

uint32_t decompress_raw_rows(DecompressRecord* record, SampleImage rows, uint32_t max_rows) {
    check_decompress_call(record, DecompressCall::decompress_raw_rows);
    if (!rows_remain(record))
        return 0;
    // Raw rows come in one fixed group per call, so a smaller buffer is an error and not a partial
    // result. With max_v_sampling 2 and min_dct_v_size 8, the group is 16 rows.
    const uint32_t height = static_cast<uint32_t>(record->max_v_sampling) *
                            static_cast<uint32_t>(record->min_dct_v_size);
    if (max_rows < height)
        raise_error(record, message_buffer_too_small);
    if (record->coef_controller->output_row(record, rows) == consume_suspended)
        return 0;
    // The full group is added even at the bottom of the image, so output_row can pass out_height:
    // 100 rows in groups of 16 end at 112. This is why rows_remain tests with >= and not for
    // equality.
    record->output_row += height;
    return height;
}

bool finish_decompression(DecompressRecord* record) {
    check_decompress_call(record, DecompressCall::finish_decompression);
    // Changing the state once the pass is completed keeps complete_pass from running twice when
    // the call is repeated after a suspension; the repeat goes straight to the reading loop.
    if (record->state == state_returning_rows || record->state == state_returning_raw_rows) {
        if (record->output_row < record->out_height)
            raise_error(record, message_too_few_rows);
        record->master_control->complete_pass(record);
        record->state = state_reading_to_end;
    } else if (record->state == state_buffered_idle) {
        // Between buffered passes no output pass is open, so there is none to complete.
        record->state = state_reading_to_end;
    }
    // The remaining scans and markers are read and checked up to EOI.
    while (!record->input_controller->end_of_image_reached)
        if (record->input_controller->consume(record) == consume_suspended)
            return false;
    record->source->close_source(record);
    abort_codec(record);
    return true;
}

bool begin_output_pass(DecompressRecord* record, int scan_number) {
    check_decompress_call(record, DecompressCall::begin_output_pass);
    if (scan_number < 1)
        scan_number = 1;
    // A number past the last scan is lowered only once the end of the image is known; before that,
    // the scan may still arrive. After the end with three scans read, a request for scan 5 shows
    // scan 3.
    if (record->input_controller->end_of_image_reached && scan_number > record->input_scan_index)
        scan_number = record->input_scan_index;
    record->output_scan_index = scan_number;
    return setup_output_pass(record);
}

bool end_output_pass(DecompressRecord* record) {
    check_decompress_call(record, DecompressCall::end_output_pass);
    // The state marks the pass as completed, so a call repeated after a suspension only goes on
    // reading.
    if (record->state != state_buffered_ending) {
        record->master_control->complete_pass(record);
        record->state = state_buffered_ending;
    }
    InputController* input = record->input_controller;
    // Reads until the input has moved past the scan just shown. If scan 2 was shown while it was
    // still arriving, this stops at scan 3 or at the end of the image; if the input is already at
    // scan 4, nothing is read.
    while (record->input_scan_index <= record->output_scan_index && !input->end_of_image_reached)
        if (input->consume(record) == consume_suspended)
            return false;
    record->state = state_buffered_idle;
    return true;
}

} // namespace zendra::jpeg
