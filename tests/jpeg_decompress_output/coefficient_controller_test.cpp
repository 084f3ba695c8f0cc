// The coefficient controller in both modes, driven by stand-in decoder,
// input controller and kernels: which blocks reach the kernels and where
// their samples go, dummy blocks, components not needed, suspension in the
// middle of an MCU row, waiting for input and the end of the image.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "jpeg/decompress/coefficient_controller.h"
#include "tests/jpeg_decompress_output/coefficient_harness.h"
#include "tests/jpeg_decompress_output/output_fixture.h"

namespace zendra::jpeg::output_test {
namespace {

struct FrameCase {
    const char* name;
    uint32_t width;
    uint32_t height;
    std::vector<ComponentSpec> components;
    std::vector<int> scan; // one scan of these components
    int min_dct;
};

void PrintTo(const FrameCase& c, std::ostream* os) {
    *os << c.name;
}

const FrameCase frame_cases[] = {
    // Partial MCUs at the right and bottom: luma 5 x 3 blocks in 3 x 2 MCUs.
    {"ycc_420_partial", 40, 24, {{2, 2}, {1, 1}, {1, 1}}, {0, 1, 2}, 8},
    {"grey_odd_size", 17, 9, {{1, 1}}, {0}, 8},
    // One component with sampling 2x2: two MCU lines per MCU row, one in the last.
    {"grey_sampled_2x2", 20, 20, {{2, 2}}, {0}, 8},
    {"ycc_422_half_scale", 36, 20, {{2, 1, 4, 4}, {1, 1, 8, 4}, {1, 1, 8, 4}}, {0, 1, 2}, 4},
    {"four_components", 24, 16, {{1, 2}, {1, 1}, {1, 1}, {1, 2}}, {0, 1, 2, 3}, 8},
};

class CoefficientControllerTest : public OutputTest {
  protected:
    void setup(const FrameCase& c) {
        setup_frame(c.width, c.height, c.components, c.min_dct, c.min_dct);
        harness.install(&record);
        setup_scan(c.scan);
    }

    // One MCU row of sample rows per component, as the main controller has.
    SampleImage mcu_row_buffers() {
        auto* buffers = allocate<SampleArray>(record.component_count);
        for (int ci = 0; ci < record.component_count; ++ci) {
            const ComponentInfo& c = record.components[ci];
            buffers[ci] = sample_rows(c.block_columns * c.dct_h_size, c.v_sampling * c.dct_v_size);
        }
        return buffers;
    }

    // Every kernel call names a real block of a needed component, at the
    // rows and column of its place in the MCU row; each such block comes
    // exactly once.
    void expect_every_real_block_once(SampleImage buffers, uint32_t mcu_row_of(const KernelCall&)) {
        std::map<int, int> seen;
        for (const KernelCall& call : harness.calls) {
            const ComponentInfo& c = record.components[call.component];
            const int code = call.coefficients[0];
            ASSERT_EQ(code / 4096, call.component);
            const uint32_t bx = code % 64, by = code % 4096 / 64;
            ASSERT_LT(bx, c.block_columns) << "dummy block transformed";
            ASSERT_LT(by, c.block_rows) << "dummy block transformed";
            const uint32_t row_in_mcu_row = by - mcu_row_of(call) * c.v_sampling;
            EXPECT_EQ(call.rows, buffers[c.index] + row_in_mcu_row * c.dct_v_size);
            EXPECT_EQ(call.column, bx * c.dct_h_size);
            ++seen[code];
        }
        size_t expected = 0;
        for (int ci = 0; ci < record.component_count; ++ci) {
            const ComponentInfo& c = record.components[ci];
            if (!c.needed)
                continue;
            expected += size_t{c.block_columns} * c.block_rows;
        }
        EXPECT_EQ(seen.size(), expected);
        for (const auto& [code, count] : seen)
            EXPECT_EQ(count, 1) << "block code " << code;
    }

    CoefficientHarness harness;
};

class SinglePass : public CoefficientControllerTest,
                   public ::testing::WithParamInterface<FrameCase> {};

uint32_t input_row_of(const KernelCall& call) {
    return call.input_mcu_row;
}
uint32_t output_row_of(const KernelCall& call) {
    return call.output_mcu_row;
}

TEST_P(SinglePass, TransformsEveryRealBlockInItsPlace) {
    setup(GetParam());
    uint32_t mcus = 0;
    harness.decode = [&](DecompressRecord* r, BlockRow* blocks) {
        for (int b = 0; b < r->mcu_block_count; ++b)
            for (Coefficient v : *blocks[b])
                EXPECT_EQ(v, 0) << "the decoder expects zeroed blocks";
        return decode_block_codes(r, blocks, &mcus);
    };
    init_decompress_coefficient_controller(&record, false);
    EXPECT_EQ(record.coef_controller->coefficient_arrays, nullptr);
    record.coef_controller->begin_input_pass(&record);
    record.coef_controller->begin_output_pass(&record);
    SampleImage buffers = mcu_row_buffers();
    for (uint32_t row = 0; row < record.total_mcu_rows; ++row) {
        const int expected = row + 1 < record.total_mcu_rows ? 3 : 4;
        ASSERT_EQ(record.coef_controller->output_row(&record, buffers), expected);
    }
    EXPECT_EQ(record.output_mcu_row, record.total_mcu_rows);
    EXPECT_EQ(harness.end_scan_calls, 1);
    EXPECT_EQ(mcus, record.mcu_columns * record.scan_mcu_rows);
    expect_every_real_block_once(buffers, input_row_of);
}

// Every third decode fails once after scribbling on its blocks; the MCU is
// decoded again from zeroed blocks and the result is as without suspension.
TEST_P(SinglePass, ResumesASuspendedMcuAtItsLineAndColumn) {
    setup(GetParam());
    uint32_t mcus = 0;
    int attempts = 0;
    harness.decode = [&](DecompressRecord* r, BlockRow* blocks) {
        for (int b = 0; b < r->mcu_block_count; ++b)
            for (Coefficient v : *blocks[b])
                EXPECT_EQ(v, 0);
        if (++attempts % 3 == 0) {
            (*blocks[0])[5] = 77;
            return false;
        }
        return decode_block_codes(r, blocks, &mcus);
    };
    init_decompress_coefficient_controller(&record, false);
    record.coef_controller->begin_input_pass(&record);
    record.coef_controller->begin_output_pass(&record);
    SampleImage buffers = mcu_row_buffers();
    int suspensions = 0;
    for (uint32_t row = 0; row < record.total_mcu_rows;) {
        const int result = record.coef_controller->output_row(&record, buffers);
        if (result == 0) {
            ++suspensions;
            continue;
        }
        ++row;
        ASSERT_EQ(result, row < record.total_mcu_rows ? 3 : 4);
    }
    EXPECT_EQ(suspensions, attempts / 3);
    for (const KernelCall& call : harness.calls)
        EXPECT_EQ(call.coefficients[5], 0);
    expect_every_real_block_once(buffers, input_row_of);
}

std::string frame_name(const ::testing::TestParamInfo<FrameCase>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Frames, SinglePass, ::testing::ValuesIn(frame_cases), frame_name);

TEST_F(CoefficientControllerTest, ComponentNotNeededIsDecodedButNotTransformed) {
    setup(frame_cases[0]);
    record.components[1].needed = false;
    record.components[2].needed = false;
    uint32_t mcus = 0;
    harness.decode = [&](DecompressRecord* r, BlockRow* blocks) {
        return decode_block_codes(r, blocks, &mcus);
    };
    init_decompress_coefficient_controller(&record, false);
    record.coef_controller->begin_input_pass(&record);
    record.coef_controller->begin_output_pass(&record);
    SampleImage buffers = mcu_row_buffers();
    while (record.coef_controller->output_row(&record, buffers) != 4) {
    }
    for (const KernelCall& call : harness.calls)
        EXPECT_EQ(call.component, 0);
    expect_every_real_block_once(buffers, input_row_of);
}

// Whole-image mode: a luma scan and an interleaved chroma scan fill the
// arrays; output rows wait for input rows and transform every real block.
TEST_F(CoefficientControllerTest, WholeImageScansFillArraysThatOutputPassesTransform) {
    setup_frame(40, 40, {{2, 2}, {1, 1}, {1, 1}});
    harness.install(&record);
    init_decompress_coefficient_controller(&record, true);
    ASSERT_NE(record.coef_controller->coefficient_arrays, nullptr);
    memory()->realize_virtual_arrays(&record);

    uint32_t mcus = 0;
    harness.decode = [&](DecompressRecord* r, BlockRow* blocks) {
        return decode_block_codes(r, blocks, &mcus);
    };
    record.input_scan_index = 1;
    setup_scan({0});
    record.coef_controller->begin_input_pass(&record);
    int result;
    while ((result = record.coef_controller->buffer_scan_row(&record)) == 3) {
    }
    EXPECT_EQ(result, 4);
    EXPECT_EQ(mcus, 5u * 5u);

    // The chroma scan is read as output asks for it.
    record.input_scan_index = 2;
    setup_scan({1, 2});
    mcus = 0;
    record.coef_controller->begin_input_pass(&record);
    harness.consume = [](DecompressRecord* r) { return r->coef_controller->buffer_scan_row(r); };
    harness.end_scan = [](DecompressRecord* r) {
        r->input_controller->end_of_image_reached = true;
    };

    record.output_scan_index = 2;
    record.coef_controller->begin_output_pass(&record);
    SampleImage buffers = mcu_row_buffers();
    for (uint32_t row = 0; row < record.total_mcu_rows; ++row) {
        ASSERT_EQ(record.coef_controller->output_row(&record, buffers),
                  row + 1 < record.total_mcu_rows ? 3 : 4);
        EXPECT_EQ(record.input_mcu_row, row + 1) << "input one MCU row ahead of output";
    }
    expect_every_real_block_once(buffers, output_row_of);
}

// An output pass that asks for a scan the stream never brings ends its wait
// at the end of the image instead of consuming for ever.
TEST_F(CoefficientControllerTest, BufferedOutputStopsWaitingAtEndOfImage) {
    for (bool smoothing : {false, true}) {
        SCOPED_TRACE(smoothing ? "smoothed" : "plain");
        setup_frame(16, 16, {{1, 1}});
        harness = CoefficientHarness{};
        harness.install(&record);
        record.progressive = true;
        auto* progress = allocate<int[64]>(1);
        for (int& bit : progress[0])
            bit = 1;
        record.coefficient_progress = progress;
        latch_table(0, 1);
        record.interblock_smoothing = smoothing;
        init_decompress_coefficient_controller(&record, true);
        memory()->realize_virtual_arrays(&record);
        record.input_scan_index = 1;
        record.output_scan_index = 2;
        harness.consume = [](DecompressRecord* r) {
            r->input_controller->end_of_image_reached = true;
            return 2;
        };
        record.coef_controller->begin_output_pass(&record);
        SampleImage buffers = mcu_row_buffers();
        EXPECT_EQ(record.coef_controller->output_row(&record, buffers), 3);
        EXPECT_EQ(record.coef_controller->output_row(&record, buffers), 4);
        EXPECT_EQ(harness.consume_calls, 1);
        EXPECT_EQ(harness.calls.size(), 4u);
        abort_codec(&record);
    }
}

// A suspension of the input side during the wait returns 0 and transforms
// nothing; the repeated call goes on.
TEST_F(CoefficientControllerTest, BufferedOutputSuspendsWithInput) {
    setup_frame(16, 8, {{1, 1}});
    harness.install(&record);
    init_decompress_coefficient_controller(&record, true);
    memory()->realize_virtual_arrays(&record);
    setup_scan({0});
    record.input_scan_index = record.output_scan_index = 1;
    record.coef_controller->begin_input_pass(&record);
    record.coef_controller->begin_output_pass(&record);
    uint32_t mcus = 0;
    bool suspend = true;
    harness.decode = [&](DecompressRecord* r, BlockRow* blocks) {
        if (std::exchange(suspend, false))
            return false;
        return decode_block_codes(r, blocks, &mcus);
    };
    harness.consume = [](DecompressRecord* r) { return r->coef_controller->buffer_scan_row(r); };
    SampleImage buffers = mcu_row_buffers();
    EXPECT_EQ(record.coef_controller->output_row(&record, buffers), 0);
    EXPECT_TRUE(harness.calls.empty());
    EXPECT_EQ(record.coef_controller->output_row(&record, buffers), 4);
    EXPECT_EQ(harness.calls.size(), 2u);
}

} // namespace
} // namespace zendra::jpeg::output_test
