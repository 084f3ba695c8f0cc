// Compression main controller: holds one MCU row of downsampled samples per
// component, has the preprocessing step fill it row group by row group from
// the caller's rows, and hands every full MCU row to the coefficient
// controller.
#include <cstdint>

#include "jpeg/common/error_manager.h"
#include "jpeg/compress/compress_init.h"

namespace zendra::jpeg {
namespace {

struct MainControllerState {
    CompressMainController pub;
    uint32_t current_mcu_row;   // MCU rows compressed in this pass
    uint32_t row_group_counter; // row groups in the buffer (0 .. min_dct_v_size)
    bool suspended;             // the last MCU row could not be handed on
    BufferMode pass_mode;
    SampleArray sample_buffers[max_components];
};

MainControllerState* state_of(CompressRecord* record) {
    return reinterpret_cast<MainControllerState*>(record->main_controller);
}

void feed_rows_simple(CompressRecord* record, SampleArray rows, uint32_t* rows_taken,
                      uint32_t rows_available) {
    MainControllerState* state = state_of(record);
    const uint32_t groups_per_mcu_row = static_cast<uint32_t>(record->min_dct_v_size);
    while (state->current_mcu_row < record->total_mcu_rows) {
        if (state->row_group_counter < groups_per_mcu_row)
            record->prep_controller->prepare_rows(record, rows, rows_taken, rows_available,
                                                  state->sample_buffers, &state->row_group_counter,
                                                  groups_per_mcu_row);
        if (state->row_group_counter < groups_per_mcu_row)
            return; // needs more rows
        if (!record->coef_controller->compress_mcu_row(record, state->sample_buffers)) {
            // Keep one row back, so that a caller who gave its last row calls again.
            if (!state->suspended) {
                --*rows_taken;
                state->suspended = true;
            }
            return;
        }
        if (state->suspended) {
            ++*rows_taken;
            state->suspended = false;
        }
        state->row_group_counter = 0;
        ++state->current_mcu_row;
    }
}

void begin_main_pass(CompressRecord* record, BufferMode mode) {
    if (record->raw_input)
        return;
    MainControllerState* state = state_of(record);
    state->current_mcu_row = 0;
    state->row_group_counter = 0;
    state->suspended = false;
    state->pass_mode = mode;
    if (mode != BufferMode::pass_through)
        raise_error(record, message_bad_buffer_mode);
}

} // namespace

void init_compress_main_controller(CompressRecord* record, bool whole_image_buffer) {
    auto* state = allocate_module<MainControllerState>(record);
    record->main_controller = &state->pub;
    state->pub.begin_pass = begin_main_pass;
    state->pub.process_rows = feed_rows_simple;
    if (record->raw_input)
        return; // raw rows go straight to the coefficient controller
    if (whole_image_buffer)
        raise_error(record, message_bad_buffer_mode);
    for (int c = 0; c < record->component_count; ++c) {
        const ComponentInfo& component = record->components[c];
        state->sample_buffers[c] = record->memory_manager->allocate_sample_rows(
            record, image_pool,
            component.block_columns * static_cast<uint32_t>(component.dct_h_size),
            static_cast<uint32_t>(component.v_sampling * component.dct_v_size));
    }
}

} // namespace zendra::jpeg
