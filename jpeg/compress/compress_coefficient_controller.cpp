// Compression coefficient controller: turns MCU rows of samples into DCT
// blocks, completes MCUs at the right and bottom edges with dummy blocks (zero
// except a DC copied from the neighbouring real block, so they cost the fewest
// bits) and hands the MCUs to the entropy encoder. A compression of several
// passes keeps every block of the image in one whole-image array per
// component, padded to whole MCUs, for the later passes.
#include <cstdint>

#include "jpeg/common/codec_common.h"
#include "jpeg/common/error_manager.h"
#include "jpeg/compress/compress_init.h"

namespace zendra::jpeg {
namespace {

// Blocks ahead in a block row to ask for early in the later passes.
constexpr uint32_t prefetch_distance = 8;

struct CoefficientControllerState {
    CompressCoefficientController pub;
    uint32_t mcu_row_number;  // MCU row being processed
    uint32_t next_mcu_column; // where to resume within the current MCU line
    int next_mcu_line;        // where to resume within the current MCU row
    int mcu_lines_per_row;
    BlockRow mcu_blocks[max_blocks_in_mcu];
    VirtualBlockArray* whole_image[max_components]; // entry 0 null in single-pass mode
};

CoefficientControllerState* state_of(CompressRecord* record) {
    return reinterpret_cast<CoefficientControllerState*>(record->coef_controller);
}

bool in_last_mcu_row(const CompressRecord* record, uint32_t mcu_row) {
    return mcu_row + 1 >= record->total_mcu_rows;
}

void reset_compress_mcu_row(CompressRecord* record, CoefficientControllerState* state) {
    if (record->scan_component_count > 1)
        state->mcu_lines_per_row = 1;
    else if (in_last_mcu_row(record, state->mcu_row_number))
        state->mcu_lines_per_row = record->scan_components[0]->last_row_blocks;
    else
        state->mcu_lines_per_row = record->scan_components[0]->v_sampling;
    state->next_mcu_column = 0;
    state->next_mcu_line = 0;
}

// Zeroes `count` blocks and gives each the DC coefficient `dc`.
void make_dummy_blocks(CoefficientBlock* blocks, uint32_t count, Coefficient dc) {
    if (count == 0)
        return;
    zero_memory(blocks, count * sizeof(CoefficientBlock));
    for (uint32_t i = 0; i < count; ++i)
        blocks[i][0] = dc;
}

// Runs fill_mcu(y, m) for every MCU of the row from the resume position on
// and hands each MCU to the entropy encoder. A refused MCU keeps its position
// and is made again at the next call.
template <class FillMcu>
bool encode_mcu_row(CompressRecord* record, CoefficientControllerState* state, FillMcu fill_mcu) {
    for (int y = state->next_mcu_line; y < state->mcu_lines_per_row; ++y) {
        for (uint32_t m = state->next_mcu_column; m < record->mcu_columns; ++m) {
            fill_mcu(y, m);
            if (!record->entropy_encoder->encode_mcu_blocks(record, state->mcu_blocks)) {
                state->next_mcu_line = y;
                state->next_mcu_column = m;
                return false;
            }
        }
        state->next_mcu_column = 0;
    }
    ++state->mcu_row_number;
    reset_compress_mcu_row(record, state);
    return true;
}

bool compress_mcu_row_direct(CompressRecord* record, SampleImage input) {
    CoefficientControllerState* state = state_of(record);
    const uint32_t last_column = record->mcu_columns - 1;
    const bool last_row = in_last_mcu_row(record, state->mcu_row_number);
    return encode_mcu_row(record, state, [&](int y, uint32_t m) {
        int b = 0;
        for (int ci = 0; ci < record->scan_component_count; ++ci) {
            ComponentInfo* component = record->scan_components[ci];
            const int width = component->mcu_block_columns;
            const int real =
                m < last_column ? component->mcu_block_columns : component->last_column_width;
            const uint32_t x = m * static_cast<uint32_t>(component->mcu_sample_columns);
            uint32_t sample_row = static_cast<uint32_t>(y * component->dct_v_size);
            for (int r = 0; r < component->mcu_block_rows; ++r) {
                if (!last_row || y + r < component->last_row_blocks) {
                    record->forward_dct->transform_and_quantize(
                        record, component, input[component->index], state->mcu_blocks[b],
                        sample_row, x, static_cast<uint32_t>(real));
                    if (real < width)
                        make_dummy_blocks(state->mcu_blocks[b + real],
                                          static_cast<uint32_t>(width - real),
                                          state->mcu_blocks[b + real - 1][0][0]);
                } else {
                    // A block row below the image copies the DC above it.
                    make_dummy_blocks(state->mcu_blocks[b], static_cast<uint32_t>(width),
                                      state->mcu_blocks[b - 1][0][0]);
                }
                b += width;
                sample_row += static_cast<uint32_t>(component->dct_v_size);
            }
        }
    });
}

bool encode_buffered_row(CompressRecord* record, SampleImage) {
    CoefficientControllerState* state = state_of(record);
    MemoryManager* memory = record->memory_manager;
    BlockArray rows[max_scan_components];
    for (int ci = 0; ci < record->scan_component_count; ++ci) {
        const ComponentInfo* component = record->scan_components[ci];
        const uint32_t v = static_cast<uint32_t>(component->v_sampling);
        rows[ci] = memory->access_virtual_block_array(record, state->whole_image[component->index],
                                                      state->mcu_row_number * v, v, false);
    }
    // Scans of one component (all AC scans) have MCUs of one block: an
    // encoder that takes them a run at a time gets each block row at once.
    EntropyEncoder* encoder = record->entropy_encoder;
    if (record->mcu_block_count == 1 && encoder->encode_block_run != nullptr) {
        for (int y = state->next_mcu_line; y < state->mcu_lines_per_row; ++y) {
            const uint32_t start = state->next_mcu_column;
            encoder->encode_block_run(record, rows[0][y] + start, record->mcu_columns - start);
            state->next_mcu_column = 0;
        }
        ++state->mcu_row_number;
        reset_compress_mcu_row(record, state);
        return true;
    }
    if (record->mcu_block_count == 1)
        return encode_mcu_row(record, state,
                              [&](int y, uint32_t m) { state->mcu_blocks[0] = rows[0][y] + m; });
    return encode_mcu_row(record, state, [&](int y, uint32_t m) {
        int b = 0;
        for (int ci = 0; ci < record->scan_component_count; ++ci) {
            const ComponentInfo* component = record->scan_components[ci];
            const uint32_t start = m * static_cast<uint32_t>(component->mcu_block_columns);
            for (int r = 0; r < component->mcu_block_rows; ++r) {
                BlockRow row = rows[ci][y + r];
                for (int k = 0; k < component->mcu_block_columns; ++k) {
                    state->mcu_blocks[b] = row + start + static_cast<uint32_t>(k);
                    prefetch_block(state->mcu_blocks[b++], prefetch_distance);
                }
            }
        }
    });
}

// First pass of a buffered compression: every component's blocks of this MCU
// row go into its whole-image array, then the current scan is encoded.
bool buffer_transformed_row(CompressRecord* record, SampleImage input) {
    CoefficientControllerState* state = state_of(record);
    const bool last_row = in_last_mcu_row(record, state->mcu_row_number);
    for (int c = 0; c < record->component_count; ++c) {
        ComponentInfo* component = &record->components[c];
        const uint32_t h = static_cast<uint32_t>(component->h_sampling);
        const int v = component->v_sampling;
        BlockArray rows = record->memory_manager->access_virtual_block_array(
            record, state->whole_image[c], state->mcu_row_number * static_cast<uint32_t>(v),
            static_cast<uint32_t>(v), true);
        const int present =
            last_row
                ? (component->block_rows % v == 0 ? v : static_cast<int>(component->block_rows % v))
                : v;
        const uint32_t columns = component->block_columns;
        const uint32_t dummies = columns % h == 0 ? 0 : h - columns % h;
        for (int r = 0; r < present; ++r) {
            record->forward_dct->transform_and_quantize(
                record, component, input[c], rows[r],
                static_cast<uint32_t>(r * component->dct_v_size), 0, columns);
            make_dummy_blocks(rows[r] + columns, dummies, rows[r][columns - 1][0]);
        }
        // Missing block rows: each MCU's dummies copy its own last block above.
        for (int r = present; r < v; ++r) {
            for (uint32_t group = 0; group < columns + dummies; group += h)
                make_dummy_blocks(rows[r] + group, h, rows[r - 1][group + h - 1][0]);
        }
    }
    return encode_buffered_row(record, input);
}

void begin_coefficient_pass(CompressRecord* record, BufferMode mode) {
    CoefficientControllerState* state = state_of(record);
    state->mcu_row_number = 0;
    reset_compress_mcu_row(record, state);
    const bool buffered = state->whole_image[0] != nullptr;
    switch (mode) {
    case BufferMode::pass_through:
        if (buffered)
            raise_error(record, message_bad_buffer_mode);
        state->pub.compress_mcu_row = compress_mcu_row_direct;
        break;
    case BufferMode::save_and_pass:
        if (!buffered)
            raise_error(record, message_bad_buffer_mode);
        state->pub.compress_mcu_row = buffer_transformed_row;
        break;
    case BufferMode::crank_output:
        if (!buffered)
            raise_error(record, message_bad_buffer_mode);
        state->pub.compress_mcu_row = encode_buffered_row;
        break;
    default:
        raise_error(record, message_bad_buffer_mode);
    }
}

} // namespace

void init_compress_coefficient_controller(CompressRecord* record, bool whole_image_buffer) {
    auto* state = allocate_module<CoefficientControllerState>(record);
    record->coef_controller = &state->pub;
    state->pub.begin_pass = begin_coefficient_pass;
    MemoryManager* memory = record->memory_manager;
    if (whole_image_buffer) {
        for (int c = 0; c < record->component_count; ++c) {
            const ComponentInfo& component = record->components[c];
            state->whole_image[c] = memory->request_virtual_block_array(
                record, image_pool, false,
                static_cast<uint32_t>(round_up_to_multiple(
                    static_cast<int>(component.block_columns), component.h_sampling)),
                static_cast<uint32_t>(round_up_to_multiple(static_cast<int>(component.block_rows),
                                                           component.v_sampling)),
                static_cast<uint32_t>(component.v_sampling));
        }
    } else {
        auto* workspace = static_cast<BlockRow>(memory->allocate_large(
            record, image_pool, max_blocks_in_mcu * sizeof(CoefficientBlock)));
        for (int i = 0; i < max_blocks_in_mcu; ++i)
            state->mcu_blocks[i] = workspace + i;
        state->whole_image[0] = nullptr;
    }
}

} // namespace zendra::jpeg
