// A stand-in for the coefficient controller's input side: it keeps every
// block of every component in memory and feeds the entropy decoder MCU by
// MCU in the layout of the whole-image arrays (dummy blocks included), so
// the input controller, the marker reader and the entropy decoders can be
// run to the end of a stream without the output side.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "jpeg/decompress/huffman_decoder.h"
#include "tests/jpeg_decompress_input/decoder_fixture.h"

namespace zendra::jpeg::test {

struct CoefficientCollector {
    DecompressCoefficientController pub; // first, so `coef_controller` points at it
    std::vector<int16_t> coefficients[max_components];
    uint32_t width_in_blocks[max_components] = {};
    uint32_t next_column = 0;
    int next_line = 0;
    int lines_per_row = 0;

    static CoefficientCollector* of(DecompressRecord* record) {
        return reinterpret_cast<CoefficientCollector*>(record->coef_controller);
    }

    void attach(DecompressRecord* record) {
        pub = DecompressCoefficientController{};
        pub.begin_input_pass = begin_input;
        pub.buffer_scan_row = buffer_row;
        for (int c = 0; c < record->component_count; ++c) {
            const ComponentInfo& info = record->components[c];
            width_in_blocks[c] = static_cast<uint32_t>(
                round_up_to_multiple(static_cast<int>(info.block_columns), info.h_sampling));
            const auto rows = static_cast<uint32_t>(
                round_up_to_multiple(static_cast<int>(info.block_rows), info.v_sampling));
            coefficients[c].assign(size_t{width_in_blocks[c]} * rows * 64, 0);
        }
        record->coef_controller = &pub;
    }

    int16_t* block(int component, uint32_t row, uint32_t column) {
        return &coefficients[component][(size_t{row} * width_in_blocks[component] + column) * 64];
    }

    static void reset_position(DecompressRecord* record) {
        CoefficientCollector* self = of(record);
        if (record->scan_component_count > 1) {
            self->lines_per_row = 1;
        } else {
            const ComponentInfo* c = record->scan_components[0];
            self->lines_per_row = record->input_mcu_row < record->total_mcu_rows - 1
                                      ? c->v_sampling
                                      : c->last_row_blocks;
        }
        self->next_column = 0;
        self->next_line = 0;
    }

    static void begin_input(DecompressRecord* record) {
        record->input_mcu_row = 0;
        reset_position(record);
    }

    static int buffer_row(DecompressRecord* record) {
        CoefficientCollector* self = of(record);
        for (int line = self->next_line; line < self->lines_per_row; ++line) {
            for (uint32_t column = self->next_column; column < record->mcu_columns; ++column) {
                BlockRow blocks[max_blocks_in_mcu];
                int b = 0;
                for (int i = 0; i < record->scan_component_count; ++i) {
                    const ComponentInfo* c = record->scan_components[i];
                    const uint32_t first_row =
                        record->input_mcu_row * static_cast<uint32_t>(c->v_sampling);
                    for (int y = 0; y < c->mcu_block_rows; ++y)
                        for (int x = 0; x < c->mcu_block_columns; ++x)
                            blocks[b++] = reinterpret_cast<BlockRow>(
                                self->block(c->index, first_row + static_cast<uint32_t>(line + y),
                                            column * static_cast<uint32_t>(c->mcu_block_columns) +
                                                static_cast<uint32_t>(x)));
                }
                if (!record->entropy_decoder->decode_mcu_blocks(record, blocks)) {
                    self->next_line = line;
                    self->next_column = column;
                    return consume_suspended;
                }
            }
            self->next_column = 0;
        }
        if (++record->input_mcu_row < record->total_mcu_rows) {
            reset_position(record);
            return consume_row_completed;
        }
        record->input_controller->end_scan(record);
        return consume_scan_completed;
    }
};

// A fixture that decodes whole streams into a collector.
class CollectorTest : public DecoderTest {
  protected:
    CoefficientCollector collector;

    // Reads the header, starts the decoder the frame asks for and consumes
    // the stream to its end (repeating suspended calls).
    void decode_stream() {
        ASSERT_EQ(read_header(), header_image);
        if (record.progressive)
            init_progressive_huffman_decoder(&record);
        else
            init_huffman_decoder(&record);
        collector.attach(&record);
        record.input_controller->begin_scan(&record);
        consume_to_end();
    }

    void consume_to_end() {
        for (long guard = 0; guard < 10000000; ++guard)
            if (record.input_controller->consume(&record) == consume_reached_end)
                return;
        FAIL() << "the stream never ended";
    }

    int16_t coefficient(int component, uint32_t row, uint32_t column, int natural_index) {
        return collector.block(component, row, column)[natural_index];
    }
};

} // namespace zendra::jpeg::test
