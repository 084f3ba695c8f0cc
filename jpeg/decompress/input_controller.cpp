// The input controller. Outside scans its consume operation reads markers;
// inside a scan it is the coefficient controller's scan reader.
#include "jpeg/decompress/input_controller.h"

#include "jpeg/common/codec_common.h"
#include "jpeg/common/error_manager.h"
#include "jpeg/common/memory_manager.h"

namespace zendra::jpeg {

namespace {

// Drives the reading of a compressed image as a small state machine held in the `consume` pointer.
// Marker reading runs until a scan header: the first one sets up the image geometry and returns to
// the caller, who starts that scan through `begin_scan`, while later ones start their scan at
// once. Starting a scan derives the MCU layout, latches quantisation tables, readies the entropy
// decoder and coefficient controller, then points `consume` at scan data. `end_scan` points it
// back at the markers. `reset` must run before another image, since it restores `in_headers` and
// the end flag.
struct InputControllerState {
    InputController pub; // first, so `input_controller` points at it
    bool in_headers;     // no scan header has been read yet
};

InputControllerState* input_state(DecompressRecord* record) {
    return reinterpret_cast<InputControllerState*>(record->input_controller);
}

// Rounds up by adding b - 1 before dividing, so 100 over 16 gives 115 / 16 = 7; b must not be 0.
// The 64-bit operands keep the sum from wrapping.
uint32_t ceil_divide_u(uint64_t a, uint64_t b) {
    return static_cast<uint32_t>((a + b - 1) / b);
}

// Runs once per image, at the first scan header, when the component list and the first scan's
// component count are both known.
void setup_image_geometry(DecompressRecord* record) {
    if (record->height > max_image_dimension || record->width > max_image_dimension)
        raise_error(record, message_image_too_big, {static_cast<int>(max_image_dimension)});
    if (record->sample_bits != 8)
        raise_error(record, message_bad_precision, {record->sample_bits});
    if (record->component_count > max_components)
        raise_error(record, message_too_many_components, {record->component_count, max_components});

    // The maxima must be complete before the second loop, which divides by them. Starting at 1
    // keeps those divisors above zero.
    record->max_h_sampling = 1;
    record->max_v_sampling = 1;
    for (int i = 0; i < record->component_count; ++i) {
        const ComponentInfo* c = &record->components[i];
        if (c->h_sampling < 1 || c->h_sampling > 4 || c->v_sampling < 1 || c->v_sampling > 4)
            raise_error(record, message_bad_sampling);
        if (c->h_sampling > record->max_h_sampling)
            record->max_h_sampling = c->h_sampling;
        if (c->v_sampling > record->max_v_sampling)
            record->max_v_sampling = c->v_sampling;
    }

    // Sizes are at most 65500 x 4: no product below can wrap.
    const uint64_t width = record->width;
    const uint64_t height = record->height;
    const uint64_t max_h = static_cast<uint64_t>(record->max_h_sampling);
    const uint64_t max_v = static_cast<uint64_t>(record->max_v_sampling);
    record->min_dct_h_size = 8;
    record->min_dct_v_size = 8;
    for (int i = 0; i < record->component_count; ++i) {
        ComponentInfo* c = &record->components[i];
        const uint64_t h = static_cast<uint64_t>(c->h_sampling);
        const uint64_t v = static_cast<uint64_t>(c->v_sampling);
        c->dct_h_size = 8;
        c->dct_v_size = 8;
        // With width 100, h_sampling 1 and a maximum of 2, this gives 100 / 16 rounded up, 7
        // blocks, and a sample_width of 50. The last block is then partly padding.
        c->block_columns = ceil_divide_u(width * h, max_h * 8);
        c->block_rows = ceil_divide_u(height * v, max_v * 8);
        c->sample_width = ceil_divide_u(width * h, max_h);
        c->sample_height = ceil_divide_u(height * v, max_v);
        c->needed = true;
        // Cleared so that the component's first scan in this image takes a fresh copy of its
        // table.
        c->latched_quant_table = nullptr;
    }
    record->total_mcu_rows = ceil_divide_u(height, max_v * 8);

    // A first scan that lacks some components, or a progressive frame, means more scans must
    // follow; otherwise process_markers rejects a second scan header.
    record->input_controller->multiple_scans =
        record->scan_component_count < record->component_count || record->progressive;
}

// How many of the last group's `factor` places are filled: 7 blocks in groups of 2 leave 1, while
// 8 leave a full 2. A size of 0 also yields `factor`.
int remainder_or_whole(uint32_t size, int factor) {
    const int rest = static_cast<int>(size % static_cast<uint32_t>(factor));
    return rest == 0 ? factor : rest;
}

void setup_scan_geometry(DecompressRecord* record) {
    const int count = record->scan_component_count;
    // A scan of one component is not interleaved: its MCU is a single block whatever the sampling
    // factors, and the MCU counts are the component's own block counts, without padding to a full
    // sampling group.
    if (count == 1) {
        ComponentInfo* c = record->scan_components[0];
        record->mcu_columns = c->block_columns;
        record->scan_mcu_rows = c->block_rows;
        c->mcu_block_columns = 1;
        c->mcu_block_rows = 1;
        c->mcu_block_total = 1;
        c->mcu_sample_columns = c->dct_h_size;
        c->last_column_width = 1;
        // Still grouped by v_sampling although the MCU is one block high: 7 block rows with
        // v_sampling 2 leave 1 in the last group.
        c->last_row_blocks = remainder_or_whole(c->block_rows, c->v_sampling);
        record->mcu_block_count = 1;
        record->mcu_block_component[0] = 0;
        return;
    }
    if (count < 1 || count > max_scan_components)
        raise_error(record, message_too_many_components, {count, max_scan_components});
    record->mcu_columns =
        ceil_divide_u(record->width, static_cast<uint64_t>(record->max_h_sampling) * 8);
    record->scan_mcu_rows =
        ceil_divide_u(record->height, static_cast<uint64_t>(record->max_v_sampling) * 8);
    record->mcu_block_count = 0;
    for (int i = 0; i < count; ++i) {
        ComponentInfo* c = record->scan_components[i];
        c->mcu_block_columns = c->h_sampling;
        c->mcu_block_rows = c->v_sampling;
        c->mcu_block_total = c->h_sampling * c->v_sampling;
        c->mcu_sample_columns = c->h_sampling * c->dct_h_size;
        c->last_column_width = remainder_or_whole(c->block_columns, c->h_sampling);
        c->last_row_blocks = remainder_or_whole(c->block_rows, c->v_sampling);
        // Checked before the loop below writes, as mcu_block_component has room for
        // max_blocks_in_mcu entries.
        if (record->mcu_block_count + c->mcu_block_total > max_blocks_in_mcu)
            raise_error(record, message_sampling_too_large);
        // Stores the index within the scan, not within the frame. Components sampled 2x2, 1x1 and
        // 1x1 give 0, 0, 0, 0, 1, 2.
        for (int b = 0; b < c->mcu_block_total; ++b)
            record->mcu_block_component[record->mcu_block_count++] = i;
    }
}

// Each component keeps the table it began with; a later DQT for the same
// slot does not reach it.
void snapshot_quant_tables(DecompressRecord* record) {
    for (int i = 0; i < record->scan_component_count; ++i) {
        ComponentInfo* c = record->scan_components[i];
        // Already latched by an earlier scan of this image, as happens when a component's data is
        // spread over several scans.
        if (c->latched_quant_table != nullptr)
            continue;
        const int slot = c->quant_table_index;
        if (slot < 0 || slot >= table_slot_count || record->quant_tables[slot] == nullptr)
            raise_error(record, message_no_quant_table, {slot});
        auto* copy = static_cast<QuantTable*>(
            record->memory_manager->allocate_small(record, image_pool, sizeof(QuantTable)));
        *copy = *record->quant_tables[slot];
        c->latched_quant_table = copy;
    }
}

// The geometry comes first because the entropy decoder's begin_scan walks mcu_block_count and
// mcu_block_component. `consume` is switched last, once everything the scan reader depends on is
// ready.
void begin_input_scan(DecompressRecord* record) {
    setup_scan_geometry(record);
    snapshot_quant_tables(record);
    record->entropy_decoder->begin_scan(record);
    record->coef_controller->begin_input_pass(record);
    record->input_controller->consume = record->coef_controller->buffer_scan_row;
}

// Declared ahead because end_input_scan installs it as the consume operation.
int process_markers(DecompressRecord* record);

void end_input_scan(DecompressRecord* record) {
    record->input_controller->consume = process_markers;
}

int process_markers(DecompressRecord* record) {
    InputControllerState* state = input_state(record);
    // Once the end has been seen, further calls report it again without touching the marker
    // reader.
    if (state->pub.end_of_image_reached)
        return consume_reached_end;
    const int result = record->marker_reader->read_to_next_scan(record);
    if (result == consume_reached_scan) {
        // The first scan is not begun here, so the caller can act on the image geometry before
        // calling `begin_scan`.
        if (state->in_headers) {
            setup_image_geometry(record);
            state->in_headers = false;
        } else {
            if (!state->pub.multiple_scans)
                raise_error(record, message_more_than_one_scan);
            begin_input_scan(record);
        }
    } else if (result == consume_reached_end) {
        state->pub.end_of_image_reached = true;
        if (state->in_headers) {
            // A frame header with no scan after it is an error; an end with no frame header is
            // simply reported to the caller.
            if (record->marker_reader->frame_header_seen)
                raise_error(record, message_missing_sos);
        } else if (record->output_scan_index > record->input_scan_index) {
            // No further scan will arrive, so an output scan number beyond the last one read is
            // lowered to it.
            record->output_scan_index = record->input_scan_index;
        }
    }
    // Any other result passes through with the state unchanged, so the next call carries on
    // reading markers.
    return result;
}

// Also restores `consume`, which still points at the scan reader if the previous image was dropped
// in the middle of a scan.
void reset_input_state(DecompressRecord* record) {
    InputControllerState* state = input_state(record);
    state->pub.consume = process_markers;
    state->pub.multiple_scans = false;
    state->pub.end_of_image_reached = false;
    state->in_headers = true;
    record->error_manager->reset(record);
    record->marker_reader->reset(record);
    // Only the pointer is dropped; nothing is freed here.
    record->coefficient_progress = nullptr;
}

} // namespace

// Lives in the permanent pool because the controller is reused from image to image through
// `reset`. Only the memory manager is used here, so the marker reader and error state are left to
// reset_input_state.
void init_input_controller(DecompressRecord* record) {
    auto* state = static_cast<InputControllerState*>(record->memory_manager->allocate_small(
        record, permanent_pool, sizeof(InputControllerState)));
    zero_memory(state, sizeof(InputControllerState));
    record->input_controller = &state->pub;
    state->pub.consume = process_markers;
    state->pub.reset = reset_input_state;
    state->pub.begin_scan = begin_input_scan;
    state->pub.end_scan = end_input_scan;
    state->pub.multiple_scans = false;
    state->pub.end_of_image_reached = false;
    state->in_headers = true;
}

} // namespace zendra::jpeg
