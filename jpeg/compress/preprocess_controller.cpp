// Preprocessing controller: collects colour-converted rows in a buffer of one
// row group (max_v_sampling rows), or, when smoothing needs the rows above
// and below, in a circular buffer of three row groups; pads the image at its
// bottom edge and has the downsampler turn each row group into the main
// controller's MCU-row buffer.
//
// Context buffer of one component (M = max_v_sampling): 3M real rows and a
// list of 5M row pointers, [last group | group 0 | group 1 | group 2 | group 0],
// so that rows -M..-1 and 3M..4M-1 reach the other end of the ring.
#include <algorithm>
#include <cstdint>

#include "jpeg/common/codec_common.h"
#include "jpeg/common/error_manager.h"
#include "jpeg/compress/compress_init.h"

namespace zendra::jpeg {
namespace {

// What the two row-preparing methods keep between calls, so that a row group can be filled over
// several calls. begin_preprocess_pass resets the counters, while the buffers are set up once by
// init_preprocess_controller. pub must stay first, because the record stores its address and
// state_of casts that back to the whole state.
struct PreprocessState {
    PreprocessController pub;
    SampleArray colour_buffers[max_components];
    uint32_t rows_to_go;  // image rows not yet received in this pass
    int next_buffer_row;  // buffer row that receives the next converted row
    int this_row_group;   // context mode: first row of the next group to downsample
    int next_buffer_stop; // context mode: downsample when next_buffer_row gets here
};

PreprocessState* state_of(CompressRecord* record) {
    return reinterpret_cast<PreprocessState*>(record->prep_controller);
}

// Rows that one row group yields for this component after downsampling: with v_sampling 2 and both
// DCT sizes 8 it is 2 * 8 / 8 = 2. Multiplying before dividing keeps the result exact where the
// DCT sizes differ.
uint32_t row_group_height(const CompressRecord* record, const ComponentInfo& component) {
    return static_cast<uint32_t>(component.v_sampling * component.dct_v_size /
                                 record->min_dct_v_size);
}

// Copies row `source` of every component into rows first..end-1.
void replicate_row(CompressRecord* record, PreprocessState* state, int source, int first, int end) {
    // In context mode, source and first may be negative, since the pointer list reaches above row
    // 0. Only the image width is copied, as the rows have not been padded to whole blocks here.
    for (int c = 0; c < record->component_count; ++c)
        for (int row = first; row < end; ++row)
            copy_pixel_rows(state->colour_buffers[c], source, state->colour_buffers[c], row, 1,
                            record->width);
}

void convert_input(CompressRecord* record, PreprocessState* state, SampleArray input_rows,
                   uint32_t* input_row_counter, uint32_t rows) {
    // The input counter is read but not advanced; the callers do that after the call, together
    // with next_buffer_row and rows_to_go.
    record->colour_converter->convert_rows(
        record, input_rows + *input_row_counter, state->colour_buffers,
        static_cast<uint32_t>(state->next_buffer_row), static_cast<int>(rows));
}

// Runs until input or output space is used up. A group that is only partly filled stays in the
// buffer, and next_buffer_row tells the next call where to go on.
void preprocess_rows(CompressRecord* record, SampleArray input_rows, uint32_t* input_row_counter,
                     uint32_t input_rows_available, SampleImage output,
                     uint32_t* output_group_counter, uint32_t output_groups_available) {
    PreprocessState* state = state_of(record);
    const int group_rows = record->max_v_sampling;
    while (*input_row_counter < input_rows_available &&
           *output_group_counter < output_groups_available) {
        // Never more than the group still lacks: with two-row groups, one row held and five
        // offered, one row is taken and the group is complete.
        const uint32_t rows = std::min(static_cast<uint32_t>(group_rows - state->next_buffer_row),
                                       input_rows_available - *input_row_counter);
        convert_input(record, state, input_rows, input_row_counter, rows);
        *input_row_counter += rows;
        state->next_buffer_row += static_cast<int>(rows);
        state->rows_to_go -= rows;
        // The image may end inside a group. With height 5 and two-row groups, the last group holds
        // only image row 4, in buffer row 0, which is copied to row 1 so that the downsampler gets
        // a full group.
        if (state->rows_to_go == 0 && state->next_buffer_row < group_rows) {
            replicate_row(record, state, state->next_buffer_row - 1, state->next_buffer_row,
                          group_rows);
            state->next_buffer_row = group_rows;
        }
        if (state->next_buffer_row == group_rows) {
            record->downsampler->downsample_rows(record, state->colour_buffers, 0, output,
                                                 *output_group_counter);
            state->next_buffer_row = 0;
            ++*output_group_counter;
        }
        // The bottom of the image completes its MCU row from the last row written.
        if (state->rows_to_go == 0 && *output_group_counter < output_groups_available) {
            for (int c = 0; c < record->component_count; ++c) {
                const ComponentInfo& component = record->components[c];
                const uint32_t height = row_group_height(record, component);
                // The counter already includes the group just downsampled, so row first - 1 holds
                // real output. With 3 of 8 groups done and 2 rows per group, rows 6 to 15 become
                // copies of row 5.
                const int first = static_cast<int>(*output_group_counter * height);
                const int end = static_cast<int>(output_groups_available * height);
                // These rows are already downsampled, so the width is the component's own whole
                // blocks, not the image width.
                const uint32_t width =
                    component.block_columns * static_cast<uint32_t>(component.dct_h_size);
                for (int row = first; row < end; ++row)
                    copy_pixel_rows(output[c], first - 1, output[c], row, 1, width);
            }
            *output_group_counter = output_groups_available;
            return;
        }
    }
}

// Each group is downsampled only once the group below it is in the ring. With M = 2, rows 0 to 3
// are read before group 0 is processed; after that, each further two rows release one group.
void preprocess_rows_with_context(CompressRecord* record, SampleArray input_rows,
                                  uint32_t* input_row_counter, uint32_t input_rows_available,
                                  SampleImage output, uint32_t* output_group_counter,
                                  uint32_t output_groups_available) {
    PreprocessState* state = state_of(record);
    const int group_rows = record->max_v_sampling;
    const int ring_rows = 3 * group_rows;
    // Only output space ends the loop, because the last groups must still come out after the input
    // has run dry.
    while (*output_group_counter < output_groups_available) {
        if (*input_row_counter < input_rows_available) {
            // Stopping at next_buffer_stop keeps new rows from overwriting ring rows that the
            // waiting group still needs as context. Stops are multiples of M up to 3M, so a
            // conversion does not run past the ring either.
            const uint32_t rows =
                std::min(static_cast<uint32_t>(state->next_buffer_stop - state->next_buffer_row),
                         input_rows_available - *input_row_counter);
            convert_input(record, state, input_rows, input_row_counter, rows);
            // Above the image, the first row stands in for the rows it lacks.
            if (state->rows_to_go == record->height)
                replicate_row(record, state, 0, -group_rows, 0);
            *input_row_counter += rows;
            state->next_buffer_row += static_cast<int>(rows);
            // Must follow the comparison with the image height above, which recognises the first
            // rows of the pass by nothing having been subtracted yet.
            state->rows_to_go -= rows;
        } else {
            // More image rows are due in a later call, so nothing may be padded yet.
            if (state->rows_to_go != 0)
                return;
            if (state->next_buffer_row < state->next_buffer_stop) {
                // After a wrap next_buffer_row is 0 and the source is row -1, which the pointer
                // list maps to the last ring row, the newest image row. Later rounds repeat this
                // and fill the remaining output groups.
                replicate_row(record, state, state->next_buffer_row - 1, state->next_buffer_row,
                              state->next_buffer_stop);
                state->next_buffer_row = state->next_buffer_stop;
            }
        }
        if (state->next_buffer_row == state->next_buffer_stop) {
            record->downsampler->downsample_rows(record, state->colour_buffers,
                                                 static_cast<uint32_t>(state->this_row_group),
                                                 output, *output_group_counter);
            ++*output_group_counter;
            // Both positions wrap at 3M but one group apart. With M = 2, after the second group
            // this_row_group is 4 while next_buffer_row goes from 6 to 0, and the new stop is 2.
            state->this_row_group += group_rows;
            if (state->this_row_group >= ring_rows)
                state->this_row_group = 0;
            if (state->next_buffer_row >= ring_rows)
                state->next_buffer_row = 0;
            state->next_buffer_stop = state->next_buffer_row + group_rows;
        }
    }
}

void begin_preprocess_pass(CompressRecord* record, BufferMode mode) {
    if (mode != BufferMode::pass_through)
        raise_error(record, message_bad_buffer_mode);
    PreprocessState* state = state_of(record);
    state->rows_to_go = record->height;
    state->next_buffer_row = 0;
    state->this_row_group = 0;
    // The first group needs the one below it as context, so two groups are collected before the
    // first downsampling. The mode without context ignores this field.
    state->next_buffer_stop = 2 * record->max_v_sampling;
}

// Width before downsampling, rounded up to the component's whole blocks: 10 block columns of 8
// samples at half the maximum sampling need 10 * 8 * 2 / 1 = 160. The 64-bit product avoids
// overflow before the division.
uint32_t buffer_width(const CompressRecord* record, const ComponentInfo& component) {
    return static_cast<uint32_t>(static_cast<uint64_t>(component.block_columns) *
                                 static_cast<uint64_t>(record->min_dct_h_size) *
                                 static_cast<uint64_t>(record->max_h_sampling) /
                                 static_cast<uint64_t>(component.h_sampling));
}

void alloc_context_rows(CompressRecord* record, PreprocessState* state) {
    MemoryManager* memory = record->memory_manager;
    const int group_rows = record->max_v_sampling;
    for (int c = 0; c < record->component_count; ++c) {
        const ComponentInfo& component = record->components[c];
        SampleArray real =
            memory->allocate_sample_rows(record, image_pool, buffer_width(record, component),
                                         static_cast<uint32_t>(3 * group_rows));
        auto* list = static_cast<SampleArray>(memory->allocate_small(
            record, image_pool, static_cast<size_t>(5 * group_rows) * sizeof(SampleRow)));
        for (int i = 0; i < 3 * group_rows; ++i)
            list[group_rows + i] = real[i];
        // The outer groups are second pointers to the same rows, not copies, so a write through
        // one is seen through the other. With M = 2, list[0] and list[1] are real[4] and real[5],
        // and list[8] and list[9] are real[0] and real[1].
        for (int i = 0; i < group_rows; ++i) {
            list[i] = real[2 * group_rows + i];
            list[4 * group_rows + i] = real[i];
        }
        // Shifting the base by one group makes rows -M to 4M - 1 valid indexes.
        state->colour_buffers[c] = list + group_rows;
    }
}

} // namespace

void init_preprocess_controller(CompressRecord* record, bool whole_image_buffer) {
    auto* state = allocate_module<PreprocessState>(record);
    record->prep_controller = &state->pub;
    state->pub.begin_pass = begin_preprocess_pass;
    if (whole_image_buffer)
        raise_error(record, message_bad_buffer_mode);

    // Reads the downsampler's choice, so init_downsampler has to run first. The method and the
    // buffer layout must be picked together: the context method uses negative rows that the plain
    // buffer lacks.
    if (record->downsampler->needs_context_rows) {
        state->pub.prepare_rows = preprocess_rows_with_context;
        alloc_context_rows(record, state);
    } else {
        state->pub.prepare_rows = preprocess_rows;
        for (int c = 0; c < record->component_count; ++c)
            state->colour_buffers[c] = record->memory_manager->allocate_sample_rows(
                record, image_pool, buffer_width(record, record->components[c]),
                static_cast<uint32_t>(record->max_v_sampling));
    }
}

} // namespace zendra::jpeg
