// The merged upsampler: the same pixels as replication followed by the
// YCbCr-to-RGB deconversion, odd widths and heights (the spare row), and its
// returns when there is no room for a row or no row left.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "jpeg/decompress/colour_deconverter.h"
#include "jpeg/decompress/merged_upsampler.h"
#include "jpeg/decompress/upsampler.h"
#include "tests/jpeg_decompress_output/output_fixture.h"

namespace zendra::jpeg::output_test {
namespace {

class MergedUpsamplerTest : public OutputTest {
  protected:
    void setup(uint32_t width, uint32_t height, int luma_v) {
        setup_frame(width, height, {{2, luma_v}, {1, 1}, {1, 1}});
        record.coded_colour_space = ColourSpace::ycbcr;
        record.output_colour_space = ColourSpace::rgb;
        record.colour_component_count = 3;
        record.triangle_upsampling = false;
        // One buffer of the whole image per component, filled at random.
        input = allocate<SampleArray>(3);
        std::mt19937 random(width * 100 + height);
        for (int c = 0; c < 3; ++c) {
            const ComponentInfo& comp = record.components[c];
            const uint32_t w = comp.block_columns * 8, h = comp.block_rows * 8;
            input[c] = sample_rows(w, h);
            for (uint32_t r = 0; r < h; ++r)
                for (uint32_t x = 0; x < w; ++x)
                    input[c][r][x] = static_cast<Sample>(random());
        }
    }

    // All output rows, one call at a time with room for `room` rows; the
    // upsampler already initialised.
    std::vector<std::vector<int>> run(uint32_t room) {
        record.upsampler->begin_pass(&record);
        const uint32_t width = record.out_width * 3;
        SampleArray out = sample_rows(width, record.out_height + 2);
        uint32_t groups = 0, rows = 0;
        for (int guard = 0; rows < record.out_height && guard < 1000; ++guard) {
            SampleImage in = input;
            record.upsampler->upsample_rows(&record, in, &groups, 1, out, &rows,
                                            std::min(rows + room, record.out_height));
        }
        std::vector<std::vector<int>> result;
        for (uint32_t r = 0; r < record.out_height; ++r)
            result.emplace_back(out[r], out[r] + width);
        return result;
    }

    std::vector<std::vector<int>> run_separate() {
        init_colour_deconverter(&record);
        init_upsampler(&record);
        return run(record.out_height);
    }

    SampleImage input = nullptr;
};

TEST_F(MergedUpsamplerTest, SameAsReplicationAndDeconversion) {
    for (int luma_v : {1, 2}) {
        for (uint32_t width : {7u, 8u, 33u}) {
            for (uint32_t height : {1u, 3u, 4u, 17u}) {
                SCOPED_TRACE(::testing::Message()
                             << "2x" << luma_v << " " << width << "x" << height);
                setup(width, height, luma_v);
                init_merged_upsampler(&record);
                EXPECT_FALSE(record.upsampler->needs_context_rows);
                const auto merged_one_row_at_a_time = run(1);
                const auto merged = run(record.out_height);
                const auto separate = run_separate();
                EXPECT_EQ(merged, separate);
                EXPECT_EQ(merged_one_row_at_a_time, separate);
            }
        }
    }
}

// An odd height leaves the second row of the last pair in the spare row; it
// is never delivered, and calls after the last row, or without room, change
// nothing.
TEST_F(MergedUpsamplerTest, ReturnsAtOnceWithoutRoomOrRowsLeft) {
    for (int luma_v : {1, 2}) {
        setup(4, 3, luma_v);
        init_merged_upsampler(&record);
        record.upsampler->begin_pass(&record);
        SampleArray out = sample_rows(12, 4);
        for (int r = 0; r < 4; ++r)
            std::fill(out[r], out[r] + 12, 0xAB);
        uint32_t groups = 0, rows = 0;
        record.upsampler->upsample_rows(&record, input, &groups, 1, out, &rows, 0);
        EXPECT_EQ(rows, 0u);
        EXPECT_EQ(groups, 0u);
        EXPECT_EQ(out[0][0], 0xAB) << "wrote without room";
        while (rows < 3)
            record.upsampler->upsample_rows(&record, input, &groups, 1, out, &rows, 4);
        EXPECT_EQ(rows, 3u);
        const uint32_t groups_at_end = groups;
        record.upsampler->upsample_rows(&record, input, &groups, 1, out, &rows, 4);
        EXPECT_EQ(rows, 3u);
        EXPECT_EQ(groups, groups_at_end);
        EXPECT_EQ(out[3][0], 0xAB) << "delivered past the image";
    }
}

} // namespace
} // namespace zendra::jpeg::output_test
