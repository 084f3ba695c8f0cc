// A decompression record set up by hand for driving the output modules
// without a marker reader: the frame's components with their block and
// sample sizes, the clamp table, latched quantisation tables and the
// geometry of one scan, computed the way the input side computes them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "jpeg/common/codec_common.h"
#include "jpeg/common/memory_manager.h"
#include "tests/jpeg_common/engine_fixture.h"

namespace zendra::jpeg::output_test {

// Builds by hand the state that output modules expect to find in the record. Each component's
// sampling and block sizes go in as a ComponentSpec, and setup_frame turns them into the component
// array, the output size and the clamp table. latch_table and setup_scan both index that array, so
// setup_frame has to run first. Running it again allocates a new array, so tables and scan
// pointers set before then have to be set up again.
struct ComponentSpec {
    int h_sampling;
    int v_sampling;
    int dct_h_size = 8;
    int dct_v_size = 8;
};

// Rounds up: 33 over 16 gives (33 + 15) / 16 = 3. The 64-bit arguments leave room for products of
// size, sampling and block size; `b` must not be zero.
inline uint32_t ceil_div(uint64_t a, uint64_t b) {
    return static_cast<uint32_t>((a + b - 1) / b);
}

class OutputTest : public test::DecompressRecordTest {
  protected:
    template <class T> T* allocate(size_t count = 1) {
        // No constructor runs on this memory, so callers assign every object before reading it.
        return static_cast<T*>(memory()->allocate_small(&record, image_pool, count * sizeof(T)));
    }

    // The frame: `width` x `height` pixels, smallest block sizes
    // `min_dct` (across and down), output size scaled accordingly.
    void setup_frame(uint32_t width, uint32_t height, const std::vector<ComponentSpec>& specs,
                     int min_dct_h = 8, int min_dct_v = 8) {
        record.width = width;
        record.height = height;
        record.component_count = static_cast<int>(specs.size());
        record.components = allocate<ComponentInfo>(specs.size());
        // The maxima need a full pass of their own, because every component's size below is a
        // ratio to them.
        record.max_h_sampling = record.max_v_sampling = 1;
        for (const ComponentSpec& s : specs) {
            record.max_h_sampling = std::max(record.max_h_sampling, s.h_sampling);
            record.max_v_sampling = std::max(record.max_v_sampling, s.v_sampling);
        }
        // These scale only the output size; the component block sizes come from the specs, so a
        // scaled test has to pass both consistently.
        record.min_dct_h_size = min_dct_h;
        record.min_dct_v_size = min_dct_v;
        const int max_h = record.max_h_sampling, max_v = record.max_v_sampling;
        for (size_t i = 0; i < specs.size(); ++i) {
            const ComponentSpec& s = specs[i];
            ComponentInfo& c = record.components[i];
            c = ComponentInfo{};
            c.id = static_cast<int>(i) + 1;
            c.index = static_cast<int>(i);
            c.h_sampling = s.h_sampling;
            c.v_sampling = s.v_sampling;
            c.dct_h_size = s.dct_h_size;
            c.dct_v_size = s.dct_v_size;
            // Blocks cover 8 x 8 frame samples whatever the DCT size. Width 33 with sampling 1 of
            // 2 gives 33 / 16, rounded up to 3 blocks.
            c.block_columns = ceil_div(uint64_t{width} * s.h_sampling, max_h * 8);
            c.block_rows = ceil_div(uint64_t{height} * s.v_sampling, max_v * 8);
            // Counts real samples without block padding: the same component has 33 * 8 / 16,
            // rounded up to 17, though its 3 blocks hold 24.
            c.sample_width = ceil_div(uint64_t{width} * s.h_sampling * s.dct_h_size, max_h * 8);
            c.sample_height = ceil_div(uint64_t{height} * s.v_sampling * s.dct_v_size, max_v * 8);
            c.needed = true;
        }
        record.total_mcu_rows = ceil_div(height, max_v * 8);
        record.out_width = ceil_div(uint64_t{width} * min_dct_h, 8);
        record.out_height = ceil_div(uint64_t{height} * min_dct_v, 8);
        auto* storage = allocate<Sample>(clamp_table_size);
        record.clamp_table = fill_clamp_table(storage);
    }

    // A latched table for component `ci` with every step `step`.
    QuantTable* latch_table(int ci, uint16_t step) {
        auto* table = allocate<QuantTable>();
        *table = QuantTable{};
        for (uint16_t& v : table->values)
            v = step;
        record.components[ci].latched_quant_table = table;
        return table;
    }

    // The geometry of a scan of the given components, as the input side
    // sets it up at each scan.
    void setup_scan(const std::vector<int>& component_indexes) {
        record.scan_component_count = static_cast<int>(component_indexes.size());
        // The loop at the end appends through this counter, so a second scan must start from zero.
        record.mcu_block_count = 0;
        for (size_t i = 0; i < component_indexes.size(); ++i)
            record.scan_components[i] = &record.components[component_indexes[i]];
        // A scan of one component has one block per MCU whatever its sampling factors, so its MCU
        // counts are its block counts.
        if (component_indexes.size() == 1) {
            ComponentInfo* c = record.scan_components[0];
            record.mcu_columns = c->block_columns;
            record.scan_mcu_rows = c->block_rows;
            c->mcu_block_columns = c->mcu_block_rows = c->mcu_block_total = 1;
            c->last_column_width = 1;
            c->mcu_sample_columns = c->dct_h_size;
            // Still grouped by the sampling factor: 5 block rows at factor 2 leave 1, while 4
            // leave 0, which means a full group of 2.
            c->last_row_blocks = static_cast<int>(c->block_rows % c->v_sampling);
            if (c->last_row_blocks == 0)
                c->last_row_blocks = c->v_sampling;
            record.mcu_block_count = 1;
            record.mcu_block_component[0] = 0;
            return;
        }
        record.mcu_columns = ceil_div(record.width, record.max_h_sampling * 8);
        record.scan_mcu_rows = ceil_div(record.height, record.max_v_sampling * 8);
        for (size_t i = 0; i < component_indexes.size(); ++i) {
            ComponentInfo* c = record.scan_components[i];
            c->mcu_block_columns = c->h_sampling;
            c->mcu_block_rows = c->v_sampling;
            c->mcu_block_total = c->h_sampling * c->v_sampling;
            c->mcu_sample_columns = c->h_sampling * c->dct_h_size;
            // Real blocks in the last MCU column: 5 block columns at factor 2 give 1, and 6 give
            // remainder 0, hence the full 2.
            c->last_column_width = static_cast<int>(c->block_columns % c->h_sampling);
            if (c->last_column_width == 0)
                c->last_column_width = c->h_sampling;
            c->last_row_blocks = static_cast<int>(c->block_rows % c->v_sampling);
            if (c->last_row_blocks == 0)
                c->last_row_blocks = c->v_sampling;
            // Maps each block of the MCU to its component's position in the scan, not in the
            // frame: 2x2, 1x1, 1x1 gives 0 0 0 0 1 2.
            for (int b = 0; b < c->mcu_block_total; ++b)
                record.mcu_block_component[record.mcu_block_count++] = static_cast<int>(i);
        }
    }

    // Rows of samples owned by the image pool.
    SampleArray sample_rows(uint32_t width, uint32_t rows) {
        // `width` counts samples, so an interleaved RGB row needs three per pixel.
        return memory()->allocate_sample_rows(&record, image_pool, width, rows);
    }
};

} // namespace zendra::jpeg::output_test
