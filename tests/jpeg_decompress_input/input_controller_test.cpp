// The header calls and the input controller: image geometry and its checks
// at the first scan header, scan geometry, table latching, and the colour
// space guessed from the header.
#include <gtest/gtest.h>

#include "jpeg/decompress/input_controller.h"
#include "tests/jpeg_decompress_input/coefficient_collector.h"
#include "tests/jpeg_decompress_input/stream_builder.h"

namespace zendra::jpeg::test {
namespace {

using HeaderTest = DecoderTest;

// The stream stops right after the scan header, with no entropy-coded data and no EOI, so it suits
// tests that read the header or begin the scan but decode no blocks.
Bytes header_with_frame(int width, int height, const std::vector<FrameComponent>& comps,
                        int precision = 8) {
    std::vector<ScanComponent> scan;
    // A scan header can name at most four components. Listing only the first four lets a frame
    // with eleven components get past the scan header to the geometry checks, instead of failing
    // on the scan's own component count.
    for (const FrameComponent& c : comps)
        if (scan.size() < 4)
            scan.push_back({c.id, 0, 0});
    return StreamBuilder()
        .soi()
        .dqt(0)
        .standard_dht()
        .sof(0xC0, width, height, comps, precision)
        .sos(scan)
        .bytes;
}

TEST_F(HeaderTest, WidthAboveTheLimitFailsAtTheFirstScanNotAtTheFrame) {
    use_stream(StreamBuilder().soi().dqt(0).sof(0xC0, 65501, 8, {{1, 1, 1, 0}}).bytes);
    // The frame header alone is accepted: the stream then ends early.
    EXPECT_EQ(fatal_code([&] { read_header(); }), 62);
    // The oversized width is already stored in the record, so holding a value here does not mean
    // that the limits have been checked.
    EXPECT_EQ(record.width, 65501u);
    ASSERT_GE(messages.count(124), 1);

    // The fatal error left the record in the middle of a header. It has to be aborted before the
    // same record can take a second stream.
    abort_decompressor(&record);
    use_stream(header_with_frame(65501, 8, {{1, 1, 1, 0}}));
    std::vector<int> params = expect_fatal(43, [&] { read_header(); });
    // The message carries the limit, 65500, and not the width that broke it, 65501.
    EXPECT_EQ(params[0], 65500);
}

// Both sides sit exactly on the limit. With 1x1 sampling an MCU row is 8 lines high, so 65500 / 8
// = 8187.5 rounds up to 8188 rows.
TEST_F(HeaderTest, LargestDimensionsAreAccepted) {
    use_stream(header_with_frame(65500, 65500, {{1, 1, 1, 0}}));
    EXPECT_EQ(read_header(), header_image);
    EXPECT_EQ(record.total_mcu_rows, 8188u);
}

// One frame that parses but cannot be decoded. The name becomes the test's suffix, and the code is
// the fatal message expected while the header is read.
struct GeometryFault {
    const char* name;
    Bytes stream;
    int code;
};

class GeometryFaultTest : public DecoderTest,
                          public ::testing::WithParamInterface<GeometryFault> {};

TEST_P(GeometryFaultTest, RaisesItsMessage) {
    use_stream(GetParam().stream);
    EXPECT_EQ(fatal_code([&] { read_header(); }), GetParam().code);
}

// Ids run from 1 to count, and each component has 1x1 sampling and uses quantization slot 0, so
// the number of components is the one unusual thing about the frame.
std::vector<FrameComponent> components(int count) {
    std::vector<FrameComponent> comps;
    for (int i = 0; i < count; ++i)
        comps.push_back({i + 1, 1, 1, 0});
    return comps;
}

// Each stream departs from an acceptable 8x8 one-component header in a single respect, so the
// expected code can have only one cause. The height is one above the largest accepted value, and
// the sampling factors 5 and 0 lie just outside the 1 to 4 that JPEG allows.
const GeometryFault geometry_faults[] = {
    {"HeightAboveLimit", header_with_frame(8, 65501, {{1, 1, 1, 0}}), 43},
    {"Precision12", header_with_frame(8, 8, {{1, 1, 1, 0}}, 12), 17},
    {"ElevenComponents", header_with_frame(8, 8, components(11)), 28},
    {"SamplingFive", header_with_frame(8, 8, {{1, 5, 1, 0}}), 20},
    {"SamplingZero", header_with_frame(8, 8, {{1, 1, 0, 0}}), 20},
};

INSTANTIATE_TEST_SUITE_P(FirstScan, GeometryFaultTest, ::testing::ValuesIn(geometry_faults),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

// Sampling of 2x2 makes an MCU 16x16 pixels. Luma is full size: ceil(100 / 8) = 13 block columns
// and ceil(50 / 8) = 7 block rows. Chroma is halved to 50x25 samples, which gives ceil(50 / 8) = 7
// columns and ceil(25 / 8) = 4 rows. These block counts cover the component itself and are not
// padded to whole MCUs, which would make luma 14 by 8.
TEST_F(HeaderTest, GeometryOfASubsampledFrame) {
    use_stream(header_with_frame(100, 50, {{1, 2, 2, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}}));
    ASSERT_EQ(read_header(), header_image);
    EXPECT_EQ(record.state, state_header_read);
    EXPECT_EQ(record.max_h_sampling, 2);
    EXPECT_EQ(record.max_v_sampling, 2);
    EXPECT_EQ(record.total_mcu_rows, 4u); // ceil(50 / 16)
    const ComponentInfo& y = record.components[0];
    const ComponentInfo& cb = record.components[1];
    EXPECT_EQ(y.block_columns, 13u);
    EXPECT_EQ(y.block_rows, 7u);
    EXPECT_EQ(y.sample_width, 100u);
    EXPECT_EQ(cb.block_columns, 7u);
    EXPECT_EQ(cb.block_rows, 4u);
    EXPECT_EQ(cb.sample_width, 50u);
    EXPECT_EQ(cb.sample_height, 25u);
    EXPECT_TRUE(cb.needed);
    // The first scan names all three components of a baseline frame, so one scan is enough for the
    // image.
    EXPECT_FALSE(record.input_controller->multiple_scans);
    EXPECT_EQ(record.coded_colour_space, ColourSpace::ycbcr);
}

TEST_F(HeaderTest, ReadingTheHeaderAgainIsOutOfOrder) {
    use_stream(header_with_frame(8, 8, {{1, 1, 1, 0}}));
    ASSERT_EQ(read_header(), header_image);
    std::vector<int> params = expect_fatal(22, [&] { read_stream_header(&record, true); });
    EXPECT_EQ(params[0], 202);
    // The refused call leaves the record usable: consuming input still reports that the scan has
    // been reached.
    EXPECT_EQ(consume_stream_input(&record), consume_reached_scan);
}

// No stream is attached here. The call must fail without moving the record out of its idle state,
// so that a source can still be attached afterwards.
TEST_F(HeaderTest, ConsumingWithoutASourceIsRefused) {
    EXPECT_EQ(fatal_code([&] { read_stream_header(&record, true); }), 22);
    EXPECT_EQ(record.state, state_decompress_idle);
}

TEST_F(HeaderTest, CreationChecksVersionAndRecordSize) {
    DecompressRecord other{};
    // The error manager has to be set before creation, because a failed check is reported through
    // it.
    other.error_manager = &errors;
    std::vector<int> params =
        expect_fatal(14, [&] { create_decompressor(&other, 61, sizeof(other)); });
    // The expected version comes first in the message, then the one the caller passed.
    EXPECT_EQ(params[0], 62);
    EXPECT_EQ(params[1], 61);
    // The version is right this time, so the size check is the one that fails. It reports the size
    // the library expects, not the size it was given.
    params = expect_fatal(23, [&] { create_decompressor(&other, 62, sizeof(other) - 8); });
    EXPECT_EQ(params[0], static_cast<int>(sizeof(DecompressRecord)));
    // The record was zeroed at its declaration, so a null pointer here shows that both checks come
    // before the memory manager is set up.
    EXPECT_EQ(other.memory_manager, nullptr);
}

TEST_F(HeaderTest, SuspendedHeaderReadingReturnsZeroAndResumes) {
    use_stream(header_with_frame(40, 24, {{1, 1, 1, 0}}), 1, true);
    int suspended = 0;
    int result;
    // A suspended read is resumed simply by calling again with the same arguments; what has been
    // read so far is kept in the record.
    while ((result = read_stream_header(&record, true)) == header_suspended)
        ++suspended;
    EXPECT_EQ(result, header_image);
    // The high count proves that the read was broken off at many places, and not just once or
    // twice between segments.
    EXPECT_GT(suspended, 100);
    EXPECT_EQ(record.width, 40u);
    EXPECT_TRUE(messages.warnings.empty());
}

// A header and the colour spaces expected from it. The marker is a whole application segment or
// empty, the ids become the frame's component ids in order, and a warning of 0 means that no
// warning at all may be raised.
struct ColourGuess {
    const char* name;
    Bytes marker;
    std::vector<int> ids;
    ColourSpace coded;
    ColourSpace output;
    int warning;
};

// An APP14 segment: the name Adobe, a two-byte version (100), two flag words of two bytes each,
// and the transform code in the last, twelfth byte.
Bytes adobe(int transform) {
    return StreamBuilder()
        .segment(0xEE,
                 {'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, static_cast<uint8_t>(transform)})
        .bytes;
}
// An APP0 segment: the zero-terminated name JFIF, version 1.1, no density unit, a 1x1 aspect ratio
// and no thumbnail.
Bytes jfif() {
    return StreamBuilder().segment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0}).bytes;
}

class ColourGuessTest : public DecoderTest, public ::testing::WithParamInterface<ColourGuess> {};

TEST_P(ColourGuessTest, GuessesTheStreamColourSpace) {
    const ColourGuess& c = GetParam();
    std::vector<FrameComponent> comps;
    for (int id : c.ids)
        comps.push_back({id, 1, 1, 0});
    Bytes header = header_with_frame(8, 8, comps);
    // The segment goes in right after the two SOI bytes, so it is read before the frame header. An
    // empty marker inserts nothing.
    header.insert(header.begin() + 2, c.marker.begin(), c.marker.end());
    use_stream(header);
    ASSERT_EQ(read_header(), header_image);
    EXPECT_EQ(record.coded_colour_space, c.coded);
    EXPECT_EQ(record.output_colour_space, c.output);
    if (c.warning != 0) {
        ASSERT_EQ(messages.count(c.warning), 1);
    } else {
        EXPECT_TRUE(messages.warnings.empty());
    }
}

using CS = ColourSpace;
// The rows fix an order of precedence. Ids 82, 71, 66 are the letters R, G, B and mean RGB on
// their own, but a JFIF marker or Adobe transform 1 overrides them with YCbCr. A transform that
// does not fit the component count, 2 with three components or 1 with four, raises warning 117 and
// still yields YCbCr or YCCK. The output is RGB for YCbCr and CMYK for YCCK; other spaces pass
// through unchanged.
const ColourGuess colour_guesses[] = {
    {"Grey", {}, {1}, CS::greyscale, CS::greyscale, 0},
    {"JfifThree", jfif(), {82, 71, 66}, CS::ycbcr, CS::rgb, 0},
    {"AdobeTransform0", adobe(0), {1, 2, 3}, CS::rgb, CS::rgb, 0},
    {"AdobeTransform1", adobe(1), {82, 71, 66}, CS::ycbcr, CS::rgb, 0},
    {"AdobeTransform2Three", adobe(2), {1, 2, 3}, CS::ycbcr, CS::rgb, 117},
    {"Ids123", {}, {1, 2, 3}, CS::ycbcr, CS::rgb, 0},
    {"IdsRGB", {}, {82, 71, 66}, CS::rgb, CS::rgb, 0},
    {"OtherIds", {}, {9, 8, 7}, CS::ycbcr, CS::rgb, 0},
    {"AdobeTransform2Four", adobe(2), {1, 2, 3, 4}, CS::ycck, CS::cmyk, 0},
    {"AdobeTransform1Four", adobe(1), {1, 2, 3, 4}, CS::ycck, CS::cmyk, 117},
    {"AdobeTransform0Four", adobe(0), {1, 2, 3, 4}, CS::cmyk, CS::cmyk, 0},
    {"NoMarkerFour", {}, {1, 2, 3, 4}, CS::cmyk, CS::cmyk, 0},
    {"TwoComponents", {}, {1, 2}, CS::unknown, CS::unknown, 0},
};

INSTANTIATE_TEST_SUITE_P(Headers, ColourGuessTest, ::testing::ValuesIn(colour_guesses),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

// The ids match neither 1, 2, 3 nor the letters RGB, so YCbCr is only an assumption. No warning is
// raised for it; trace 114 reports it, with the three ids in frame order.
TEST_F(HeaderTest, OtherIdsAreTracedAsAssumedYCbCr) {
    errors.trace_threshold = 1;
    use_stream(header_with_frame(8, 8, {{9, 1, 1, 0}, {8, 1, 1, 0}, {7, 1, 1, 0}}));
    ASSERT_EQ(read_header(), header_image);
    bool traced = false;
    for (const Message& m : messages.traces)
        if (m.code == 114 && m.params[0] == 9 && m.params[1] == 8 && m.params[2] == 7)
            traced = true;
    EXPECT_TRUE(traced);
}

// The test sets none of these fields, so it pins the values a caller gets without choosing
// anything.
TEST_F(HeaderTest, OutputDefaultsAfterTheHeader) {
    use_stream(header_with_frame(8, 8, {{1, 1, 1, 0}}));
    ASSERT_EQ(read_header(), header_image);
    EXPECT_EQ(record.scale_numerator, 1u);
    EXPECT_EQ(record.scale_denominator, 1u);
    EXPECT_EQ(record.dct_kind, DctMethod::accurate_integer);
    EXPECT_TRUE(record.triangle_upsampling);
    EXPECT_TRUE(record.interblock_smoothing);
    EXPECT_EQ(record.dithering, DitherMode::error_diffusion);
    EXPECT_TRUE(record.two_pass_quantizing);
    EXPECT_EQ(record.desired_colour_count, 256);
    EXPECT_FALSE(record.buffered_mode);
}

using ScanGeometryTest = CollectorTest;

// Three components of 2x2 blocks make 12 blocks per MCU, above the ten that JPEG allows. Reading
// the header succeeds, because the sum is checked only when the scan begins.
TEST_F(ScanGeometryTest, TwelveBlocksPerMcuAreRefused) {
    use_stream(header_with_frame(32, 32, {{1, 2, 2, 0}, {2, 2, 2, 0}, {3, 2, 2, 0}}));
    ASSERT_EQ(read_header(), header_image);
    init_huffman_decoder(&record);
    collector.attach(&record);
    EXPECT_EQ(fatal_code([&] { record.input_controller->begin_scan(&record); }), 15);
}

// Luma sampling of 2x1 makes an MCU 16x8 pixels, so 40x24 gives ceil(40 / 16) = 3 columns and 24 /
// 8 = 3 rows. Each MCU holds two luma blocks followed by one of each chroma component, four in
// all. Two luma blocks of 8 samples make 16 sample columns.
TEST_F(ScanGeometryTest, InterleavedMcuLayout) {
    use_stream(header_with_frame(40, 24, {{1, 2, 1, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}}));
    ASSERT_EQ(read_header(), header_image);
    // This test calls begin_scan itself, so the entropy decoder and the collector have to be in
    // place first.
    init_huffman_decoder(&record);
    collector.attach(&record);
    record.input_controller->begin_scan(&record);
    EXPECT_EQ(record.mcu_columns, 3u);
    EXPECT_EQ(record.scan_mcu_rows, 3u);
    ASSERT_EQ(record.mcu_block_count, 4);
    EXPECT_EQ(record.mcu_block_component[0], 0);
    EXPECT_EQ(record.mcu_block_component[1], 0);
    EXPECT_EQ(record.mcu_block_component[2], 1);
    EXPECT_EQ(record.mcu_block_component[3], 2);
    EXPECT_EQ(record.components[0].last_column_width, 1); // 5 blocks, MCUs of 2
    EXPECT_EQ(record.components[0].mcu_sample_columns, 16);
}

// The component asks for slot 3, which no DQT has filled. The header alone is accepted, since a
// table is looked up only when its component's first scan begins; the message then names the empty
// slot.
TEST_F(ScanGeometryTest, MissingQuantTableAtTheFirstScan) {
    use_stream(StreamBuilder()
                   .soi()
                   .standard_dht()
                   .sof(0xC0, 8, 8, {{1, 1, 1, 3}})
                   .sos({{1, 0, 0}})
                   .bytes);
    ASSERT_EQ(read_header(), header_image);
    init_huffman_decoder(&record);
    collector.attach(&record);
    std::vector<int> params =
        expect_fatal(55, [&] { record.input_controller->begin_scan(&record); });
    EXPECT_EQ(params[0], 3);
}

TEST_F(ScanGeometryTest, SecondScanInASingleScanStream) {
    BitWriter bits;
    // An all-zero block is enough, because an 8x8 grey image is a single block. Both scans use the
    // same data, so the second one is refused for being there and not for its content.
    int block[64] = {}, last_dc = 0;
    encode_block(bits, standard_dc_table(), standard_ac_table(), block, &last_dc);
    use_stream(StreamBuilder()
                   .grey_baseline_header(8, 8)
                   .raw(bits.finish())
                   .sos({{1, 0, 0}})
                   .raw(bits.finish())
                   .eoi()
                   .bytes);
    EXPECT_EQ(fatal_code([&] { decode_stream(); }), 37);
}

TEST_F(ScanGeometryTest, LaterDqtDoesNotReachAComponentThatHasBegun) {
    // Progressive: DC scan of both components, then a new table for slot 0,
    // then the AC scans.
    const TestHuffmanTable& dc = standard_dc_table();
    BitWriter dc_bits;
    // One code of category 0 for each component's single block: a DC difference of zero, with no
    // extra bits after it.
    dc.put(dc_bits, 0);
    dc.put(dc_bits, 0);
    Bytes table;
    for (int i = 0; i < 64; ++i)
        table.push_back(static_cast<uint8_t>(i + 1));
    // The leading byte holds the precision in its high half and the slot in its low half: 0x00 is
    // an 8-bit table for slot 0.
    table.insert(table.begin(), 0x00);
    use_stream(StreamBuilder()
                   .soi()
                   .dqt(0, 9)
                   .standard_dht()
                   .sof(0xC2, 8, 8, {{1, 1, 1, 0}, {2, 1, 1, 0}})
                   .sos({{1, 0, 0}, {2, 0, 0}}, 0, 0, 0, 0)
                   .raw(dc_bits.finish())
                   .segment(0xDB, table)
                   .eoi()
                   .bytes);
    decode_stream();
    ASSERT_NE(record.components[0].latched_quant_table, nullptr);
    // The component keeps the 9 from the first DQT, copied when its DC scan began. The slot itself
    // already holds the later table, whose value at zig-zag position 5 is 5 + 1 = 6.
    EXPECT_EQ(record.components[0].latched_quant_table->values[5], 9);
    EXPECT_EQ(record.quant_tables[0]->values[natural_order_table[5]], 6);
    // The one scan covers both components, so it is the progressive frame type that makes this
    // true.
    EXPECT_TRUE(record.input_controller->multiple_scans);
    EXPECT_TRUE(record.input_controller->end_of_image_reached);
}

} // namespace
} // namespace zendra::jpeg::test
