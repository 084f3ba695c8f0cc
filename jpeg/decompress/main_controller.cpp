// The decompression main controller.
//
// With context rows (the two-way triangle filter reads a row above and below
// its row group) no sample is copied: each component's buffer holds M + 2
// row groups (M = min_dct_v_size) and two lists of row pointers address it
// from row group -1 to M + 2. Even MCU rows are decoded through list 0 into
// physical row groups 0 .. M - 1; odd ones through list 1, which swaps groups
// M - 2, M - 1 with M, M + 1, so the last two row groups of an MCU row
// survive the decoding of the next. The last row group of each MCU row is
// therefore handed on only after the next MCU row has been decoded:
//
//   physical:  0 1 .. M-3 | M-2 M-1 | M   M+1
//   list 0:    0 1 .. M-3 | M-2 M-1 | M   M+1     (group -1: the first row)
//   list 1:    0 1 .. M-3 | M   M+1 | M-2 M-1
//
// After the first MCU row each list's group -1 reaches its group M + 1 (the
// last row group of the MCU row before) and its group M + 2 its group 0 (the
// first row group of the MCU row after).
#include "jpeg/decompress/main_controller.h"

#include "jpeg/common/codec_common.h"
#include "jpeg/common/error_manager.h"
#include "jpeg/common/memory_manager.h"

namespace zendra::jpeg {

namespace {

enum ContextState : int {
    context_prepare = 0,   // set up for a newly decoded MCU row
    context_process = 1,   // hand on the row groups of the MCU row
    context_postponed = 2, // hand on the last row group of the MCU row before
};

struct MainController {
    DecompressMainController controller; // first, so `main_controller` points at it
    SampleArray sample_buffers[max_components];
    bool buffer_full; // an MCU row is decoded and not yet all handed on
    uint32_t row_group_counter;
    SampleImage context_lists[2]; // per component, indexable from row group -1
    int current_list;
    int context_state;
    uint32_t row_groups_available;
    uint32_t mcu_rows_received;
};

MainController* main_of(DecompressRecord* record) {
    return reinterpret_cast<MainController*>(record->main_controller);
}

// Sample rows in one row group of the component.
int row_group_height(const DecompressRecord* record, const ComponentInfo* component) {
    return component->v_sampling * component->dct_v_size / record->min_dct_v_size;
}

void produce_rows_simple(DecompressRecord* record, SampleArray output_rows,
                         uint32_t* output_row_counter, uint32_t output_rows_available) {
    MainController* main = main_of(record);
    const uint32_t groups = static_cast<uint32_t>(record->min_dct_v_size);
    if (!main->buffer_full) {
        if (record->coef_controller->output_row(record, main->sample_buffers) == consume_suspended)
            return;
        main->buffer_full = true;
    }
    // Row groups past the bottom of the image go too; the upsampler stops at
    // the image height.
    record->post_processor->process_rows(record, main->sample_buffers, &main->row_group_counter,
                                         groups, output_rows, output_row_counter,
                                         output_rows_available);
    if (main->row_group_counter >= groups) {
        main->buffer_full = false;
        main->row_group_counter = 0;
    }
}

void alloc_context_pointers(DecompressRecord* record, MainController* main) {
    MemoryManager* memory = record->memory_manager;
    const int m = record->min_dct_v_size;
    const int count = record->component_count;
    auto* lists = static_cast<SampleArray*>(
        memory->allocate_small(record, image_pool, 2 * size_t(count) * sizeof(SampleArray)));
    main->context_lists[0] = lists;
    main->context_lists[1] = lists + count;
    for (int ci = 0; ci < count; ++ci) {
        const size_t g = static_cast<size_t>(row_group_height(record, &record->components[ci]));
        const size_t list_rows = size_t(m + 4) * g;
        auto* rows = static_cast<SampleArray>(
            memory->allocate_small(record, image_pool, 2 * list_rows * sizeof(SampleRow)));
        main->context_lists[0][ci] = rows + g; // row group -1 lies before index 0
        main->context_lists[1][ci] = rows + list_rows + g;
    }
}

void build_context_pointers(DecompressRecord* record, MainController* main) {
    const int m = record->min_dct_v_size;
    for (int ci = 0; ci < record->component_count; ++ci) {
        const int g = row_group_height(record, &record->components[ci]);
        const SampleArray buffer = main->sample_buffers[ci];
        SampleArray list0 = main->context_lists[0][ci];
        SampleArray list1 = main->context_lists[1][ci];
        for (int i = 0; i < (m + 2) * g; ++i)
            list0[i] = list1[i] = buffer[i];
        for (int i = 0; i < 2 * g; ++i) {
            list1[(m - 2) * g + i] = buffer[m * g + i];
            list1[m * g + i] = buffer[(m - 2) * g + i];
        }
        for (int i = 0; i < g; ++i)
            list0[i - g] = buffer[0]; // above the image: its first row
    }
}

void wrap_context_pointers(DecompressRecord* record, MainController* main) {
    const int m = record->min_dct_v_size;
    for (int ci = 0; ci < record->component_count; ++ci) {
        const int g = row_group_height(record, &record->components[ci]);
        for (SampleImage lists : main->context_lists) {
            SampleArray list = lists[ci];
            for (int i = 0; i < g; ++i) {
                list[i - g] = list[(m + 1) * g + i];
                list[(m + 2) * g + i] = list[i];
            }
        }
    }
}

// For the last MCU row: limits the row groups handed on to those holding real
// rows and repeats the last real row below it.
void mark_bottom_rows(DecompressRecord* record, MainController* main) {
    for (int ci = 0; ci < record->component_count; ++ci) {
        const ComponentInfo* component = &record->components[ci];
        const int g = row_group_height(record, component);
        const int mcu_height = component->v_sampling * component->dct_v_size;
        int real_rows = static_cast<int>(component->sample_height % uint32_t(mcu_height));
        if (real_rows == 0)
            real_rows = mcu_height;
        if (ci == 0)
            main->row_groups_available = static_cast<uint32_t>((real_rows - 1) / g + 1);
        SampleArray list = main->context_lists[main->current_list][ci];
        for (int i = 0; i < 2 * g; ++i)
            list[real_rows + i] = list[real_rows - 1];
    }
}

void produce_rows_with_context(DecompressRecord* record, SampleArray output_rows,
                               uint32_t* output_row_counter, uint32_t output_rows_available) {
    MainController* main = main_of(record);
    const uint32_t m = static_cast<uint32_t>(record->min_dct_v_size);
    if (!main->buffer_full) {
        if (record->coef_controller->output_row(record, main->context_lists[main->current_list]) ==
            consume_suspended)
            return;
        main->buffer_full = true;
        ++main->mcu_rows_received;
    }

    PostProcessController* post = record->post_processor;
    switch (main->context_state) {
    case context_postponed:
        post->process_rows(record, main->context_lists[main->current_list],
                           &main->row_group_counter, main->row_groups_available, output_rows,
                           output_row_counter, output_rows_available);
        if (main->row_group_counter < main->row_groups_available)
            return; // the output is full
        main->context_state = context_prepare;
        if (*output_row_counter >= output_rows_available)
            return;
        [[fallthrough]];
    case context_prepare:
        main->row_group_counter = 0;
        main->row_groups_available = m - 1;
        if (main->mcu_rows_received == record->total_mcu_rows)
            mark_bottom_rows(record, main);
        main->context_state = context_process;
        [[fallthrough]];
    case context_process:
        post->process_rows(record, main->context_lists[main->current_list],
                           &main->row_group_counter, main->row_groups_available, output_rows,
                           output_row_counter, output_rows_available);
        if (main->row_group_counter < main->row_groups_available)
            return;
        if (main->mcu_rows_received == 1)
            wrap_context_pointers(record, main);
        main->current_list ^= 1;
        main->buffer_full = false;
        main->row_group_counter = m + 1;
        main->row_groups_available = m + 2;
        main->context_state = context_postponed;
        break;
    }
}

// The final pass of two-pass quantising: every sample is already stored.
void produce_rows_crank_post(DecompressRecord* record, SampleArray output_rows,
                             uint32_t* output_row_counter, uint32_t output_rows_available) {
    record->post_processor->process_rows(record, nullptr, nullptr, 0, output_rows,
                                         output_row_counter, output_rows_available);
}

void begin_main_pass(DecompressRecord* record, BufferMode mode) {
    MainController* main = main_of(record);
    switch (mode) {
    case BufferMode::pass_through:
        if (record->upsampler->needs_context_rows) {
            main->controller.produce_rows = produce_rows_with_context;
            build_context_pointers(record, main);
            main->current_list = 0;
            main->context_state = context_prepare;
            main->mcu_rows_received = 0;
        } else {
            main->controller.produce_rows = produce_rows_simple;
        }
        main->buffer_full = false;
        main->row_group_counter = 0;
        break;
    case BufferMode::crank_output:
        main->controller.produce_rows = produce_rows_crank_post;
        break;
    default:
        raise_error(record, message_bad_buffer_mode);
    }
}

} // namespace

void init_decompress_main_controller(DecompressRecord* record, bool full_buffer) {
    MemoryManager* memory = record->memory_manager;
    auto* main = static_cast<MainController*>(
        memory->allocate_small(record, image_pool, sizeof(MainController)));
    zero_memory(main, sizeof(MainController));
    main->controller.begin_pass = begin_main_pass;
    record->main_controller = &main->controller;

    if (full_buffer)
        raise_error(record, message_bad_buffer_mode);

    const int m = record->min_dct_v_size;
    int groups = m;
    if (record->upsampler->needs_context_rows) {
        if (m < 2)
            raise_error(record, message_not_implemented);
        alloc_context_pointers(record, main);
        groups = m + 2;
    }
    for (int ci = 0; ci < record->component_count; ++ci) {
        const ComponentInfo* component = &record->components[ci];
        const uint32_t width = component->block_columns * uint32_t(component->dct_h_size);
        const uint32_t rows = uint32_t(row_group_height(record, component) * groups);
        main->sample_buffers[ci] = memory->allocate_sample_rows(record, image_pool, width, rows);
    }
}

} // namespace zendra::jpeg
