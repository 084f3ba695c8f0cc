// The decompression master: creates every module of a decompression in a
// fixed order, and sets up and completes each output pass (including the
// statistics pass of two-pass colour quantising).
#include "jpeg/decompress/decompress_master.h"

#include "jpeg/common/codec_common.h"
#include "jpeg/common/error_manager.h"
#include "jpeg/common/memory_manager.h"
#include "jpeg/decompress/arithmetic_decoder.h"
#include "jpeg/decompress/coefficient_controller.h"
#include "jpeg/decompress/colour_deconverter.h"
#include "jpeg/decompress/colour_quantizers.h"
#include "jpeg/decompress/huffman_decoder.h"
#include "jpeg/decompress/inverse_dct_manager.h"
#include "jpeg/decompress/main_controller.h"
#include "jpeg/decompress/merged_upsampler.h"
#include "jpeg/decompress/post_controller.h"
#include "jpeg/decompress/upsampler.h"

namespace zendra::jpeg {

namespace {

// Builds the decompression pipeline once, then sets up each output pass over it.
// init_decompress_master attaches the master and has select_decompress_modules create the modules,
// in an order that matters because later steps read flags settled by earlier ones.
// prepare_output_pass and complete_output_pass are reached through the master's function pointers
// and share `passes_done`. Two-pass quantising takes two rounds of them, told apart by
// `dummy_pass`: one gathers statistics, the next quantises the kept image.
void build_range_limit_table(DecompressRecord* record) {
    auto* storage = static_cast<Sample*>(
        record->memory_manager->allocate_small(record, image_pool, clamp_table_size));
    // Keep the returned pointer, not `storage`: colour conversion indexes the table with unclamped
    // sums, so y = 10 with an offset of -30 reads entry -20.
    record->clamp_table = fill_clamp_table(storage);
}

void create_quantizers(DecompressRecord* record, DecompressMaster* master) {
    if (record->raw_output)
        raise_error(record, message_not_implemented);
    // The two-pass quantiser handles three components only, so other counts fall back to one-pass
    // and drop a map supplied by the caller.
    if (record->colour_component_count != 3) {
        record->allow_one_pass_quantizer = true;
        record->allow_external_colour_map = false;
        record->allow_two_pass_quantizer = false;
        record->colour_map = nullptr;
    } else if (record->colour_map != nullptr) {
        record->allow_external_colour_map = true;
    } else if (record->two_pass_quantizing) {
        record->allow_two_pass_quantizer = true;
    } else {
        record->allow_one_pass_quantizer = true;
    }
    if (record->allow_one_pass_quantizer) {
        init_one_pass_quantizer(record);
        // Both init calls write `colour_quantizer`, so each result is saved at once; in buffered
        // mode both quantisers may exist and a later pass picks between them.
        master->one_pass_quantizer = record->colour_quantizer;
    }
    if (record->allow_two_pass_quantizer || record->allow_external_colour_map) {
        init_two_pass_quantizer(record);
        master->two_pass_quantizer = record->colour_quantizer;
    }
}

void select_decompress_modules(DecompressRecord* record, DecompressMaster* master) {
    compute_output_dimensions(record);
    build_range_limit_table(record);
    master->passes_done = 0;
    master->merged_upsampling = can_use_merged_upsampling(record);
    master->one_pass_quantizer = nullptr;
    master->two_pass_quantizer = nullptr;

    // Flags set by the caller count only in buffered mode, where passes may switch quantiser.
    // Otherwise they are cleared and create_quantizers turns on just the one it needs.
    if (!record->reduce_colours || !record->buffered_mode) {
        record->allow_one_pass_quantizer = false;
        record->allow_external_colour_map = false;
        record->allow_two_pass_quantizer = false;
    }
    if (record->reduce_colours)
        create_quantizers(record, master);

    if (!record->raw_output) {
        if (master->merged_upsampling) {
            init_merged_upsampler(record);
        } else {
            init_colour_deconverter(record);
            init_upsampler(record);
        }
        // Must follow create_quantizers, which may still change the flag passed here.
        init_post_controller(record, record->allow_two_pass_quantizer);
    }
    init_inverse_dct(record);
    if (record->arithmetic_coding)
        init_arithmetic_decoder(record);
    else if (record->progressive)
        init_progressive_huffman_decoder(record);
    else
        init_huffman_decoder(record);

    InputController* input = record->input_controller;
    // With several scans a block's coefficients may be spread over the stream, so the whole image
    // has to be held before final output.
    init_decompress_coefficient_controller(record, input->multiple_scans || record->buffered_mode);
    if (!record->raw_output)
        init_decompress_main_controller(record, false);

    // Comes after the modules have made their requests for virtual arrays and before the first
    // scan can touch them.
    record->memory_manager->realize_virtual_arrays(record);
    input->begin_scan(record);

    ProgressMonitor* monitor = record->progress_hook;
    if (monitor != nullptr && !record->buffered_mode && input->multiple_scans) {
        // Estimates the work per MCU row, as the number of scans is not known yet: three
        // progressive components give 2 + 3 * 3 = 11 units, so 100 rows make 1100.
        const int per_row =
            record->progressive ? 2 + 3 * record->component_count : record->component_count;
        monitor->units_done = 0;
        monitor->units_total = static_cast<int>(record->total_mcu_rows) * per_row;
        monitor->passes_done = 0;
        monitor->passes_total = record->allow_two_pass_quantizer ? 3 : 2;
        master->passes_done++; // absorbing the input counts as a pass
    }
}

void prepare_output_pass(DecompressRecord* record) {
    DecompressMaster* master = record->master_control;
    if (master->dummy_pass) {
        // The statistics pass is over: quantise from the kept image.
        master->dummy_pass = false;
        record->colour_quantizer->begin_pass(record, false);
        record->post_processor->begin_pass(record, BufferMode::crank_output);
        record->main_controller->begin_pass(record, BufferMode::crank_output);
    } else {
        // A map already present keeps the current quantiser. Without one, a two-pass choice turns
        // this round into the statistics pass.
        if (record->reduce_colours && record->colour_map == nullptr) {
            if (record->two_pass_quantizing && record->allow_two_pass_quantizer) {
                record->colour_quantizer = master->two_pass_quantizer;
                master->dummy_pass = true;
            } else if (record->allow_one_pass_quantizer) {
                record->colour_quantizer = master->one_pass_quantizer;
            } else {
                raise_error(record, message_bad_quantizer_change);
            }
        }
        record->inverse_dct->begin_pass(record);
        record->coef_controller->begin_output_pass(record);
        if (!record->raw_output) {
            // Merged upsampling converts colour itself, so no deconverter was created in that
            // case.
            if (!master->merged_upsampling)
                record->colour_deconverter->begin_pass(record);
            record->upsampler->begin_pass(record);
            if (record->reduce_colours)
                record->colour_quantizer->begin_pass(record, master->dummy_pass);
            // The statistics pass saves the rows it sees, which lets the following round skip the
            // inverse DCT and upsampling.
            record->post_processor->begin_pass(
                record, master->dummy_pass ? BufferMode::save_and_pass : BufferMode::pass_through);
            record->main_controller->begin_pass(record, BufferMode::pass_through);
        }
    }

    ProgressMonitor* monitor = record->progress_hook;
    if (monitor != nullptr) {
        monitor->passes_done = master->passes_done;
        // The total holds steady across both rounds: with one pass done, statistics gives 1 + 2 =
        // 3, and the quantising round then gives 2 + 1 = 3.
        monitor->passes_total = master->passes_done + (master->dummy_pass ? 2 : 1);
        // Input still arriving in buffered mode means at least one more output is expected,
        // costing two passes if two-pass quantising is allowed.
        if (record->buffered_mode && !record->input_controller->end_of_image_reached)
            monitor->passes_total += record->allow_two_pass_quantizer ? 2 : 1;
    }
}

void complete_output_pass(DecompressRecord* record) {
    DecompressMaster* master = record->master_control;
    if (record->reduce_colours)
        record->colour_quantizer->end_pass(record);
    master->passes_done++;
}

} // namespace

void init_decompress_master(DecompressRecord* record) {
    auto* master = static_cast<DecompressMaster*>(
        record->memory_manager->allocate_small(record, image_pool, sizeof(DecompressMaster)));
    zero_memory(master, sizeof(DecompressMaster));
    record->master_control = master;
    master->prepare_pass = prepare_output_pass;
    master->complete_pass = complete_output_pass;
    master->dummy_pass = false;
    select_decompress_modules(record, master);
}

void install_new_colourmap(DecompressRecord* record) {
    check_decompress_call(record, DecompressCall::install_new_colourmap);
    DecompressMaster* master = record->master_control;
    if (!record->reduce_colours || !record->allow_external_colour_map ||
        record->colour_map == nullptr)
        raise_error(record, message_bad_quantizer_change);
    // The external-map flag checked above is also what made create_quantizers build this
    // quantiser.
    record->colour_quantizer = master->two_pass_quantizer;
    record->colour_quantizer->adopt_colourmap(record);
    // A supplied map needs no statistics, so the next prepare_output_pass must start an ordinary
    // pass.
    master->dummy_pass = false;
}

} // namespace zendra::jpeg
