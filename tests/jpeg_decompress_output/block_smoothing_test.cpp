// Block smoothing: the estimate arithmetic (in 64 bits, capped by the
// missing bits), the decision to smooth at the start of an output pass, and
// the estimates a smoothed output pass hands to the kernels for hand-worked
// neighbourhoods of DC values, at the image's edges too.
#include <gtest/gtest.h>

#include <vector>

#include "jpeg/decompress/block_smoothing.h"
#include "jpeg/decompress/coefficient_controller.h"
#include "tests/jpeg_decompress_output/coefficient_harness.h"
#include "tests/jpeg_decompress_output/output_fixture.h"

namespace zendra::jpeg::output_test {
namespace {

struct EstimateCase {
    int64_t num;
    int64_t q;
    int32_t bits;
    int16_t expected;
};

TEST(SmoothingEstimate, RoundsCapsAndSaturates) {
    const EstimateCase cases[] = {
        {1152, 4, -1, 1},   // (512 + 1152) / 1024
        {-1152, 4, -1, -1}, // the same magnitude, negated
        {383, 1, -1, 1},    // (128 + 383) / 256 = 1.996 truncates
        {384, 1, -1, 2},
        {127, 1, -1, 0},
        {-17280, 1, -1, -68},
        {-17280, 1, 3, -7}, // capped at 2^3 - 1 before the sign
        {17280, 1, 7, 68},  // 68 < 128: no cap
        {17280, 1, 6, 63},
        // 36 x 65535 x 65535 overflows 32 bits; the estimate does not.
        {36LL * 65535 * 65535, 1, -1, 32767},
        {-36LL * 65535 * 65535, 1, -1, -32767},
        {36LL * 65535 * 65535, 1, 5, 31},
        {36LL * 65535 * 65535, 1, 15, 32767},
        {36LL * 65535 * 65535, 1, 99, 32767},    // a hostile bit count
        {36LL * 65535 * 65535, 65535, -1, 9216}, // (128 q + num) / 256 q
    };
    for (const EstimateCase& c : cases)
        EXPECT_EQ(smoothing_estimate(c.num, c.q, c.bits), c.expected)
            << "num " << c.num << " q " << c.q << " bits " << c.bits;
}

class SmoothingTest : public OutputTest {
  protected:
    // A one-component progressive frame of block_columns x block_rows blocks.
    void setup_blocks(uint32_t columns, uint32_t rows) {
        setup_frame(columns * 8, rows * 8, {{1, 1}});
        harness.install(&record);
        record.progressive = true;
        record.interblock_smoothing = true;
        progress = allocate<int[64]>(1);
        for (int& bit : progress[0])
            bit = 0;
        record.coefficient_progress = progress;
        table = latch_table(0, 1);
    }

    // Stores `dc` (row by row) and the value 5 at the (block, position)
    // pairs of `extra` into the whole-image array through the input side.
    void fill(const std::vector<int>& dc, const std::vector<std::pair<int, int>>& extra = {}) {
        init_decompress_coefficient_controller(&record, true);
        memory()->realize_virtual_arrays(&record);
        setup_scan({0});
        record.input_scan_index = 1;
        record.coef_controller->begin_input_pass(&record);
        uint32_t n = 0;
        harness.decode = [&](DecompressRecord*, BlockRow* blocks) {
            (*blocks[0])[0] = static_cast<Coefficient>(dc[n]);
            for (auto [block, position] : extra)
                if (block == static_cast<int>(n))
                    (*blocks[0])[position] = 5;
            ++n;
            return true;
        };
        while (record.coef_controller->buffer_scan_row(&record) == 3) {
        }
    }

    void output_pass() {
        record.input_scan_index = 2; // input is ahead of this pass
        record.output_scan_index = 1;
        record.coef_controller->begin_output_pass(&record);
        auto* buffers = allocate<SampleArray>(1);
        buffers[0] = sample_rows(record.components[0].block_columns * 8, 8);
        int result;
        while ((result = record.coef_controller->output_row(&record, buffers)) == 3) {
        }
        ASSERT_EQ(result, 4);
    }

    void run_pass(const std::vector<int>& dc, const std::vector<std::pair<int, int>>& extra = {}) {
        fill(dc, extra);
        output_pass();
    }

    // The coefficients at natural positions 1, 8, 16, 9, 2 of the kernel's
    // block for block `b` in raster order.
    std::array<int, 5> estimates(size_t b) const {
        const auto& c = harness.calls.at(b).coefficients;
        return {c[1], c[8], c[16], c[9], c[2]};
    }

    void set_missing_bits(int bits) {
        for (int k = 1; k <= 5; ++k)
            progress[0][k] = bits;
    }

    CoefficientHarness harness;
    int (*progress)[64] = nullptr;
    QuantTable* table = nullptr;
};

using Estimates = std::array<int, 5>;

// A 3 x 3 neighbourhood with DC step 8 and all other steps 1:
//   0 10 20 / 30 40 60 / 60 70 100.
TEST_F(SmoothingTest, EstimatesFromTheNineNeighbouringDcValues) {
    setup_blocks(3, 3);
    table->values[0] = 8;
    set_missing_bits(-1); // nothing of them arrived: no cap
    run_pass({0, 10, 20, 30, 40, 60, 60, 70, 100});
    ASSERT_EQ(harness.calls.size(), 9u);
    // Centre: 36*8*(30-60), 36*8*(10-70), 9*8*(10+70-80), 5*8*(0-20-60+100),
    // 9*8*(30+60-80), each (128 + |num|) / 256 with num's sign.
    EXPECT_EQ(estimates(4), (Estimates{-34, -68, 0, 3, 3}));
    // Top-left corner: the row above and the column left are its own.
    EXPECT_EQ(estimates(0), (Estimates{-11, -34, 8, 0, 3}));
    // The stored blocks keep their zeros: a plain pass sees none of it.
    record.interblock_smoothing = false;
    output_pass();
    ASSERT_EQ(harness.calls.size(), 18u);
    EXPECT_EQ(estimates(13), (Estimates{0, 0, 0, 0, 0}));
    EXPECT_EQ(harness.calls[13].coefficients[0], 40);
}

// One block wide: left and right are the block itself, so positions 1 and 2
// stay 0; the first row looks up to itself, the last down to itself.
TEST_F(SmoothingTest, OneBlockWideImageUsesItsOwnBlockAtEveryEdge) {
    setup_blocks(1, 3);
    table->values[0] = 4;
    table->values[8] = 2;
    set_missing_bits(-1);
    run_pass({10, 20, 40});
    ASSERT_EQ(harness.calls.size(), 3u);
    EXPECT_EQ(estimates(0), (Estimates{0, -3, 1, 0, 0}));
    EXPECT_EQ(estimates(1), (Estimates{0, -8, 1, 0, 0}));
    EXPECT_EQ(estimates(2), (Estimates{0, -6, -3, 0, 0}));
}

TEST_F(SmoothingTest, MissingBitsCapTheEstimate) {
    setup_blocks(1, 3);
    table->values[0] = 4;
    table->values[8] = 2;
    set_missing_bits(2);
    run_pass({10, 20, 40});
    EXPECT_EQ(estimates(1), (Estimates{0, -3, 1, 0, 0}));
}

TEST_F(SmoothingTest, CoefficientAlreadyNonZeroIsKept) {
    setup_blocks(1, 3);
    table->values[0] = 4;
    table->values[8] = 2;
    set_missing_bits(-1);
    run_pass({10, 20, 40}, {{1, 8}});
    EXPECT_EQ(estimates(1), (Estimates{0, 5, 1, 0, 0}));
}

TEST_F(SmoothingTest, ExactCoefficientsGetNoEstimate) {
    setup_blocks(1, 3);
    table->values[0] = 4;
    set_missing_bits(0);
    progress[0][2] = -1; // only position 8 still inexact: 36*4*(10-40) / 256
    run_pass({10, 20, 40});
    EXPECT_EQ(estimates(1), (Estimates{0, -17, 0, 0, 0}));
}

// When smoothing is refused the plain routine transforms the stored blocks.
TEST_F(SmoothingTest, OutputPassWithoutSmoothingLeavesBlocksAsStored) {
    setup_blocks(1, 3);
    table->values[0] = 4;
    set_missing_bits(-1);
    record.interblock_smoothing = false;
    run_pass({10, 20, 40});
    EXPECT_EQ(estimates(1), (Estimates{0, 0, 0, 0, 0}));
}

TEST_F(SmoothingTest, DecisionFollowsStreamTablesAndProgress) {
    setup_blocks(2, 2);
    int32_t* latch = nullptr;
    set_missing_bits(1);
    EXPECT_TRUE(can_smooth_blocks(&record, &latch));
    ASSERT_NE(latch, nullptr);
    EXPECT_EQ(latch[1], 1);
    EXPECT_EQ(latch[5], 1);

    set_missing_bits(0); // every coefficient exact
    EXPECT_FALSE(can_smooth_blocks(&record, &latch));
    set_missing_bits(-1);
    EXPECT_TRUE(can_smooth_blocks(&record, &latch));

    progress[0][0] = -1; // no DC yet
    EXPECT_FALSE(can_smooth_blocks(&record, &latch));
    progress[0][0] = 0;

    for (int position : {0, 1, 8, 16, 9, 2}) {
        table->values[position] = 0;
        EXPECT_FALSE(can_smooth_blocks(&record, &latch)) << "zero step at " << position;
        table->values[position] = 1;
    }
    table->values[3] = 0; // a position smoothing does not use
    EXPECT_TRUE(can_smooth_blocks(&record, &latch));

    record.components[0].latched_quant_table = nullptr;
    EXPECT_FALSE(can_smooth_blocks(&record, &latch));
    record.components[0].latched_quant_table = table;

    record.coefficient_progress = nullptr;
    EXPECT_FALSE(can_smooth_blocks(&record, &latch));
    record.coefficient_progress = progress;
    record.progressive = false;
    EXPECT_FALSE(can_smooth_blocks(&record, &latch));
}

} // namespace
} // namespace zendra::jpeg::output_test
