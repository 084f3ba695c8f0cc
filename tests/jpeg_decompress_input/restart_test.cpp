// Restart markers inside a scan: the expected one, missing ones, and the
// recovery actions for a wrong one.
#include <gtest/gtest.h>

#include "tests/jpeg_decompress_input/coefficient_collector.h"
#include "tests/jpeg_decompress_input/stream_builder.h"

namespace zendra::jpeg::test {
namespace {

// One block per restart interval; block i has DC value 10 * (i + 1) and no
// AC coefficients.
Bytes interval_data(int i) {
    BitWriter bits;
    int last_dc = 0;
    int block[64] = {};
    block[0] = 10 * (i + 1);
    encode_block(bits, standard_dc_table(), standard_ac_table(), block, &last_dc);
    return bits.finish();
}

Bytes header(int blocks) {
    return StreamBuilder()
        .soi()
        .dqt(0)
        .standard_dht()
        .dri(1)
        .sof(0xC0, 8 * blocks, 8, {{1, 1, 1, 0}})
        .sos({{1, 0, 0}})
        .bytes;
}

class RestartTest : public CollectorTest {
  protected:
    std::vector<int> dc_values(int blocks) {
        std::vector<int> out;
        for (int i = 0; i < blocks; ++i)
            out.push_back(coefficient(0, 0, static_cast<uint32_t>(i), 0));
        return out;
    }
};

TEST_F(RestartTest, CorrectMarkersDecodeEveryInterval) {
    StreamBuilder s;
    s.raw(header(10));
    for (int i = 0; i < 10; ++i) {
        if (i > 0)
            s.restart((i - 1) % 8);
        s.raw(interval_data(i));
    }
    use_stream(s.eoi().bytes);
    decode_stream();
    EXPECT_EQ(dc_values(10), (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
    EXPECT_TRUE(messages.warnings.empty());
}

TEST_F(RestartTest, MissingMarkerEmptiesTheRestAndRecoversAtTheNextOne) {
    // Intervals 0, 1, (RST1 missing) 2, 3: expecting RST1 the decoder finds
    // RST2, one ahead, so interval 2 is empty and RST2 is taken in its place.
    StreamBuilder s;
    s.raw(header(4)).raw(interval_data(0)).restart(0).raw(interval_data(1));
    s.raw(interval_data(2)).restart(2).raw(interval_data(3));
    use_stream(s.eoi().bytes);
    decode_stream();
    EXPECT_EQ(dc_values(4)[0], 10);
    EXPECT_EQ(dc_values(4)[2], 0);
    EXPECT_EQ(dc_values(4)[3], 40);
    EXPECT_EQ(messages.count(125), 1);
}

struct Resync {
    const char* name;
    int found;           // the RST number met where RST2 is due
    std::vector<int> dc; // DC of blocks 0..4
    int warnings_125;
};

class ResyncTest : public RestartTest, public ::testing::WithParamInterface<Resync> {};

TEST_P(ResyncTest, ActsOnTheMarkerFound) {
    // Blocks 0, 1 with RST0, RST1; then the marker under test where RST2 is
    // due, followed by data for block 2 and the markers RST3, RST4 that
    // would come next.
    StreamBuilder s;
    s.raw(header(5)).raw(interval_data(0)).restart(0).raw(interval_data(1)).restart(1);
    s.raw(interval_data(2)).restart(GetParam().found).raw(interval_data(3));
    s.restart(3).raw(interval_data(4));
    use_stream(s.eoi().bytes);
    decode_stream();
    EXPECT_EQ(dc_values(5), GetParam().dc);
    EXPECT_EQ(messages.count(125), GetParam().warnings_125);
}

// Where RST2 is due before block 3 the stream carries RSTn. RST6 (far from
// 2) is taken as RST2. RST3 (one ahead) stays pending: block 3 is empty and
// RST3 is accepted at block 4, which then decodes the data behind it (block
// 3's). RST4 (two ahead) stays pending through both restart points. RST1
// or RST0 (behind) is discarded with the data after it up to RST3, which
// then stands one ahead.
const Resync resyncs[] = {
    {"TakenAsExpected", 6, {10, 20, 30, 40, 50}, 1}, {"OneAhead", 3, {10, 20, 30, 0, 40}, 1},
    {"TwoAhead", 4, {10, 20, 30, 0, 0}, 2},          {"OneBehind", 1, {10, 20, 30, 0, 50}, 1},
    {"TwoBehind", 0, {10, 20, 30, 0, 50}, 1},
};

INSTANTIATE_TEST_SUITE_P(ExpectingRst2, ResyncTest, ::testing::ValuesIn(resyncs),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(RestartTest, NoRestartMarkersAtAllLeaveTheScanEmptyAfterTheFirstInterval) {
    StreamBuilder s;
    s.raw(header(4));
    for (int i = 0; i < 4; ++i)
        s.raw(interval_data(i));
    use_stream(s.eoi().bytes);
    decode_stream();
    EXPECT_EQ(dc_values(4)[0], 10);
    EXPECT_EQ(dc_values(4)[1], 0);
    EXPECT_GE(messages.count(125), 1);
    EXPECT_TRUE(record.input_controller->end_of_image_reached);
}

TEST_F(RestartTest, UnreadBytesBeforeARestartAreReportedAsSkipped) {
    StreamBuilder s;
    s.raw(header(2)).raw(interval_data(0)).raw({0x12, 0x34, 0x56}).restart(0).raw(interval_data(1));
    use_stream(s.eoi().bytes);
    decode_stream();
    ASSERT_EQ(messages.count(120), 1);
    EXPECT_EQ(messages.warnings[0].params[1], 0xD0);
    EXPECT_EQ(dc_values(2), (std::vector<int>{10, 20}));
}

} // namespace
} // namespace zendra::jpeg::test
