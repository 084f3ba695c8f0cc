// The decompression coefficient controller.
//
// Both modes count input and output in MCU rows (`v_sampling` block rows of
// every component). A scan of one component has MCUs of one block, so its
// MCU row holds `v_sampling` MCU lines (fewer in the last MCU row); an
// interleaved scan has one line per MCU row. Dummy blocks of partial MCUs
// are decoded but never transformed. A suspended decode keeps its MCU line
// and column and starts that MCU again at the next call.
//
// Block smoothing (whole-image mode, progressive streams) fills the five
// lowest AC coefficients that have not arrived yet with estimates from the
// DC values of the block and its eight neighbours; see block_smoothing.h.
#include "jpeg/decompress/coefficient_controller.h"

#include "jpeg/common/codec_common.h"
#include "jpeg/common/memory_manager.h"
#include "jpeg/decompress/block_smoothing.h"

namespace zendra::jpeg {

namespace {

struct CoefficientController {
    DecompressCoefficientController controller; // first, so `coef_controller` points at it
    uint32_t next_mcu_column;                   // where the input side resumes within the line
    int32_t next_mcu_line;                      // where it resumes within the MCU row
    int32_t mcu_lines_per_row;
    BlockRow mcu_blocks[max_blocks_in_mcu];
    VirtualBlockArray* whole_image[max_components];
    int32_t* coefficient_bits_latch; // per component 6 entries, 1 to 5 used
};

CoefficientController* controller_of(DecompressRecord* record) {
    return reinterpret_cast<CoefficientController*>(record->coef_controller);
}

void reset_mcu_row_position(DecompressRecord* record) {
    CoefficientController* coef = controller_of(record);
    if (record->scan_component_count > 1) {
        coef->mcu_lines_per_row = 1;
    } else {
        const ComponentInfo* component = record->scan_components[0];
        coef->mcu_lines_per_row = record->input_mcu_row < record->total_mcu_rows - 1
                                      ? component->v_sampling
                                      : component->last_row_blocks;
    }
    coef->next_mcu_column = 0;
    coef->next_mcu_line = 0;
}

void begin_coefficient_input(DecompressRecord* record) {
    record->input_mcu_row = 0;
    reset_mcu_row_position(record);
}

// Ends an MCU row of input: 3 while rows follow, 4 after the scan's last.
int finish_input_row(DecompressRecord* record) {
    if (++record->input_mcu_row < record->total_mcu_rows) {
        reset_mcu_row_position(record);
        return consume_row_completed;
    }
    record->input_controller->end_scan(record);
    return consume_scan_completed;
}

// Ends an MCU row of output: 3 while rows follow, 4 after the last.
int finish_output_row(DecompressRecord* record) {
    return ++record->output_mcu_row < record->total_mcu_rows ? consume_row_completed
                                                             : consume_scan_completed;
}

int no_scan_data_needed(DecompressRecord*) {
    return consume_suspended;
}

// Transforms the decoded blocks of one MCU of the scan, starting with the
// workspace's first block.
void transform_mcu(DecompressRecord* record, SampleImage output, BlockRow* blocks, int line,
                   uint32_t column) {
    const bool last_column = column == record->mcu_columns - 1;
    const bool last_row = record->input_mcu_row >= record->total_mcu_rows - 1;
    int b = 0;
    for (int si = 0; si < record->scan_component_count; ++si) {
        const ComponentInfo* component = record->scan_components[si];
        if (!component->needed) {
            b += component->mcu_block_total;
            continue;
        }
        const InverseDctKernel kernel = record->inverse_dct->kernels[component->index];
        const int useful_width =
            last_column ? component->last_column_width : component->mcu_block_columns;
        SampleArray rows = output[component->index] + size_t(line) * component->dct_v_size;
        const uint32_t start_col = column * uint32_t(component->mcu_sample_columns);
        for (int y = 0; y < component->mcu_block_rows; ++y) {
            if (!last_row || line + y < component->last_row_blocks) {
                uint32_t col = start_col;
                for (int x = 0; x < useful_width; ++x) {
                    kernel(record, component, *blocks[b + x], rows, col);
                    col += uint32_t(component->dct_h_size);
                }
            }
            b += component->mcu_block_columns;
            rows += component->dct_v_size;
        }
    }
}

int decode_and_transform_row(DecompressRecord* record, SampleImage output) {
    CoefficientController* coef = controller_of(record);
    for (int line = coef->next_mcu_line; line < coef->mcu_lines_per_row; ++line) {
        for (uint32_t column = coef->next_mcu_column; column < record->mcu_columns; ++column) {
            // The workspace blocks are contiguous; the decoder expects them zeroed.
            zero_memory(coef->mcu_blocks[0],
                        size_t(record->mcu_block_count) * sizeof(CoefficientBlock));
            if (!record->entropy_decoder->decode_mcu_blocks(record, coef->mcu_blocks)) {
                coef->next_mcu_line = line;
                coef->next_mcu_column = column;
                return consume_suspended;
            }
            transform_mcu(record, output, coef->mcu_blocks, line, column);
        }
        coef->next_mcu_column = 0;
    }
    ++record->output_mcu_row;
    return finish_input_row(record);
}

constexpr uint32_t prefetch_mcus = 8;

int buffer_scan_row(DecompressRecord* record) {
    CoefficientController* coef = controller_of(record);
    MemoryManager* memory = record->memory_manager;
    BlockArray windows[max_scan_components];
    for (int si = 0; si < record->scan_component_count; ++si) {
        const ComponentInfo* component = record->scan_components[si];
        const uint32_t v = uint32_t(component->v_sampling);
        windows[si] = memory->access_virtual_block_array(
            record, coef->whole_image[component->index], record->input_mcu_row * v, v, true);
    }

    // Scans of one component (all AC scans) have MCUs of one block, a line
    // of them consecutive blocks the decoder may take at once.
    const bool single_block = record->mcu_block_count == 1;
    const EntropyDecoder::DecodeBlockRun run =
        single_block ? record->entropy_decoder->decode_block_run : nullptr;
    for (int line = coef->next_mcu_line; line < coef->mcu_lines_per_row; ++line) {
        if (run != nullptr) {
            const uint32_t column = coef->next_mcu_column;
            const uint32_t count = record->mcu_columns - column;
            const uint32_t done = run(record, windows[0][line] + column, count);
            if (done < count) {
                coef->next_mcu_line = line;
                coef->next_mcu_column = column + done;
                return consume_suspended;
            }
            coef->next_mcu_column = 0;
            continue;
        }
        for (uint32_t column = coef->next_mcu_column; column < record->mcu_columns; ++column) {
            int b = 0;
            if (single_block)
                coef->mcu_blocks[b++] = windows[0][line] + column;
            // An interleaved MCU's blocks lie in several block rows, too
            // many streams for the processor to see coming: the blocks of
            // the MCU `prefetch_mcus` ahead are fetched from here.
            const bool prefetch = column + prefetch_mcus < record->mcu_columns;
            for (int si = 0; si < record->scan_component_count && !single_block; ++si) {
                const ComponentInfo* component = record->scan_components[si];
                const uint32_t start = column * uint32_t(component->mcu_block_columns);
                for (int y = 0; y < component->mcu_block_rows; ++y) {
                    BlockRow row = windows[si][line + y] + start;
                    for (int x = 0; x < component->mcu_block_columns; ++x) {
                        coef->mcu_blocks[b++] = row + x;
                        if (prefetch)
                            __builtin_prefetch(
                                row + x + prefetch_mcus * component->mcu_block_columns, 1);
                    }
                }
            }
            if (!record->entropy_decoder->decode_mcu_blocks(record, coef->mcu_blocks)) {
                coef->next_mcu_line = line;
                coef->next_mcu_column = column;
                return consume_suspended;
            }
        }
        coef->next_mcu_column = 0;
    }
    return finish_input_row(record);
}

// Block rows of the component in the current output MCU row.
int output_block_rows(const DecompressRecord* record, const ComponentInfo* component) {
    const int v = component->v_sampling;
    if (record->output_mcu_row < record->total_mcu_rows - 1)
        return v;
    const int rest = static_cast<int>(component->block_rows % uint32_t(v));
    return rest == 0 ? v : rest;
}

int transform_buffered_row(DecompressRecord* record, SampleImage output) {
    CoefficientController* coef = controller_of(record);
    InputController* input = record->input_controller;
    // Input must be ahead of output, unless the stream has ended.
    while ((record->input_scan_index < record->output_scan_index ||
            (record->input_scan_index == record->output_scan_index &&
             record->input_mcu_row <= record->output_mcu_row)) &&
           !input->end_of_image_reached) {
        if (input->consume(record) == consume_suspended)
            return consume_suspended;
    }

    MemoryManager* memory = record->memory_manager;
    for (int ci = 0; ci < record->component_count; ++ci) {
        const ComponentInfo* component = &record->components[ci];
        if (!component->needed)
            continue;
        const uint32_t v = uint32_t(component->v_sampling);
        BlockArray window = memory->access_virtual_block_array(
            record, coef->whole_image[ci], record->output_mcu_row * v, v, false);
        const InverseDctKernel kernel = record->inverse_dct->kernels[ci];
        const int block_rows = output_block_rows(record, component);
        SampleArray rows = output[ci];
        for (int r = 0; r < block_rows; ++r, rows += component->dct_v_size) {
            uint32_t col = 0;
            for (uint32_t k = 0; k < component->block_columns; ++k) {
                kernel(record, component, window[r][k], rows, col);
                col += uint32_t(component->dct_h_size);
            }
        }
    }
    return finish_output_row(record);
}

int transform_buffered_row_smoothed(DecompressRecord* record, SampleImage output) {
    CoefficientController* coef = controller_of(record);
    InputController* input = record->input_controller;
    // Smoothing reads the MCU row below; a DC scan must be one row further on.
    for (;;) {
        if (record->input_scan_index > record->output_scan_index || input->end_of_image_reached)
            break;
        if (record->input_scan_index == record->output_scan_index) {
            const uint32_t delta = record->spectral_start == 0 ? 1 : 0;
            if (record->input_mcu_row > record->output_mcu_row + delta)
                break;
        }
        if (input->consume(record) == consume_suspended)
            return consume_suspended;
    }

    MemoryManager* memory = record->memory_manager;
    const bool last_mcu_row = record->output_mcu_row >= record->total_mcu_rows - 1;
    for (int ci = 0; ci < record->component_count; ++ci) {
        const ComponentInfo* component = &record->components[ci];
        if (!component->needed)
            continue;
        const uint32_t v = uint32_t(component->v_sampling);
        const int block_rows = output_block_rows(record, component);
        uint32_t access_rows = last_mcu_row ? uint32_t(block_rows) : 2 * v;
        const bool first_mcu_row = record->output_mcu_row == 0;
        BlockArray window;
        if (first_mcu_row) {
            window = memory->access_virtual_block_array(record, coef->whole_image[ci], 0,
                                                        access_rows, false);
        } else {
            access_rows += v;
            window = memory->access_virtual_block_array(record, coef->whole_image[ci],
                                                        (record->output_mcu_row - 1) * v,
                                                        access_rows, false) +
                     v;
        }
        SmoothingRows rows{window, block_rows, first_mcu_row, last_mcu_row};
        smooth_and_transform_rows(record, component, coef->coefficient_bits_latch + 6 * ci, rows,
                                  output[ci]);
    }
    return finish_output_row(record);
}

void begin_coefficient_output(DecompressRecord* record) {
    CoefficientController* coef = controller_of(record);
    if (coef->controller.coefficient_arrays != nullptr) {
        coef->controller.output_row =
            record->interblock_smoothing && can_smooth_blocks(record, &coef->coefficient_bits_latch)
                ? transform_buffered_row_smoothed
                : transform_buffered_row;
    }
    record->output_mcu_row = 0;
}

} // namespace

void init_decompress_coefficient_controller(DecompressRecord* record, bool whole_image) {
    MemoryManager* memory = record->memory_manager;
    auto* coef = static_cast<CoefficientController*>(
        memory->allocate_small(record, image_pool, sizeof(CoefficientController)));
    zero_memory(coef, sizeof(CoefficientController));
    coef->controller.begin_input_pass = begin_coefficient_input;
    coef->controller.begin_output_pass = begin_coefficient_output;
    coef->coefficient_bits_latch = nullptr;
    record->coef_controller = &coef->controller;

    if (whole_image) {
        for (int ci = 0; ci < record->component_count; ++ci) {
            const ComponentInfo* component = &record->components[ci];
            const int h = component->h_sampling;
            const int v = component->v_sampling;
            // Smoothing reads the MCU rows above and below.
            const int window_rows = record->progressive ? 3 * v : v;
            coef->whole_image[ci] = memory->request_virtual_block_array(
                record, image_pool, true,
                uint32_t(round_up_to_multiple(int(component->block_columns), h)),
                uint32_t(round_up_to_multiple(int(component->block_rows), v)),
                uint32_t(window_rows));
        }
        coef->controller.buffer_scan_row = buffer_scan_row;
        coef->controller.output_row = transform_buffered_row;
        coef->controller.coefficient_arrays = coef->whole_image;
    } else {
        auto* workspace = static_cast<CoefficientBlock*>(memory->allocate_large(
            record, image_pool, max_blocks_in_mcu * sizeof(CoefficientBlock)));
        for (int i = 0; i < max_blocks_in_mcu; ++i)
            coef->mcu_blocks[i] = workspace + i;
        coef->controller.buffer_scan_row = no_scan_data_needed;
        coef->controller.output_row = decode_and_transform_row;
        coef->controller.coefficient_arrays = nullptr;
    }
}

} // namespace zendra::jpeg
