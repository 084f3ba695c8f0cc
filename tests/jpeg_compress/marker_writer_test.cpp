// Which segments the marker writer emits, in which order, with which bytes.
#include <gtest/gtest.h>

#include "tests/jpeg_compress/compress_fixture.h"

namespace zendra::jpeg::test {
namespace {

// Compresses small generated photos and checks the stream segment by segment: which marker codes
// appear, in which order and with which payload bytes. Most tests change a TestCompressor's
// record, compress, split the result with walk_markers and pick segments by code through find and
// count; the refusal test expects an error number from fatal_code instead. find returns a pointer
// into the vector it is given, so that vector must outlive the pointer, and null when fewer than
// nth + 1 segments match.
const Segment* find(const std::vector<Segment>& segments, int code, int nth = 0) {
    // Short-circuiting lets nth drop only on a matching code, so nth = 2 passes over two matches
    // and returns the third.
    for (const Segment& s : segments)
        if (s.code == code && nth-- == 0)
            return &s;
    return nullptr;
}

int count(const std::vector<Segment>& segments, int code) {
    int n = 0;
    for (const Segment& s : segments)
        n += s.code == code;
    return n;
}

TEST(MarkerWriter, DefaultSequentialStreamOrderAndBytes) {
    TestCompressor c;
    c.set_size(19, 11);
    // The densities have unequal high and low bytes, so a swapped byte order would show: 300 is
    // 0x012C, written as 0x01, 0x2C.
    c.record.density_units = 1;
    c.record.density_x = 300;
    c.record.density_y = 0x0102;
    const auto segments = walk_markers(c.compress(make_photo(19, 11, 3)));
    EXPECT_EQ(marker_codes(segments),
              (std::vector<int>{0xD8, 0xE0, 0xDB, 0xDB, 0xC0, 0xC4, 0xC4, 0xC4, 0xC4, 0xDA, 0xD9}));
    EXPECT_EQ(segments[1].data,
              (std::vector<uint8_t>{'J', 'F', 'I', 'F', 0, 1, 1, 1, 0x01, 0x2C, 0x01, 0x02, 0, 0}));
    // DQT: 8-bit precision, slot, 64 entries in zig-zag order.
    const QuantTable& luma = *c.record.quant_tables[0];
    ASSERT_EQ(segments[2].data.size(), 65u);
    EXPECT_EQ(segments[2].data[0], 0x00);
    EXPECT_EQ(segments[3].data[0], 0x01);
    // The table is held row by row but sent in zig-zag order, hence the mapping. The payload's
    // first byte is precision and slot, so entry k sits at 1 + k.
    for (int k = 0; k < 64; ++k)
        EXPECT_EQ(segments[2].data[1 + k], luma.values[natural_order_table[k]]) << k;
    // This position is spelled out by hand, so a mistake in natural_order_table cannot hide by
    // being applied on both sides.
    EXPECT_EQ(segments[2].data[1 + 2], luma.values[8]); // zig-zag position 2 is row 1, column 0
    // SOF0: precision, height, width, then id, sampling, table per component.
    EXPECT_EQ(segments[4].data,
              (std::vector<uint8_t>{8, 0, 11, 0, 19, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1}));
    // DHT: DC 0, AC 0, DC 1, AC 1, each length 19 + symbols.
    EXPECT_EQ(segments[5].data[0], 0x00);
    // Segment data leaves out the two length bytes: 1 class and slot byte, 16 code-length counts,
    // then 12 DC or 162 AC symbols.
    EXPECT_EQ(segments[5].data.size(), 17u + 12u);
    EXPECT_EQ(segments[6].data[0], 0x10);
    EXPECT_EQ(segments[6].data.size(), 17u + 162u);
    EXPECT_EQ(segments[7].data[0], 0x01);
    EXPECT_EQ(segments[8].data[0], 0x11);
    // SOS: 3 components with their table pairs, Ss 0, Se 63, Ah/Al 0.
    EXPECT_EQ(segments[9].data, (std::vector<uint8_t>{3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0}));
}

TEST(MarkerWriter, SharedTableIsWrittenOnce) {
    TestCompressor c;
    c.set_size(8, 8);
    c.record.components[0].quant_table_index = 1; // all three use slot 1
    const auto segments = walk_markers(c.compress(make_photo(8, 8, 3)));
    ASSERT_EQ(count(segments, 0xDB), 1);
    EXPECT_EQ(find(segments, 0xDB)->data[0], 0x01);
}

TEST(MarkerWriter, WideTableIsSixteenBitAndTurnsBaselineIntoSof1) {
    TestCompressor c;
    c.set_size(8, 8);
    set_quality_both(&c.record, 5, false); // percent 1000: entries above 255
    const auto segments = walk_markers(c.compress(make_photo(8, 8, 3)));
    const Segment* dqt = find(segments, 0xDB);
    // One precision and slot byte plus 64 entries of two bytes, high byte first: 1 + 128 = 129.
    ASSERT_EQ(dqt->data.size(), 129u); // length 131
    EXPECT_EQ(dqt->data[0], 0x10);
    const QuantTable& luma = *c.record.quant_tables[0];
    EXPECT_EQ((dqt->data[1] << 8) | dqt->data[2], luma.values[0]);
    EXPECT_NE(find(segments, 0xC1), nullptr);
    EXPECT_EQ(find(segments, 0xC0), nullptr);
    EXPECT_TRUE(c.errors.traced(78));
}

TEST(MarkerWriter, DcTableSlotTwoIsNotBaseline) {
    TestCompressor c;
    c.set_size(8, 8);
    // Slot 2 gets a copy of slot 0's code before component 2 is pointed at it, since a component
    // naming a slot without a table is refused.
    set_huffman_table(&c.record, &c.record.dc_huffman_tables[2],
                      c.record.dc_huffman_tables[0]->counts,
                      c.record.dc_huffman_tables[0]->symbols);
    c.record.components[2].dc_table_index = 2;
    const auto segments = walk_markers(c.compress(make_photo(8, 8, 3)));
    EXPECT_NE(find(segments, 0xC1), nullptr);
    // Here the table slot alone rules out baseline; message 78, expected with the 16-bit
    // quantisation table, must stay absent.
    EXPECT_FALSE(c.errors.traced(78));
}

TEST(MarkerWriter, RestartIntervalIsWrittenOnceBeforeTheFirstScan) {
    TestCompressor c;
    c.set_size(48, 48);
    c.record.restart_spacing = 2;
    // The script makes the stream carry several scans, so a restart interval repeated for each
    // scan would raise the count above one.
    set_progressive_script(&c.record);
    const auto segments = walk_markers(c.compress(make_photo(48, 48, 3)));
    ASSERT_EQ(count(segments, 0xDD), 1);
    const Segment* dri = find(segments, 0xDD);
    EXPECT_EQ(dri->data, (std::vector<uint8_t>{0, 2}));
    EXPECT_LT(dri->offset, find(segments, 0xDA)->offset);

    TestCompressor plain;
    plain.set_size(48, 48);
    EXPECT_EQ(count(walk_markers(plain.compress(make_photo(48, 48, 3))), 0xDD), 0);
}

TEST(MarkerWriter, ProgressiveDcRefinementWritesNoTableAndZeroTableBytes) {
    TestCompressor c;
    c.set_size(16, 16);
    set_progressive_script(&c.record);
    const auto segments = walk_markers(c.compress(make_photo(16, 16, 3)));
    // The seventh scan refines the DC of all three components.
    const Segment* refine = find(segments, 0xDA, 6);
    ASSERT_NE(refine, nullptr);
    // The last byte 0x10 is Ah 1 and Al 0: the scan adds bit 0 to DC values already sent down to
    // bit 1. Those bits are sent raw, so no Huffman table is needed.
    EXPECT_EQ(refine->data, (std::vector<uint8_t>{3, 1, 0, 2, 0, 3, 0, 0, 0, 0x10}));
    // find points into segments, so subtracting data() recovers the index; with six earlier scans
    // present, index - 1 stays in range.
    const Segment* previous = &segments[static_cast<size_t>(refine - segments.data()) - 1];
    EXPECT_EQ(previous->code, 0xDA); // no DHT in between
    // An AC scan names its component's AC table only.
    EXPECT_EQ(find(segments, 0xDA, 2)->data, (std::vector<uint8_t>{1, 3, 0x01, 1, 63, 0x01}));
}

TEST(MarkerWriter, CmykStreamCarriesTheAdobeSegmentOnly) {
    TestCompressor c(ColourSpace::cmyk, 4);
    c.set_size(8, 8);
    const auto segments = walk_markers(c.compress(make_photo(8, 8, 4)));
    EXPECT_EQ(find(segments, 0xE0), nullptr);
    const Segment* adobe = find(segments, 0xEE);
    ASSERT_NE(adobe, nullptr);
    // After the name come version 100 and two 16-bit flag words, both 0; the final byte is the
    // colour transform, 0 for CMYK.
    EXPECT_EQ(adobe->data, (std::vector<uint8_t>{'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 0}));
}

TEST(MarkerWriter, AdobeTransformNamesTheCodedColourSpace) {
    struct Case {
        ColourSpace coded;
        uint8_t transform;
    };
    for (Case test :
         {Case{ColourSpace::ycbcr, 1}, Case{ColourSpace::ycck, 2}, Case{ColourSpace::rgb, 0}}) {
        const bool four = test.coded == ColourSpace::ycck;
        TestCompressor c(four ? ColourSpace::cmyk : ColourSpace::rgb, four ? 4 : 3);
        c.set_size(8, 8);
        set_jpeg_colour_space(&c.record, test.coded);
        c.record.write_adobe = true;
        const auto segments = walk_markers(c.compress(make_photo(8, 8, four ? 4 : 3)));
        const Segment* adobe = find(segments, 0xEE);
        ASSERT_NE(adobe, nullptr);
        EXPECT_EQ(adobe->data.back(), test.transform);
    }
}

TEST(MarkerWriter, MissingOrOutOfRangeTablesAreRefused) {
    {
        TestCompressor c;
        c.set_size(8, 8);
        // Slot 3 is a valid index but holds no table. The later cases cover an empty AC slot, 2,
        // and an index past the four slots, 7; both give 53.
        c.record.components[1].quant_table_index = 3;
        EXPECT_EQ(fatal_code([&] { c.compress(make_photo(8, 8, 3)); }), 55);
    }
    {
        TestCompressor c;
        c.set_size(8, 8);
        c.record.components[1].ac_table_index = 2;
        EXPECT_EQ(fatal_code([&] { c.compress(make_photo(8, 8, 3)); }), 53);
    }
    {
        TestCompressor c;
        c.set_size(8, 8);
        c.record.components[1].ac_table_index = 7;
        EXPECT_EQ(fatal_code([&] { c.compress(make_photo(8, 8, 3)); }), 53);
    }
}

TEST(MarkerWriter, GainsLeaveTheDqtValuesUnscaled) {
    TestCompressor c;
    c.set_size(8, 8);
    // A gain of 8001 scales coefficients by 8001 / 65536, about 0.122, yet the table sent must
    // stay as set.
    c.record.extension.quant_gain[0] = 8001;
    c.record.extension.quant_gain[1] = 8001;
    const auto segments = walk_markers(c.compress(make_photo(8, 8, 3)));
    const Segment* dqt = find(segments, 0xDB);
    for (int k = 0; k < 64; ++k)
        EXPECT_EQ(dqt->data[1 + k], c.record.quant_tables[0]->values[natural_order_table[k]]);
}

} // namespace
} // namespace zendra::jpeg::test
