// The order of the public calls: rows asked for after the last, too few
// rows at finish, buffered-image passes and the state checks.
#include <gtest/gtest.h>

#include "jpeg/decompress/decompress_master.h"
#include "tests/jpeg_decompress_input/round_trip_support.h"

namespace zendra::jpeg::test {
namespace {

// Runs the public decompression calls in valid and invalid orders on one small picture, compressed
// once as a single-scan stream and once as a progressive one. Each test installs a stream as the
// record's source, reads the header, changes settings on the record if it needs to, and only then
// begins decompression. Rows come out through a shared row loop or the test's own calls. Warnings
// gather in the fixture's message list, while fatal messages arrive as exceptions whose code and
// parameters are compared. The record carries its state from call to call, so the order of
// statements inside a test matters.
class DecompressCallsTest : public DecoderTest {
  protected:
    // The base set-up has to come first, because it creates the record and its error manager. Both
    // streams come from the same settings object with only the progressive flag changed, so one
    // reference picture serves for either.
    void SetUp() override {
        DecoderTest::SetUp();
        CompressSettings s;
        s.width = 24;
        s.height = 16;
        picture = test_picture(s.width, s.height, 3);
        baseline = compress_picture(picture, s);
        s.progressive = true;
        progressive = compress_picture(picture, s);
    }

    // Reads every row, one call per row.
    void read_all_rows() {
        // The buffer holds one row of three bytes per pixel and each call overwrites it, so this
        // suits tests that need the rows consumed but not their content. Decompression or an
        // output pass must already have begun, since the loop relies on the output width, height
        // and row counter.
        std::vector<uint8_t> row(size_t{record.out_width} * 3);
        SampleRow rows[1] = {row.data()};
        while (record.output_row < record.out_height)
            ASSERT_EQ(decompress_rows(&record, rows, 1), 1u);
    }

    std::vector<uint8_t> picture, baseline, progressive;
};

TEST_F(DecompressCallsTest, RowsAfterTheLastWarnAndChangeNothing) {
    use_stream(baseline);
    ASSERT_EQ(read_header(), header_image);
    ASSERT_TRUE(begin_decompression(&record));
    read_all_rows();
    std::vector<uint8_t> row(24 * 3);
    SampleRow rows[1] = {row.data()};
    // A surplus call is no fatal error: it returns 0 rows, adds warning 127 and leaves the row
    // counter at 16, so finishing still succeeds.
    EXPECT_EQ(decompress_rows(&record, rows, 1), 0u);
    EXPECT_EQ(messages.codes(), std::vector<int>{127});
    EXPECT_EQ(record.output_row, 16u);
    EXPECT_TRUE(finish_decompression(&record));
    EXPECT_EQ(record.state, state_decompress_idle);
}

TEST_F(DecompressCallsTest, FinishingBeforeTheLastRow) {
    use_stream(baseline);
    ASSERT_EQ(read_header(), header_image);
    ASSERT_TRUE(begin_decompression(&record));
    EXPECT_EQ(fatal_code([&] { finish_decompression(&record); }), 70);
}

TEST_F(DecompressCallsTest, MultiScanStreamIsAbsorbedInBegin) {
    use_stream(progressive);
    ASSERT_EQ(read_header(), header_image);
    EXPECT_TRUE(stream_has_multiple_scans(&record));
    EXPECT_FALSE(is_input_complete(&record));
    ASSERT_TRUE(begin_decompression(&record));
    EXPECT_TRUE(is_input_complete(&record));
    EXPECT_EQ(record.output_scan_index, record.input_scan_index);
    EXPECT_GT(record.input_scan_index, 1);

    // Aborting gives up the unfinished image but keeps the record, which can then take a second
    // stream.
    abort_decompressor(&record);
    use_stream(baseline);
    ASSERT_EQ(read_header(), header_image);
    EXPECT_FALSE(stream_has_multiple_scans(&record));
    ASSERT_TRUE(begin_decompression(&record));
    EXPECT_FALSE(is_input_complete(&record)); // read during the row calls
}

TEST_F(DecompressCallsTest, CallsOutOfOrder) {
    // The first parameter of message 22 is the state the call found: 200 before a header is read,
    // 202 after. A refused call leaves that state as it was, so the checks can follow one another
    // on one record.
    EXPECT_EQ(expect_fatal(22, [&] { begin_decompression(&record); })[0], 200);
    EXPECT_EQ(expect_fatal(22, [&] { compute_output_dimensions(&record); })[0], 200);
    EXPECT_EQ(expect_fatal(22, [&] { stream_has_multiple_scans(&record); })[0], 200);
    use_stream(baseline);
    ASSERT_EQ(read_header(), header_image);
    std::vector<uint8_t> row(24 * 3);
    SampleRow rows[1] = {row.data()};
    EXPECT_EQ(expect_fatal(22, [&] { decompress_rows(&record, rows, 1); })[0], 202);
    EXPECT_EQ(expect_fatal(22, [&] { finish_decompression(&record); })[0], 202);
    EXPECT_EQ(expect_fatal(22, [&] { install_new_colourmap(&record); })[0], 202);
}

TEST_F(DecompressCallsTest, BufferedPassesShowEachScan) {
    use_stream(progressive);
    ASSERT_EQ(read_header(), header_image);
    // Buffered mode must be chosen between reading the header and beginning; begin then stops in
    // the idle state between passes instead of starting output.
    record.buffered_mode = true;
    ASSERT_TRUE(begin_decompression(&record));
    EXPECT_EQ(record.state, state_buffered_idle);
    // Scan 0 shows scan 1; after the end a number past the last shows the last.
    ASSERT_TRUE(begin_output_pass(&record, 0));
    EXPECT_EQ(record.output_scan_index, 1);
    read_all_rows();
    ASSERT_TRUE(end_output_pass(&record));
    while (!is_input_complete(&record))
        consume_stream_input(&record);
    ASSERT_TRUE(begin_output_pass(&record, 1000));
    EXPECT_EQ(record.output_scan_index, record.input_scan_index);
    std::vector<uint8_t> image(picture.size());
    std::vector<SampleRow> rows(16);
    // Rows lie 24 * 3 = 72 bytes apart, so the last of the 16 starts at byte 1080 of 1152.
    for (uint32_t y = 0; y < 16; ++y)
        rows[y] = image.data() + y * 24 * 3;
    // One call may deliver fewer rows than asked, so each call resumes at the pointer for the
    // current output row and asks for only what is left.
    while (record.output_row < record.out_height)
        decompress_rows(&record, rows.data() + record.output_row, 16 - record.output_row);
    EXPECT_GT(psnr(image, picture), 30);
    // All rows have been read, yet finishing is refused until the pass is closed. The refusal
    // leaves the pass intact, so it can still be ended normally.
    EXPECT_EQ(fatal_code([&] { finish_decompression(&record); }), 22); // the pass is open
    ASSERT_TRUE(end_output_pass(&record));
    EXPECT_TRUE(finish_decompression(&record));
    EXPECT_TRUE(messages.warnings.empty());
}

TEST_F(DecompressCallsTest, OutputDimensionsAndBlockSizes) {
    use_stream(baseline);
    ASSERT_EQ(read_header(), header_image);
    // Scales round up to whole eighths and stay between 1/8 and 16/8: 3/16 becomes 2/8 and gives
    // 24 * 2 / 8 = 6 pixels, 17/8 is held to 16/8 and gives 48, and 0/8 is raised to 1/8 and gives
    // 3. Chroma blocks are twice the luma size except at 16/8, where they stay at 16 and the
    // chroma width is half the output's, 24 of 48.
    struct Case {
        uint32_t n, d, width;
        int luma, chroma_h, chroma_v;
    } cases[] = {
        {8, 8, 24, 8, 16, 16},   {1, 8, 3, 1, 2, 2}, {3, 16, 6, 2, 4, 4},
        {17, 8, 48, 16, 16, 16}, {0, 8, 3, 1, 2, 2}, {5, 8, 15, 5, 10, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        record.scale_numerator = c.n;
        record.scale_denominator = c.d;
        compute_output_dimensions(&record);
        EXPECT_EQ(record.out_width, c.width);
        EXPECT_EQ(record.components[0].dct_h_size, c.luma);
        EXPECT_EQ(record.components[1].dct_h_size, c.chroma_h);
        EXPECT_EQ(record.components[1].dct_v_size, c.chroma_v);
        // Chroma doubled inside its inverse DCT reaches the full width.
        EXPECT_EQ(record.components[1].sample_width,
                  c.chroma_h == 2 * c.luma ? record.out_width : record.out_width / 2);
    }
}

TEST_F(DecompressCallsTest, MergedUpsamplingRecommendsAWholeRowGroup) {
    use_stream(baseline);
    ASSERT_EQ(read_header(), header_image);
    // At 8/8 the chroma blocks grow to 16x16 and no merging applies; at
    // 16/8 all blocks are 16x16 and the 2x2 luma merges.
    record.triangle_upsampling = false;
    compute_output_dimensions(&record);
    EXPECT_EQ(record.recommended_row_group, 1);
    record.scale_numerator = 2;
    record.scale_denominator = 1;
    compute_output_dimensions(&record);
    EXPECT_EQ(record.recommended_row_group, 2);
    // The scale stays at 2/1, so the drop back to one row comes from triangle upsampling alone.
    record.triangle_upsampling = true;
    compute_output_dimensions(&record);
    EXPECT_EQ(record.recommended_row_group, 1);
}

TEST_F(DecompressCallsTest, ColourMappedRawOutputIsRefused) {
    use_stream(baseline);
    ASSERT_EQ(read_header(), header_image);
    record.reduce_colours = true;
    record.raw_output = true;
    EXPECT_EQ(fatal_code([&] { begin_decompression(&record); }), 49);
}

// Huffman-coded data under an arithmetic frame header is only nonsense to
// the arithmetic decoder: the image still comes out, whatever it shows.
TEST_F(DecompressCallsTest, HuffmanDataUnderAnArithmeticFrameStillDecodes) {
    // The edit works on a copy and changes only the frame marker, from baseline Huffman (FF C0) to
    // sequential arithmetic (FF C9); tables and scan data stay as they were.
    std::vector<uint8_t> stream = baseline;
    for (size_t i = 0; i + 1 < stream.size(); ++i)
        if (stream[i] == 0xFF && stream[i + 1] == 0xC0)
            stream[i + 1] = 0xC9;
    use_stream(stream);
    const DecodedImage image =
        decompress_all(&record, [](DecompressRecord* r) { EXPECT_TRUE(r->arithmetic_coding); });
    EXPECT_EQ(image.width, record.width);
    EXPECT_EQ(record.state, state_decompress_idle);
}

} // namespace
} // namespace zendra::jpeg::test
