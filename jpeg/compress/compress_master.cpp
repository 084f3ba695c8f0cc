// Compression master: plans the passes of a compression and sets up each one.
//
// A compression is one pass over the input rows, followed, when the Huffman
// tables are optimised or the stream has several scans, by passes over the
// coefficients buffered for the whole image:
//   one scan                 main (writes everything)
//   one scan, optimised      main (statistics), output
//   n scans                  main (writes scan 0), output x (n - 1)
//   n scans, optimised       main (statistics of scan 0), output, then
//                            statistics + output per further scan; the
//                            statistics pass of a DC refinement is skipped
#include <cstdint>

#include "jpeg/common/error_manager.h"
#include "jpeg/compress/compress_init.h"

namespace zendra::jpeg {
namespace {

constexpr uint32_t max_restart_spacing = 65535;

// Scan `scans_done` of the script, or the one sequential scan of all
// components.
void load_scan_parameters(CompressRecord* record) {
    const CompressMaster* master = record->master_control;
    if (record->scan_script != nullptr) {
        // complete_pass moves scans_done on only once a scan has been written, so a statistics
        // pass and its output pass use the same entry.
        const ScanScriptEntry& entry = record->scan_script[master->scans_done];
        record->scan_component_count = entry.component_count;
        for (int i = 0; i < entry.component_count; ++i)
            record->scan_components[i] = &record->components[entry.component_indexes[i]];
        record->spectral_start = entry.spectral_start;
        record->spectral_end = entry.spectral_end;
        record->approx_high = entry.approx_high;
        record->approx_low = entry.approx_low;
    } else {
        // A frame may have more components than one scan can hold; such a frame needs a scan
        // script.
        if (record->component_count > max_scan_components)
            raise_error(record, message_too_many_components,
                        {record->component_count, max_scan_components});
        record->scan_component_count = record->component_count;
        for (int i = 0; i < record->component_count; ++i)
            record->scan_components[i] = &record->components[i];
        record->spectral_start = 0;
        record->spectral_end = 63;
        record->approx_high = 0;
        record->approx_low = 0;
    }
}

// Size of the last, perhaps partial, group: 13 blocks in groups of 2 leave 1, while 14 leave 0 and
// give the full 2. The divisor must be positive.
int remainder_or_full(uint32_t value, int divisor) {
    int rest = static_cast<int>(value % static_cast<uint32_t>(divisor));
    return rest == 0 ? divisor : rest;
}

// Derives the MCU layout of the loaded scan. The per-component results are stored in the shared
// ComponentInfo records, so each scan overwrites those of the one before and this must run again
// whenever the scan changes.
void setup_compress_scan_geometry(CompressRecord* record) {
    if (record->scan_component_count == 1) {
        ComponentInfo* component = record->scan_components[0];
        // With one component an MCU is a single block whatever the sampling, so the scan covers
        // just the component's real blocks and needs no dummies at the edges.
        record->mcu_columns = component->block_columns;
        record->scan_mcu_rows = component->block_rows;
        component->mcu_block_columns = 1;
        component->mcu_block_rows = 1;
        component->mcu_block_total = 1;
        component->mcu_sample_columns = component->dct_h_size;
        component->last_column_width = 1;
        // Still counted against v_sampling although the MCU is one block high: the coefficient
        // controller takes v_sampling block rows per call and uses this count for the last call.
        component->last_row_blocks =
            remainder_or_full(component->block_rows, component->v_sampling);
        record->mcu_block_count = 1;
        record->mcu_block_component[0] = 0;
    } else {
        if (record->scan_component_count < 1 || record->scan_component_count > max_scan_components)
            raise_error(record, message_too_many_components,
                        {record->scan_component_count, max_scan_components});
        const uint64_t mcu_width = 8 * static_cast<uint64_t>(record->max_h_sampling);
        const uint64_t mcu_height = 8 * static_cast<uint64_t>(record->max_v_sampling);
        // For a frame 100 wide and max_h_sampling 2, an MCU is 16 wide and (100 + 15) / 16 gives 7
        // columns. A component with h_sampling 2 has 13 block columns, so its last MCU holds 1
        // real block column and 1 dummy.
        record->mcu_columns =
            static_cast<uint32_t>((record->frame_width + mcu_width - 1) / mcu_width);
        record->scan_mcu_rows =
            static_cast<uint32_t>((record->frame_height + mcu_height - 1) / mcu_height);
        record->mcu_block_count = 0;
        for (int c = 0; c < record->scan_component_count; ++c) {
            ComponentInfo* component = record->scan_components[c];
            component->mcu_block_columns = component->h_sampling;
            component->mcu_block_rows = component->v_sampling;
            component->mcu_block_total = component->h_sampling * component->v_sampling;
            component->mcu_sample_columns = component->h_sampling * component->dct_h_size;
            component->last_column_width =
                remainder_or_full(component->block_columns, component->h_sampling);
            component->last_row_blocks =
                remainder_or_full(component->block_rows, component->v_sampling);
            // Tested before the entries are added, so that the list below never grows past the
            // limit.
            if (record->mcu_block_count + component->mcu_block_total > max_blocks_in_mcu)
                raise_error(record, message_sampling_too_large);
            // Entries hold the position in the scan, not the component's index in the frame:
            // samplings 2x2, 1x1 and 1x1 give 0 0 0 0 1 2.
            for (int b = 0; b < component->mcu_block_total; ++b)
                record->mcu_block_component[record->mcu_block_count++] = c;
        }
    }
    // An interval given in rows replaces restart_spacing and is worked out for each scan, since
    // mcu_columns differs between scans: 2 rows are 14 MCUs at 7 columns but 26 at 13. The product
    // is formed in 64 bits and capped at the largest interval.
    if (record->restart_rows > 0) {
        uint64_t spacing = static_cast<uint64_t>(record->restart_rows) * record->mcu_columns;
        record->restart_spacing =
            spacing >= max_restart_spacing ? max_restart_spacing : static_cast<uint32_t>(spacing);
    }
}

void load_scan(CompressRecord* record) {
    // Must come first: the geometry is computed from the scan_components set here.
    load_scan_parameters(record);
    setup_compress_scan_geometry(record);
}

void prepare_output_pass(CompressRecord* record) {
    CompressMaster* master = record->master_control;
    // With optimised tables the main or statistics pass just before has already loaded this scan.
    if (!record->optimise_huffman)
        load_scan(record);
    record->entropy_encoder->begin_pass(record, false);
    record->coef_controller->begin_pass(record, BufferMode::crank_output);
    // Holds only with optimised tables. Otherwise the main pass has written scan 0 along with the
    // frame markers, and scans_done is at least 1 here.
    if (master->scans_done == 0)
        record->marker_writer->write_frame_markers(record);
    record->marker_writer->write_scan_markers(record);
    master->headers_pending = false;
}

void prepare_pass(CompressRecord* record) {
    CompressMaster* master = record->master_control;
    switch (master->pass_kind) {
    case CompressPassKind::main:
        load_scan(record);
        if (!record->raw_input) {
            record->colour_converter->begin_pass(record);
            record->downsampler->begin_pass(record);
            record->prep_controller->begin_pass(record, BufferMode::pass_through);
        }
        record->forward_dct->begin_pass(record);
        record->entropy_encoder->begin_pass(record, record->optimise_huffman);
        // More passes to come means the blocks must be kept, so the controller fills its
        // whole-image arrays while it encodes scan 0.
        record->coef_controller->begin_pass(
            record, master->pass_total > 1 ? BufferMode::save_and_pass : BufferMode::pass_through);
        record->main_controller->begin_pass(record, BufferMode::pass_through);
        // Optimised tables are not known until this pass has gathered its statistics, so the
        // headers then wait for the output pass.
        master->headers_pending = !record->optimise_huffman;
        break;
    case CompressPassKind::huffman_statistics:
        load_scan(record);
        if (record->spectral_start != 0 || record->approx_high == 0) {
            record->entropy_encoder->begin_pass(record, true);
            record->coef_controller->begin_pass(record, BufferMode::crank_output);
            master->headers_pending = false;
            break;
        }
        // A DC refinement scan needs no Huffman table: no statistics pass.
        master->pass_kind = CompressPassKind::output;
        // The skipped pass still counts, because pass_total allows two passes for every scan.
        master->passes_done++;
        prepare_output_pass(record);
        break;
    case CompressPassKind::output:
        prepare_output_pass(record);
        break;
    }
    // Worked out after the switch, as a skipped statistics pass moves passes_done on. With 3
    // optimised scans pass_total is 6 and the pass that starts with passes_done at 5 is the last,
    // even if it was reached by a skip.
    master->last_pass = master->passes_done == master->pass_total - 1;
    if (record->progress_hook != nullptr) {
        record->progress_hook->passes_done = master->passes_done;
        record->progress_hook->passes_total = master->pass_total;
    }
}

// Called by the first row call while headers_pending is set; clearing the flag keeps later row
// calls from writing the headers again.
void emit_pass_headers(CompressRecord* record) {
    record->master_control->headers_pending = false;
    record->marker_writer->write_frame_markers(record);
    record->marker_writer->write_scan_markers(record);
}

// Closes the current pass and picks the kind of the next one. The next scan is selected only when
// the current one has been written: at once after a main pass without optimised tables, otherwise
// after its output pass.
void complete_pass(CompressRecord* record) {
    CompressMaster* master = record->master_control;
    record->entropy_encoder->complete_pass(record);
    switch (master->pass_kind) {
    case CompressPassKind::main:
        master->pass_kind = CompressPassKind::output;
        if (!record->optimise_huffman)
            master->scans_done++;
        break;
    case CompressPassKind::huffman_statistics:
        master->pass_kind = CompressPassKind::output;
        break;
    case CompressPassKind::output:
        // Without optimised tables the kind stays output, so the remaining scans follow one
        // another directly.
        if (record->optimise_huffman)
            master->pass_kind = CompressPassKind::huffman_statistics;
        master->scans_done++;
        break;
    }
    master->passes_done++;
}

} // namespace

void init_compress_master(CompressRecord* record) {
    auto* master = allocate_module<CompressMaster>(record);
    master->prepare_pass = prepare_pass;
    master->emit_pass_headers = emit_pass_headers;
    master->complete_pass = complete_pass;
    master->last_pass = false;
    record->master_control = master;

    setup_compress_geometry(record);
    if (record->scan_script != nullptr) {
        validate_scan_script(record);
    } else {
        record->scan_count = 1;
        record->progressive = false;
    }
    // Has to follow the script check, which sets progressive, and precede pass_total, which
    // depends on the result. Progressive Huffman streams thus get optimised tables even if the
    // caller did not ask for them.
    if (record->progressive && !record->arithmetic_coding)
        record->optimise_huffman = true;

    master->pass_kind = CompressPassKind::main;
    master->passes_done = 0;
    master->scans_done = 0;
    master->pass_total = record->optimise_huffman ? 2 * record->scan_count : record->scan_count;
}

} // namespace zendra::jpeg
