// The marker reader: the first bytes of a stream, bytes between markers,
// the checks of each segment, and the tables it stores.
#include <gtest/gtest.h>

#include "tests/jpeg_decompress_input/decoder_fixture.h"
#include "tests/jpeg_decompress_input/stream_builder.h"

namespace zendra::jpeg::test {
namespace {

using MarkerReaderTest = DecoderTest;

// Complete from SOI to EOI but without a frame, so reading it ends either in header_tables_only
// or, when an image is required, in a fatal error.
Bytes tables_only_stream() {
    return StreamBuilder().soi().dqt(0).standard_dht().eoi().bytes;
}

// The first byte of the SOI marker is overwritten, leaving 44 D8 at the start. The reader treats
// that pair as FF D8 and goes on as usual.
TEST_F(MarkerReaderTest, FirstByteDIsReadAsFF) {
    Bytes stream = StreamBuilder().grey_baseline_header(8, 8).eoi().bytes;
    stream[0] = 0x44;
    use_stream(stream);
    EXPECT_EQ(read_header(), header_image);
    EXPECT_EQ(record.width, 8u);
}

TEST_F(MarkerReaderTest, DFollowedByOtherThanSoiReportsFF) {
    use_stream({0x44, 0x58, 0x00, 0x00});
    std::vector<int> params = expect_fatal(56, [&] { read_header(); });
    ASSERT_GE(params.size(), 2u);
    // The message shows the first byte after the replacement, FF, and not the 44 that is in the
    // stream. The second byte is reported as it was read.
    EXPECT_EQ(params[0], 0xFF);
    EXPECT_EQ(params[1], 0x58);
}

TEST_F(MarkerReaderTest, DIsSpecialOnlyAsTheVeryFirstByte) {
    // 44 D8 between segments is two bytes of garbage, not a second SOI.
    Bytes stream = StreamBuilder().soi().raw({0x44, 0xD8}).dqt(0).eoi().bytes;
    use_stream(stream);
    EXPECT_EQ(read_header(false), header_tables_only);
    ASSERT_EQ(messages.count(120), 1);
    // Warning 120 carries the number of bytes skipped and then the marker at which reading
    // resumed, here DQT.
    EXPECT_EQ(messages.warnings[0].params[0], 2);
    EXPECT_EQ(messages.warnings[0].params[1], 0xDB);
}

// The count is 3 + 2 = 5. FF bytes in front of a marker are legal padding and add nothing to it.
TEST_F(MarkerReaderTest, ExtraneousBytesCountStuffedZerosAndNotFillBytes) {
    // 3 plain bytes + FF 00 (2) + fill bytes FF FF before the DQT marker.
    Bytes stream = StreamBuilder().soi().raw({1, 2, 3, 0xFF, 0x00, 0xFF, 0xFF}).dqt(0).eoi().bytes;
    use_stream(stream);
    EXPECT_EQ(read_header(false), header_tables_only);
    ASSERT_EQ(messages.count(120), 1);
    EXPECT_EQ(messages.warnings[0].params[0], 5);
    EXPECT_EQ(messages.warnings[0].params[1], 0xDB);
}

// A stream that must fail and the message it must raise. A first_param of -1 means that the
// message's first parameter is not compared.
struct FatalCase {
    const char* name;
    Bytes stream;
    int code;
    int first_param;
};

class FatalSegmentTest : public DecoderTest, public ::testing::WithParamInterface<FatalCase> {};

TEST_P(FatalSegmentTest, RaisesItsMessage) {
    use_stream(GetParam().stream);
    // An image is not required here, so a stream without one cannot fail for that reason and hide
    // the error the case is after.
    std::vector<int> params = expect_fatal(GetParam().code, [&] { read_header(false); });
    if (GetParam().first_param >= 0 && !params.empty()) {
        EXPECT_EQ(params[0], GetParam().first_param);
    }
}

// The counts are 255 codes of length 16 and 2 of length 15. Each fits its byte, but the sum is one
// more than the 256 symbols a table can hold. All 257 symbols are present, so the segment length
// agrees with the counts and the sum is the only thing wrong.
Bytes with_counts_summing_to_257() {
    Bytes payload{0x00};
    Bytes counts(16, 0);
    counts[15] = 255;
    counts[14] = 2;
    payload.insert(payload.end(), counts.begin(), counts.end());
    payload.insert(payload.end(), 257, 0);
    return StreamBuilder().soi().segment(0xC4, payload).eoi().bytes;
}

// The smallest useful table: one code of length 1 with symbol 0. Only the slot byte decides
// whether it is accepted.
Bytes dht_with_slot(int index) {
    Bytes payload{static_cast<uint8_t>(index), 1};
    payload.insert(payload.end(), 15, 0);
    payload.push_back(0);
    return StreamBuilder().soi().segment(0xC4, payload).eoi().bytes;
}

// A segment length counts its own two bytes, so 0 and 1 are impossible; those cases are written as
// raw bytes. In DHT, 0x10 marks an AC table, so 0x14 is reported as slot 4. DAC uses indices 0 to
// 15 for DC and 16 to 31 for AC, which makes 32 the first one out of range, and 0x12 sets a lower
// bound of 2 above an upper bound of 1. SofLengthMismatch announces two components and describes
// one.
const FatalCase fatal_cases[] = {
    {"TwoSoi", StreamBuilder().soi().soi().bytes, 64, -1},
    {"DriLength5", StreamBuilder().soi().segment(0xDD, {0, 4, 0}).eoi().bytes, 13, -1},
    {"DhtCountsSumTo257", with_counts_summing_to_257(), 10, -1},
    {"DhtSlot0x14", dht_with_slot(0x14), 32, 4},
    {"DhtLengthBelowTwo", StreamBuilder().soi().raw({0xFF, 0xC4, 0x00, 0x00}).eoi().bytes, 13, -1},
    {"DqtSlot4", StreamBuilder().soi().dqt(4).eoi().bytes, 33, 4},
    {"DqtShort", StreamBuilder().soi().segment(0xDB, {0, 1, 2, 3}).eoi().bytes, 13, -1},
    {"DqtLengthBelowTwo", StreamBuilder().soi().raw({0xFF, 0xDB, 0x00, 0x01}).eoi().bytes, 13, -1},
    {"DacIndex32", StreamBuilder().soi().segment(0xCC, {32, 0x10}).eoi().bytes, 30, 32},
    {"DacLowerAboveUpper", StreamBuilder().soi().segment(0xCC, {3, 0x12}).eoi().bytes, 31, 0x12},
    {"DacOddLength", StreamBuilder().soi().segment(0xCC, {3, 0x10, 4}).eoi().bytes, 13, -1},
    {"DacLengthBelowTwo", StreamBuilder().soi().raw({0xFF, 0xCC, 0x00, 0x00}).eoi().bytes, 13, -1},
    {"SofTwice",
     StreamBuilder().soi().sof(0xC0, 8, 8, {{1, 1, 1, 0}}).sof(0xC0, 8, 8, {{1, 1, 1, 0}}).bytes,
     61, -1},
    {"SofZeroWidth", StreamBuilder().soi().sof(0xC0, 0, 8, {{1, 1, 1, 0}}).bytes, 34, -1},
    {"SofNoComponents", StreamBuilder().soi().sof(0xC0, 8, 8, {}).bytes, 34, -1},
    {"SofLengthMismatch", StreamBuilder().soi().segment(0xC0, {8, 0, 8, 0, 8, 2, 1, 0x11, 0}).bytes,
     13, -1},
    {"LosslessSof", StreamBuilder().soi().sof(0xC3, 8, 8, {{1, 1, 1, 0}}).bytes, 63, 0xC3},
    {"SosBeforeSof", StreamBuilder().soi().sos({{1, 0, 0}}).bytes, 65, -1},
    {"SosLengthMismatch",
     StreamBuilder().soi().sof(0xC0, 8, 8, {{1, 1, 1, 0}}).segment(0xDA, {1, 1, 0, 0, 63}).bytes,
     13, -1},
    {"SosFiveComponents",
     StreamBuilder()
         .soi()
         .sof(0xC0, 8, 8, {{1, 1, 1, 0}})
         .sos({{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}})
         .bytes,
     13, -1},
    {"SosUnknownComponent",
     StreamBuilder().soi().sof(0xC0, 8, 8, {{1, 1, 1, 0}}).sos({{7, 0, 0}}).bytes, 5, 7},
    {"SosSameComponentTwice",
     StreamBuilder()
         .soi()
         .sof(0xC0, 8, 8, {{1, 1, 1, 0}, {2, 1, 1, 0}})
         .sos({{1, 0, 0}, {1, 0, 0}})
         .bytes,
     5, 1},
    {"ReservedMarker", StreamBuilder().soi().segment(0xF0, {}).bytes, 71, 0xF0},
    {"SofThenEoiWithoutScan", StreamBuilder().soi().sof(0xC0, 8, 8, {{1, 1, 1, 0}}).eoi().bytes, 62,
     -1},
};

INSTANTIATE_TEST_SUITE_P(Segments, FatalSegmentTest, ::testing::ValuesIn(fatal_cases),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

// The file lists values in zig-zag order, while the stored table is indexed in natural order, so a
// reader of values must go through natural_order_table to find the i-th one.
TEST_F(MarkerReaderTest, SixteenBitDqtIsStoredInNaturalOrder) {
    Bytes payload{0x12}; // precision 1, slot 2
    for (int i = 0; i < 64; ++i) {
        // The values run from 1000 (0x03E8) to 1063 (0x0427), so both bytes vary across the table
        // and a lost or swapped byte would show.
        const int value = 1000 + i; // the i-th value in zig-zag order
        // JPEG stores 16-bit values with the high byte first.
        payload.push_back(static_cast<uint8_t>(value >> 8));
        payload.push_back(static_cast<uint8_t>(value));
    }
    use_stream(StreamBuilder().soi().segment(0xDB, payload).eoi().bytes);
    EXPECT_EQ(read_header(false), header_tables_only);
    QuantTable* table = record.quant_tables[2];
    ASSERT_NE(table, nullptr);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(table->values[natural_order_table[i]], 1000 + i);
}

TEST_F(MarkerReaderTest, TablesOnlyStreamKeepsTablesAndReturnsToIdle) {
    use_stream(tables_only_stream());
    EXPECT_EQ(read_header(false), header_tables_only);
    // Back in the idle state, the record can take another stream without being aborted, and the
    // tables checked below stay in it.
    EXPECT_EQ(record.state, state_decompress_idle);
    ASSERT_NE(record.dc_huffman_tables[0], nullptr);
    ASSERT_NE(record.ac_huffman_tables[0], nullptr);
    // The counts are indexed by code length: this table has two codes of 2 bits.
    EXPECT_EQ(record.ac_huffman_tables[0]->counts[2], 2);
    ASSERT_NE(record.quant_tables[0], nullptr);
}

TEST_F(MarkerReaderTest, TablesOnlyStreamWhenAnImageIsRequired) {
    use_stream(tables_only_stream());
    expect_fatal(54, [&] { read_header(true); });
}

// The second stream refers to quantization slot 0 and Huffman slot 0 without defining either. No
// abort comes between the two streams, as the first one leaves the record idle.
TEST_F(MarkerReaderTest, TablesFromAnEarlierStreamServeTheNext) {
    use_stream(tables_only_stream());
    EXPECT_EQ(read_header(false), header_tables_only);
    // Same record, a stream without DQT or DHT: the kept tables are used.
    use_stream(StreamBuilder().soi().sof(0xC0, 8, 8, {{1, 1, 1, 0}}).sos({{1, 0, 0}}).eoi().bytes);
    EXPECT_EQ(read_header(), header_image);
}

// RST3 and marker 0x01 stand alone, with no length field. Each must be passed over as just two
// bytes, or the DQT behind them would be misread; each leaves one trace 95, hence two.
TEST_F(MarkerReaderTest, RestartMarkersOutsideAScanAreOnlyTraced) {
    use_stream(StreamBuilder().soi().restart(3).marker(0x01).dqt(0).eoi().bytes);
    EXPECT_EQ(read_header(false), header_tables_only);
    EXPECT_TRUE(messages.warnings.empty());
    int unexpected = 0;
    for (const Message& m : messages.traces)
        if (m.code == 95)
            ++unexpected;
    EXPECT_EQ(unexpected, 2);
}

// The segment is passed over by its length. Had its two payload bytes been left in the stream,
// they would have been counted as extraneous and raised a warning.
TEST_F(MarkerReaderTest, DnlSegmentIsSkipped) {
    use_stream(StreamBuilder().soi().segment(0xDC, {0, 8}).dqt(0).eoi().bytes);
    EXPECT_EQ(read_header(false), header_tables_only);
    EXPECT_TRUE(messages.warnings.empty());
}

// DAC holds pairs of index and value. Index 1 is DC table 1, and 0x53 gives it a lower bound of 3
// and an upper bound of 5. Index 17 is 16 + 1, AC table 1, with threshold 9. Table 0 is not
// mentioned and keeps the defaults 0, 1 and 5.
TEST_F(MarkerReaderTest, DacSetsConditioningAndDriTheInterval) {
    use_stream(StreamBuilder()
                   .soi()
                   .segment(0xCC, {1, 0x53, 17, 9})
                   .dri(7)
                   .sof(0xC9, 8, 8, {{1, 1, 1, 0}})
                   .sos({{1, 0, 0}})
                   .bytes);
    EXPECT_EQ(read_header(), header_image);
    EXPECT_EQ(record.arith_dc_lower[1], 3);
    EXPECT_EQ(record.arith_dc_upper[1], 5);
    EXPECT_EQ(record.arith_ac_threshold[1], 9);
    EXPECT_EQ(record.arith_dc_lower[0], 0);
    EXPECT_EQ(record.arith_dc_upper[0], 1);
    EXPECT_EQ(record.arith_ac_threshold[0], 5);
    EXPECT_EQ(record.restart_spacing, 7u);
    // Frame type 0xC9 is sequential with arithmetic coding, so one flag is set and the other is
    // not.
    EXPECT_TRUE(record.arithmetic_coding);
    EXPECT_FALSE(record.progressive);
}

// The scan names component 7 before component 5, unlike the frame, to show that scan order is kept
// apart from frame order.
TEST_F(MarkerReaderTest, FrameAndScanHeadersAreStored) {
    use_stream(StreamBuilder()
                   .soi()
                   .dqt(0)
                   .sof(0xC2, 300, 200, {{5, 2, 2, 0}, {6, 1, 1, 1}, {7, 1, 1, 1}})
                   .sos({{7, 1, 0}, {5, 0, 0}}, 0, 0, 0, 1)
                   .bytes);
    EXPECT_EQ(read_header(), header_image);
    EXPECT_TRUE(record.progressive);
    EXPECT_EQ(record.width, 300u);
    EXPECT_EQ(record.height, 200u);
    ASSERT_EQ(record.component_count, 3);
    EXPECT_EQ(record.components[0].h_sampling, 2);
    EXPECT_EQ(record.components[1].quant_table_index, 1);
    // The index is the position in the frame, counted from 0, and not the id, which is 7 here.
    EXPECT_EQ(record.components[2].index, 2);
    ASSERT_EQ(record.scan_component_count, 2);
    // Scan entries point into the components array and are not copies, so the table indices from
    // the scan header land in the component itself.
    EXPECT_EQ(record.scan_components[0], &record.components[2]);
    EXPECT_EQ(record.scan_components[0]->dc_table_index, 1);
    EXPECT_EQ(record.scan_components[1], &record.components[0]);
    EXPECT_EQ(record.approx_low, 1);
    // Scans are counted from 1, so the first scan header already gives 1.
    EXPECT_EQ(record.input_scan_index, 1);
}

} // namespace
} // namespace zendra::jpeg::test
