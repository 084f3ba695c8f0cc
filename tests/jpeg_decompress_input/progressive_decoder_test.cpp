// The progressive Huffman decoder: scan parameter checks, the progression
// bookkeeping, end-of-band runs, and refinement scans.
#include <gtest/gtest.h>

#include "tests/jpeg_decompress_input/coefficient_collector.h"
#include "tests/jpeg_decompress_input/stream_builder.h"

namespace zendra::jpeg::test {
namespace {

// A small AC table: eight 4-bit codes, 0000 .. 0111 in this order.
const TestHuffmanTable& test_ac_table() {
    static const TestHuffmanTable table({0, 0, 0, 8},
                                        {0x00, 0x01, 0x11, 0x21, 0x30, 0xF0, 0x02, 0x10});
    return table;
}

// SOI .. SOF2 of a greyscale frame `blocks` blocks wide, with the standard
// DC table and the test AC table.
StreamBuilder progressive_header(int blocks) {
    StreamBuilder s;
    s.soi().dqt(0).dht(0x00, standard_dc_table()).dht(0x10, test_ac_table());
    s.sof(0xC2, 8 * blocks, 8, {{1, 1, 1, 0}});
    return s;
}

// A DC first scan giving every block DC value 0 (point transform al).
StreamBuilder& zero_dc_scan(StreamBuilder& s, int blocks, int al = 0) {
    BitWriter bits;
    for (int i = 0; i < blocks; ++i)
        standard_dc_table().put(bits, 0);
    return s.sos({{1, 0, 0}}, 0, 0, 0, al).raw(bits.finish());
}

class ProgressiveDecoderTest : public CollectorTest {
  protected:
    int16_t zz(uint32_t block, int position) {
        return coefficient(0, 0, block, natural_order_table[position]);
    }
};

struct BadScan {
    const char* name;
    int ss, se, ah, al;
    bool two_components;
};

class BadScanTest : public CollectorTest, public ::testing::WithParamInterface<BadScan> {};

TEST_P(BadScanTest, RaisesMessage18WithTheParameters) {
    const BadScan& c = GetParam();
    StreamBuilder s;
    s.soi().dqt(0).standard_dht().sof(0xC2, 8, 8, {{1, 1, 1, 0}, {2, 1, 1, 0}});
    std::vector<ScanComponent> comps{{1, 0, 0}};
    if (c.two_components)
        comps.push_back({2, 0, 0});
    use_stream(s.sos(comps, c.ss, c.se, c.ah, c.al).eoi().bytes);
    std::vector<int> params = expect_fatal(18, [&] { decode_stream(); });
    EXPECT_EQ(params, (std::vector<int>{c.ss, c.se, c.ah, c.al, 0, 0, 0, 0}));
}

const BadScan bad_scans[] = {
    {"DcWithSpectralEnd1", 0, 1, 0, 0, false},     {"AcEndBeforeStart", 5, 4, 0, 0, false},
    {"AcEndPast63", 1, 64, 0, 0, false},           {"AcTwoComponents", 1, 63, 0, 0, true},
    {"RefinementSkippingABit", 0, 0, 2, 0, false}, {"PointTransform14", 0, 0, 0, 14, false},
};

INSTANTIATE_TEST_SUITE_P(Parameters, BadScanTest, ::testing::ValuesIn(bad_scans),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(ProgressiveDecoderTest, AcScanBeforeAnyDcScanWarnsAndDecodes) {
    BitWriter bits;
    test_ac_table().put(bits, 0x01);
    bits.put(1, 1);
    test_ac_table().put(bits, 0x00);
    StreamBuilder s = progressive_header(1);
    use_stream(s.sos({{1, 0, 0}}, 1, 63, 0, 0).raw(bits.finish()).eoi().bytes);
    decode_stream();
    ASSERT_EQ(messages.count(119), 1);
    EXPECT_EQ(messages.warnings[0].params[0], 0);
    EXPECT_EQ(messages.warnings[0].params[1], 0);
    EXPECT_EQ(zz(0, 1), 1);
}

TEST_F(ProgressiveDecoderTest, RepeatedDcFirstScanWarnsForCoefficient0) {
    StreamBuilder s = progressive_header(1);
    zero_dc_scan(s, 1, 1);
    zero_dc_scan(s, 1, 0);
    use_stream(s.eoi().bytes);
    decode_stream();
    ASSERT_EQ(messages.count(119), 1);
    EXPECT_EQ(messages.warnings[0].params[1], 0);
    EXPECT_EQ(record.coefficient_progress[0][0], 0);
}

TEST_F(ProgressiveDecoderTest, DcFirstScanStoresShiftedValuesAndRefinementAddsTheBit) {
    BitWriter first;
    const TestHuffmanTable& dc = standard_dc_table();
    dc.put(first, 2); // difference 3
    first.put(3, 2);
    dc.put(first, 2); // difference -2: value 1
    first.put(1, 2);
    BitWriter refine;
    refine.put(1, 1);
    refine.put(0, 1);
    StreamBuilder s = progressive_header(2);
    s.sos({{1, 0, 0}}, 0, 0, 0, 1).raw(first.finish());
    s.sos({{1, 0, 0}}, 0, 0, 1, 0).raw(refine.finish());
    use_stream(s.eoi().bytes);
    decode_stream();
    EXPECT_EQ(zz(0, 0), 7); // 3 << 1, then bit 0 set
    EXPECT_EQ(zz(1, 0), 2); // 1 << 1
    EXPECT_TRUE(messages.warnings.empty());
}

TEST_F(ProgressiveDecoderTest, EndOfBandRunWithExtraBitsCoversThirteenBlocks) {
    // EOB run symbol with r = 3 followed by the bits 101: 8 + 5 blocks.
    BitWriter bits;
    const TestHuffmanTable& ac = test_ac_table();
    ac.put(bits, 0x30);
    bits.put(5, 3);
    ac.put(bits, 0x01); // block 13: zz1 = 1
    bits.put(1, 1);
    ac.put(bits, 0x00);
    ac.put(bits, 0x00); // blocks 14, 15
    ac.put(bits, 0x00);
    StreamBuilder s = progressive_header(16);
    zero_dc_scan(s, 16);
    use_stream(s.sos({{1, 0, 0}}, 1, 63, 0, 0).raw(bits.finish()).eoi().bytes);
    decode_stream();
    for (uint32_t b = 0; b < 13; ++b)
        EXPECT_EQ(zz(b, 1), 0) << "block " << b;
    EXPECT_EQ(zz(13, 1), 1);
    EXPECT_TRUE(messages.warnings.empty());
}

// An AC first scan (Ss 1, Se 5, Al 1) giving zz1 = 2 and zz2 = -2, then a
// refinement scan (Ah 1, Al 0): a new +1 after a zero run of 1, with
// correction bits 1 for both nonzero coefficients passed on the way.
Bytes refinement_stream() {
    const TestHuffmanTable& ac = test_ac_table();
    BitWriter first;
    ac.put(first, 0x01);
    first.put(1, 1);
    ac.put(first, 0x01);
    first.put(0, 1);
    ac.put(first, 0x00);
    BitWriter refine;
    ac.put(refine, 0x11);
    refine.put(1, 1); // sign of the new value: +1
    refine.put(1, 1); // correction bit of zz1
    refine.put(1, 1); // correction bit of zz2
    ac.put(refine, 0x00);
    StreamBuilder s = progressive_header(1);
    zero_dc_scan(s, 1);
    s.sos({{1, 0, 0}}, 1, 5, 0, 1).raw(first.finish());
    s.sos({{1, 0, 0}}, 1, 5, 1, 0).raw(refine.finish());
    return s.eoi().bytes;
}

TEST_F(ProgressiveDecoderTest, RefinementCorrectsPassedCoefficientsBeforeTheNewOne) {
    use_stream(refinement_stream());
    decode_stream();
    EXPECT_EQ(zz(0, 1), 3);
    EXPECT_EQ(zz(0, 2), -3);
    EXPECT_EQ(zz(0, 3), 0);
    EXPECT_EQ(zz(0, 4), 1);
    EXPECT_EQ(zz(0, 5), 0);
    EXPECT_TRUE(messages.warnings.empty());
}

TEST_F(ProgressiveDecoderTest, SuspendedRefinementGivesTheSameBlock) {
    use_stream(refinement_stream(), 1, true);
    decode_stream();
    EXPECT_GT(source.suspensions, 10);
    EXPECT_EQ(zz(0, 1), 3);
    EXPECT_EQ(zz(0, 2), -3);
    EXPECT_EQ(zz(0, 3), 0);
    EXPECT_EQ(zz(0, 4), 1);
    EXPECT_TRUE(messages.warnings.empty());
}

TEST_F(ProgressiveDecoderTest, RefinementRunPastTheBandEndDropsItsValue) {
    // Band zz1..zz2, all zero: a run of 2 zeros then a new value would land
    // on zz3, outside the band.
    BitWriter refine;
    test_ac_table().put(refine, 0x21);
    refine.put(1, 1);
    test_ac_table().put(refine, 0x00);
    BitWriter first;
    test_ac_table().put(first, 0x00);
    StreamBuilder s = progressive_header(1);
    zero_dc_scan(s, 1);
    s.sos({{1, 0, 0}}, 1, 2, 0, 1).raw(first.finish());
    s.sos({{1, 0, 0}}, 1, 2, 1, 0).raw(refine.finish());
    use_stream(s.eoi().bytes);
    decode_stream();
    EXPECT_EQ(messages.count(122), 1);
    for (int k = 0; k < 64; ++k)
        EXPECT_EQ(zz(0, k), 0) << "position " << k;
}

TEST_F(ProgressiveDecoderTest, RefinementSymbolOfSizeTwoWarns) {
    BitWriter first;
    test_ac_table().put(first, 0x00);
    BitWriter refine;
    test_ac_table().put(refine, 0x02);
    refine.put(1, 1);
    test_ac_table().put(refine, 0x00);
    StreamBuilder s = progressive_header(1);
    zero_dc_scan(s, 1);
    s.sos({{1, 0, 0}}, 1, 63, 0, 1).raw(first.finish());
    s.sos({{1, 0, 0}}, 1, 63, 1, 0).raw(refine.finish());
    use_stream(s.eoi().bytes);
    decode_stream();
    EXPECT_EQ(messages.count(122), 1);
    EXPECT_EQ(zz(0, 1), 1);
}

TEST_F(ProgressiveDecoderTest, ProgressTableRecordsEachScansPointTransform) {
    use_stream(refinement_stream());
    decode_stream();
    int(*progress)[64] = record.coefficient_progress;
    EXPECT_EQ(progress[0][0], 0);
    for (int k = 1; k <= 5; ++k)
        EXPECT_EQ(progress[0][k], 0);
    EXPECT_EQ(progress[0][6], -1);
}

} // namespace
} // namespace zendra::jpeg::test
