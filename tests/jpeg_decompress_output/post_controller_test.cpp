// The post-processing controller between a stand-in upsampler that labels
// each row it writes with its image row and a stand-in quantiser that
// records the rows it maps: the prescan's progress without output, the final
// pass that stops at the image height even inside a strip and after a
// partial strip, one-pass quantising through the strip buffer, and the
// buffer modes it refuses.
#include <gtest/gtest.h>

#include <vector>

#include "jpeg/decompress/post_controller.h"
#include "tests/jpeg_decompress_output/output_fixture.h"

namespace zendra::jpeg::output_test {
namespace {

struct PostHarness {
    Upsampler upsampler{};
    ColourQuantizer quantizer{};
    uint32_t rows_upsampled = 0;
    std::vector<int> quantized;  // labels of the rows mapped, in order
    int rows_without_output = 0; // rows only counted (prescan)

    static PostHarness* of(DecompressRecord* record) {
        return static_cast<PostHarness*>(record->user_data);
    }

    void install(DecompressRecord* record) {
        record->user_data = this;
        // At most one row group (max_v_sampling rows) a call, up to the height.
        upsampler.upsample_rows = [](DecompressRecord* r, SampleImage, uint32_t* in_counter,
                                     uint32_t, SampleArray out, uint32_t* out_counter,
                                     uint32_t out_available) {
            PostHarness* h = of(r);
            const uint32_t group = static_cast<uint32_t>(r->max_v_sampling);
            uint32_t n = group - h->rows_upsampled % group;
            n = std::min(n, r->out_height - h->rows_upsampled);
            n = std::min(n, out_available > *out_counter ? out_available - *out_counter : 0);
            for (uint32_t i = 0; i < n; ++i)
                out[*out_counter + i][0] = static_cast<Sample>(h->rows_upsampled++);
            *out_counter += n;
            if (h->rows_upsampled % group == 0)
                ++*in_counter;
        };
        quantizer.quantize_rows = [](DecompressRecord* r, SampleArray in, SampleArray out,
                                     int count) {
            PostHarness* h = of(r);
            for (int i = 0; i < count; ++i) {
                h->quantized.push_back(in[i][0]);
                if (out != nullptr)
                    out[i][0] = in[i][0];
                else
                    ++h->rows_without_output;
            }
        };
        record->upsampler = &upsampler;
        record->colour_quantizer = &quantizer;
    }
};

class PostControllerTest : public OutputTest {
  protected:
    // A frame of `height` output rows whose strips are `strip` rows high.
    void setup(uint32_t height, int strip, bool reduce) {
        setup_frame(2, height, {{1, strip}});
        record.colour_component_count = 3;
        record.reduce_colours = reduce;
        harness.install(&record);
    }

    // Runs the pass, each call offering `room` rows, until `rows` reach the
    // image height; returns the labels of the output rows.
    std::vector<int> run(BufferMode mode, uint32_t room) {
        record.post_processor->begin_pass(&record, mode);
        SampleArray out = sample_rows(6, record.out_height + 8);
        uint32_t groups = 0, rows = 0;
        for (int guard = 0; rows < record.out_height && guard < 1000; ++guard)
            record.post_processor->process_rows(&record, nullptr, &groups, 1, out, &rows,
                                                rows + room);
        // A call past the end delivers nothing more.
        record.post_processor->process_rows(&record, nullptr, &groups, 1, out, &rows, rows + room);
        EXPECT_EQ(rows, record.out_height);
        std::vector<int> labels;
        for (uint32_t r = 0; r < rows; ++r)
            labels.push_back(out[r][0]);
        return labels;
    }

    static std::vector<int> iota(int n) {
        std::vector<int> v(n);
        for (int i = 0; i < n; ++i)
            v[i] = i;
        return v;
    }

    PostHarness harness;
};

TEST_F(PostControllerTest, TwoPassPrescanThenFinalPassStopsAtImageHeight) {
    for (uint32_t room : {1u, 2u, 3u, 5u, 100u}) {
        SCOPED_TRACE(::testing::Message() << "room " << room);
        setup(6, 4, true); // strips of 4 rows: the second holds 2 image rows
        init_post_controller(&record, true);
        ASSERT_NE(memory()->virtual_sample_arrays, nullptr);
        EXPECT_EQ(memory()->virtual_sample_arrays->total_rows, 8u) << "rounded to strips";
        memory()->realize_virtual_arrays(&record);

        // Prescan: rows counted for the caller, none written.
        record.post_processor->begin_pass(&record, BufferMode::save_and_pass);
        uint32_t groups = 0, rows = 0;
        for (int guard = 0; rows < 6 && guard < 100; ++guard)
            record.post_processor->process_rows(&record, nullptr, &groups, 1, nullptr, &rows, 0);
        EXPECT_EQ(rows, 6u);
        EXPECT_EQ(harness.rows_without_output, 6);
        EXPECT_EQ(harness.quantized, iota(6));

        // Final pass: a first call for one row leaves the second strip
        // partly read; later calls stop at row 6, not at the strip's end.
        harness.quantized.clear();
        EXPECT_EQ(run(BufferMode::crank_output, room), iota(6));
        EXPECT_EQ(harness.quantized, iota(6));
        abort_codec(&record);
        harness = PostHarness{};
    }
}

TEST_F(PostControllerTest, OnePassQuantisesEachStrip) {
    for (uint32_t room : {1u, 3u, 100u}) {
        setup(7, 2, true);
        init_post_controller(&record, false);
        EXPECT_EQ(memory()->virtual_sample_arrays, nullptr);
        EXPECT_EQ(run(BufferMode::pass_through, room), iota(7));
        EXPECT_EQ(harness.rows_without_output, 0);
        abort_codec(&record);
        harness = PostHarness{};
    }
}

// A two-pass array quantised in one pass serves its first strip as the
// strip buffer.
TEST_F(PostControllerTest, OnePassOverATwoPassArray) {
    setup(5, 2, true);
    init_post_controller(&record, true);
    memory()->realize_virtual_arrays(&record);
    EXPECT_EQ(run(BufferMode::pass_through, 100), iota(5));
}

TEST_F(PostControllerTest, WithoutQuantisingTheUpsamplerIsTheRowOperation) {
    setup(4, 2, false);
    init_post_controller(&record, false);
    record.post_processor->begin_pass(&record, BufferMode::pass_through);
    EXPECT_EQ(record.post_processor->process_rows, harness.upsampler.upsample_rows);
}

TEST_F(PostControllerTest, RefusedBufferModes) {
    setup(4, 2, true);
    init_post_controller(&record, false);
    for (BufferMode mode : {BufferMode::crank_output, BufferMode::save_and_pass,
                            BufferMode::save_source, static_cast<BufferMode>(9)})
        EXPECT_EQ(test::fatal_code([&] { record.post_processor->begin_pass(&record, mode); }), 4)
            << static_cast<int>(mode);
}

} // namespace
} // namespace zendra::jpeg::output_test
