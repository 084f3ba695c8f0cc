// The separate upsampler: the method each component gets, the worked
// triangle filters (one-way and two-way with context rows), replication and
// integer expansion, full-size components read in place, and the row
// bookkeeping at the output's room and at the image's bottom. Output goes
// through the colour deconverter's plain interleave, so every output sample
// is a component sample.
#include <gtest/gtest.h>

#include <vector>

#include "jpeg/decompress/colour_deconverter.h"
#include "jpeg/decompress/upsampler.h"
#include "tests/jpeg_decompress_output/output_fixture.h"

namespace zendra::jpeg::output_test {
namespace {

using Rows = std::vector<std::vector<int>>;

class UpsamplerTest : public OutputTest {
  protected:
    void setup(uint32_t width, uint32_t height, const std::vector<ComponentSpec>& specs,
               int min_dct = 8) {
        setup_frame(width, height, specs, min_dct, min_dct);
        record.coded_colour_space = record.output_colour_space = ColourSpace::unknown;
        record.triangle_upsampling = true;
        init_colour_deconverter(&record);
    }

    // Component c's input rows; row 0 of `rows[c]` becomes buffer row
    // `above`, so that rows before it are reachable as context.
    SampleImage input(const std::vector<Rows>& rows, int above = 0) {
        auto* image = allocate<SampleArray>(rows.size());
        for (size_t c = 0; c < rows.size(); ++c) {
            const uint32_t width = static_cast<uint32_t>(rows[c][0].size());
            SampleArray buffer = sample_rows(width, static_cast<uint32_t>(rows[c].size()));
            for (size_t r = 0; r < rows[c].size(); ++r)
                for (uint32_t x = 0; x < width; ++x)
                    buffer[r][x] = static_cast<Sample>(rows[c][r][x]);
            image[c] = buffer + above;
        }
        return image;
    }

    SampleArray output_rows(uint32_t count) {
        return sample_rows(record.out_width * record.colour_component_count, count);
    }

    // Samples of component c in output row r.
    std::vector<int> component_row(SampleArray out, int r, int c) const {
        std::vector<int> row;
        for (uint32_t x = 0; x < record.out_width; ++x)
            row.push_back(out[r][x * record.colour_component_count + c]);
        return row;
    }

    void upsample(SampleImage in, uint32_t* in_counter, SampleArray out, uint32_t* out_counter,
                  uint32_t available) {
        record.upsampler->upsample_rows(&record, in, in_counter, 1, out, out_counter, available);
    }
};

TEST_F(UpsamplerTest, HorizontalTriangleFilterWorkedRow) {
    setup(6, 1, {{2, 1}, {1, 1}});
    init_upsampler(&record);
    EXPECT_FALSE(record.upsampler->needs_context_rows);
    record.upsampler->begin_pass(&record);
    SampleImage in = input({{{1, 2, 3, 4, 5, 6}}, {{0, 100, 200}}});
    SampleArray out = output_rows(1);
    uint32_t groups = 0, rows = 0;
    upsample(in, &groups, out, &rows, 1);
    EXPECT_EQ(rows, 1u);
    EXPECT_EQ(groups, 1u);
    EXPECT_EQ(component_row(out, 0, 0), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    // 3/4 of the nearer and 1/4 of the farther sample; +1 left, +2 right.
    EXPECT_EQ(component_row(out, 0, 1), (std::vector<int>{0, 25, 75, 125, 175, 200}));
}

// Each output row of the two-way filter weighs its row 3/4 and the row above
// (upper output) or below (lower output) 1/4, then the columns likewise.
TEST_F(UpsamplerTest, TwoWayTriangleFilterReadsContextRows) {
    setup(8, 2, {{2, 2}, {1, 1}});
    init_upsampler(&record);
    EXPECT_TRUE(record.upsampler->needs_context_rows);
    record.upsampler->begin_pass(&record);
    const Rows chroma = {{10, 90, 30, 250}, {0, 40, 80, 120}, {200, 100, 0, 60}};
    SampleImage in = input({Rows(4, std::vector<int>(8, 0)), chroma}, 1);
    SampleArray out = output_rows(2);
    uint32_t groups = 0, rows = 0;
    upsample(in, &groups, out, &rows, 2);
    ASSERT_EQ(rows, 2u);

    for (int half = 0; half < 2; ++half) {
        const std::vector<int>& t = chroma[1];
        const std::vector<int>& u = chroma[half == 0 ? 0 : 2];
        std::vector<int> c(4), expected(8);
        for (int j = 0; j < 4; ++j)
            c[j] = 3 * t[j] + u[j];
        expected[0] = (4 * c[0] + 8) >> 4;
        expected[7] = (4 * c[3] + 7) >> 4;
        for (int j = 0; j < 4; ++j) {
            if (j > 0)
                expected[2 * j] = (3 * c[j] + c[j - 1] + 8) >> 4;
            if (j < 3)
                expected[2 * j + 1] = (3 * c[j] + c[j + 1] + 7) >> 4;
        }
        EXPECT_EQ(component_row(out, half, 1), expected) << "output row " << half;
    }
}

TEST_F(UpsamplerTest, NarrowComponentsAndSmallBlocksReplicate) {
    // Two chroma samples across: replication even with triangle filtering.
    setup(4, 2, {{2, 2}, {1, 1}});
    init_upsampler(&record);
    EXPECT_FALSE(record.upsampler->needs_context_rows);
    record.upsampler->begin_pass(&record);
    SampleImage in = input({Rows(2, std::vector<int>(4, 0)), {{10, 90}}});
    SampleArray out = output_rows(2);
    uint32_t groups = 0, rows = 0;
    upsample(in, &groups, out, &rows, 2);
    EXPECT_EQ(component_row(out, 0, 1), (std::vector<int>{10, 10, 90, 90}));
    EXPECT_EQ(component_row(out, 1, 1), (std::vector<int>{10, 10, 90, 90}));

    // With 1x1 blocks (scale 1/8) no triangle filter, so no context rows.
    setup(64, 16, {{2, 2, 1, 1}, {1, 1, 2, 2}}, 1);
    init_upsampler(&record);
    EXPECT_FALSE(record.upsampler->needs_context_rows);
}

TEST_F(UpsamplerTest, IntegerExpansionAndOddWidths) {
    // A 1x1 component in a 3x1 frame: each sample three times across; the
    // odd width 7 completes the last group in the buffer.
    setup(7, 1, {{3, 1}, {1, 1}});
    init_upsampler(&record);
    record.upsampler->begin_pass(&record);
    SampleImage in = input({{{1, 2, 3, 4, 5, 6, 7}}, {{10, 20, 30}}});
    SampleArray out = output_rows(1);
    uint32_t groups = 0, rows = 0;
    upsample(in, &groups, out, &rows, 1);
    EXPECT_EQ(component_row(out, 0, 1), (std::vector<int>{10, 10, 10, 20, 20, 20, 30}));

    // 1x1 against 2x3: twice across, three times down.
    setup(4, 3, {{2, 3}, {1, 1}});
    init_upsampler(&record);
    record.upsampler->begin_pass(&record);
    in = input({Rows(3, std::vector<int>(4, 0)), {{5, 6}}});
    out = output_rows(3);
    groups = rows = 0;
    upsample(in, &groups, out, &rows, 3);
    EXPECT_EQ(rows, 3u);
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(component_row(out, r, 1), (std::vector<int>{5, 5, 6, 6})) << r;

    // 2x2 replication without triangle filtering, odd width.
    setup(5, 2, {{2, 2}, {1, 1}});
    record.triangle_upsampling = false;
    init_upsampler(&record);
    record.upsampler->begin_pass(&record);
    in = input({Rows(2, std::vector<int>(5, 0)), {{1, 2, 3}}});
    out = output_rows(2);
    groups = rows = 0;
    upsample(in, &groups, out, &rows, 2);
    EXPECT_EQ(component_row(out, 1, 1), (std::vector<int>{1, 1, 2, 2, 3}));
}

TEST_F(UpsamplerTest, UnsupportedSamplingIsFatal) {
    setup(6, 1, {{3, 1}, {2, 1}});
    EXPECT_EQ(test::fatal_code([&] { init_upsampler(&record); }), 40);
    setup(6, 2, {{1, 2}, {1, 1}, {1, 1}});
    EXPECT_EQ(test::fatal_code([&] { init_upsampler(&record); }), -1);
    record.ccir601_cosited = true;
    EXPECT_EQ(test::fatal_code([&] { init_upsampler(&record); }), 27);
}

// A full-size component is read in place, following the input row groups;
// a full output waits with the rows already upsampled, and the pass stops at
// the image height.
TEST_F(UpsamplerTest, RowGroupsRoomAndBottom) {
    setup(2, 3, {{1, 2}, {1, 1}});
    record.triangle_upsampling = false;
    init_upsampler(&record);
    record.upsampler->begin_pass(&record);
    SampleImage in = input({{{1, 1}, {2, 2}, {3, 3}, {4, 4}}, {{7, 7}, {8, 8}}});
    SampleArray out = output_rows(3);
    uint32_t groups = 0, rows = 0;
    upsample(in, &groups, out, &rows, 1); // room for one row of the group
    EXPECT_EQ(rows, 1u);
    EXPECT_EQ(groups, 0u);
    upsample(in, &groups, out, &rows, 1); // no room: nothing happens
    EXPECT_EQ(rows, 1u);
    upsample(in, &groups, out, &rows, 3);
    EXPECT_EQ(rows, 2u);
    EXPECT_EQ(groups, 1u);
    upsample(in, &groups, out, &rows, 3);
    EXPECT_EQ(rows, 3u); // the image height, inside the second row group
    upsample(in, &groups, out, &rows, 3);
    EXPECT_EQ(rows, 3u);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(component_row(out, r, 0), (std::vector<int>{r + 1, r + 1})) << r;
        EXPECT_EQ(component_row(out, r, 1), (std::vector<int>{7 + r / 2, 7 + r / 2})) << r;
    }
}

TEST_F(UpsamplerTest, ComponentNotNeededHasNoBuffer) {
    setup_frame(4, 1, {{2, 1}, {1, 1}, {1, 1}});
    record.coded_colour_space = ColourSpace::ycbcr;
    record.output_colour_space = ColourSpace::greyscale;
    init_colour_deconverter(&record);
    init_upsampler(&record);
    record.upsampler->begin_pass(&record);
    auto* in = allocate<SampleArray>(3);
    in[0] = input({{{1, 2, 3, 4}}})[0];
    in[1] = in[2] = nullptr; // never read
    SampleArray out = sample_rows(4, 1);
    uint32_t groups = 0, rows = 0;
    record.upsampler->upsample_rows(&record, in, &groups, 1, out, &rows, 1);
    EXPECT_EQ(std::vector<int>(out[0], out[0] + 4), (std::vector<int>{1, 2, 3, 4}));
}

} // namespace
} // namespace zendra::jpeg::output_test
