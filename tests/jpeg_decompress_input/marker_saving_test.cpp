// Saved markers, their limits and handlers, and the JFIF and Adobe
// examinations.
#include <gtest/gtest.h>

#include <string>

#include "tests/jpeg_decompress_input/decoder_fixture.h"
#include "tests/jpeg_decompress_input/stream_builder.h"

namespace zendra::jpeg::test {
namespace {

using MarkerSavingTest = DecoderTest;

// SOI, the given segments, then a greyscale frame and its scan header.
Bytes stream_with(const Bytes& segments) {
    // The bytes end with the scan header, with no coded data or EOI behind it; the tests here stop
    // at read_header(), so none is needed.
    return StreamBuilder()
        .soi()
        .raw(segments)
        .dqt(0)
        .standard_dht()
        .sof(0xC0, 8, 8, {{1, 1, 1, 0}})
        .sos({{1, 0, 0}})
        .bytes;
}

// The code need not be an APPn one: the tests also pass 0xFE to build comment segments.
Bytes app_segment(int code, const Bytes& payload) {
    return StreamBuilder().segment(code, payload).bytes;
}

// Fourteen bytes: the terminated identifier, the version, the density unit, two big-endian 16-bit
// densities and an empty thumbnail size. The densities differ, 72 across and 96 down, so that a
// swap of the two would show.
Bytes jfif_payload(int major, int minor) {
    return {'J', 'F', 'I', 'F', 0, static_cast<uint8_t>(major), static_cast<uint8_t>(minor), 1, 0,
            72,  0,   96,  0,   0};
}

// The pointers lead into the record's own list, which is dropped when the image is aborted, so use
// the result before that.
std::vector<const SavedMarker*> saved_list(const DecompressRecord& record) {
    std::vector<const SavedMarker*> list;
    for (const SavedMarker* m = record.saved_markers; m != nullptr; m = m->next)
        list.push_back(m);
    return list;
}

TEST_F(MarkerSavingTest, LongMarkerIsCutAtTheLimitAndTheRestSkipped) {
    Bytes payload(600);
    // Neighbouring values differ by 7 modulo 256, so a copy displaced by a few bytes would not
    // compare equal.
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<uint8_t>(i * 7);
    set_marker_saving(&record, 0xE9, 512);
    use_stream(stream_with(app_segment(0xE9, payload)));
    ASSERT_EQ(read_header(), header_image);
    auto list = saved_list(record);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->marker_code, 0xE9);
    // The length counts the payload alone, without the two bytes of the length field: 600, not
    // 602.
    EXPECT_EQ(list[0]->full_length, 600u);
    EXPECT_EQ(list[0]->saved_length, 512u);
    EXPECT_EQ(Bytes(list[0]->payload, list[0]->payload + 512),
              Bytes(payload.begin(), payload.begin() + 512));
    // The 88 bytes past the limit have to be passed exactly; stray bytes before the next marker
    // would raise a warning.
    EXPECT_TRUE(messages.warnings.empty());
}

TEST_F(MarkerSavingTest, SavingResumesAfterSuspensionsInSmallPieces) {
    Bytes payload(300);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<uint8_t>(i);
    set_marker_saving(&record, 0xFE, 1000);
    // At three bytes a piece the 300 payload bytes alone take 100 pieces, and the other segments
    // add more, hence the bound on suspensions below.
    use_stream(stream_with(app_segment(0xFE, payload)), 3, true);
    ASSERT_EQ(read_header(), header_image);
    EXPECT_GT(source.suspensions, 100);
    auto list = saved_list(record);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(Bytes(list[0]->payload, list[0]->payload + list[0]->saved_length), payload);
}

TEST_F(MarkerSavingTest, ManyMarkersAreKeptInStreamOrder) {
    set_marker_saving(&record, 0xE3, 10);
    set_marker_saving(&record, 0xFE, 10);
    Bytes segments;
    for (int i = 0; i < 2000; ++i) {
        // Even indices become APP3 and odd ones comments, so order is checked across both codes.
        // The payload carries the index, low byte first: 1999 is stored as 0xCF, 0x07, and 0xCF +
        // 7 * 256 gives 1999 again.
        Bytes one = app_segment(i % 2 ? 0xFE : 0xE3,
                                {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)});
        segments.insert(segments.end(), one.begin(), one.end());
    }
    use_stream(stream_with(segments));
    ASSERT_EQ(read_header(), header_image);
    auto list = saved_list(record);
    ASSERT_EQ(list.size(), 2000u);
    for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(list[i]->marker_code, i % 2 ? 0xFE : 0xE3);
        ASSERT_EQ(list[i]->payload[0] | (list[i]->payload[1] << 8), i);
    }
}

TEST_F(MarkerSavingTest, LimitsKeepTheJfifAndAdobeHeaders) {
    set_marker_saving(&record, 0xE0, 5);
    set_marker_saving(&record, 0xEE, 1);
    // The transform byte, 1, is the twelfth. The two 9s after it make the payload 14 bytes long,
    // so a saved length of 12 shows a raised limit and not simply the whole segment.
    Bytes adobe{'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 1, 9, 9};
    Bytes segments = app_segment(0xE0, jfif_payload(1, 2));
    Bytes second = app_segment(0xEE, adobe);
    segments.insert(segments.end(), second.begin(), second.end());
    use_stream(stream_with(segments));
    ASSERT_EQ(read_header(), header_image);
    auto list = saved_list(record);
    ASSERT_EQ(list.size(), 2u);
    // The requests for 5 bytes and 1 byte are raised to 14 and 12, the part each examination
    // reads; with less, the fields checked below could not be filled in.
    EXPECT_EQ(list[0]->saved_length, 14u);
    EXPECT_EQ(list[1]->saved_length, 12u);
    EXPECT_TRUE(record.seen_jfif);
    EXPECT_EQ(record.jfif_minor, 2);
    EXPECT_EQ(record.density_y, 96);
    EXPECT_TRUE(record.seen_adobe);
    EXPECT_EQ(record.adobe_colour_transform, 1);
}

TEST_F(MarkerSavingTest, SavingRequestForANonApplicationCode) {
    // 0xC4 introduces Huffman tables and 0xDB, below, quantisation tables. The decoder reads these
    // itself, so neither saving nor a handler is accepted for them.
    std::vector<int> params = expect_fatal(71, [&] { set_marker_saving(&record, 0xC4, 10); });
    EXPECT_EQ(params[0], 0xC4);
    expect_fatal(71, [&] {
        // The unary plus turns the captureless lambda into a plain function pointer.
        install_marker_handler(
            &record, 0xDB, +[](DecompressRecord*) { return true; });
    });
}

TEST_F(MarkerSavingTest, CommentWithLengthFieldOneSavesNothing) {
    set_marker_saving(&record, 0xFE, 100);
    // FF FE 00 01: a length below its own two bytes; the bytes after it are
    // searched for the next marker.
    use_stream(stream_with({0xFF, 0xFE, 0x00, 0x01, 0x33}));
    ASSERT_EQ(read_header(), header_image);
    EXPECT_EQ(record.saved_markers, nullptr);
    bool traced = false;
    // The trace shows the payload length as the length field less its own two bytes: 1 - 2 = -1.
    for (const Message& m : messages.traces)
        if (m.code == 94 && m.params[0] == 0xFE && m.params[1] == -1)
            traced = true;
    EXPECT_TRUE(traced);
    // The stray 0x33 is skipped on the way to the next marker and reported once.
    EXPECT_EQ(messages.count(120), 1);
}

TEST_F(MarkerSavingTest, JfifMajorVersionTwoWarnsAndIsTaken) {
    use_stream(stream_with(app_segment(0xE0, jfif_payload(2, 1))));
    ASSERT_EQ(read_header(), header_image);
    // Asserted, not just expected, because the next line indexes the warnings list.
    ASSERT_EQ(messages.count(123), 1);
    EXPECT_EQ(messages.warnings[0].params[0], 2);
    EXPECT_TRUE(record.seen_jfif);
    EXPECT_EQ(record.jfif_major, 2);
    EXPECT_EQ(record.density_x, 72);
}

TEST_F(MarkerSavingTest, ShortApp0IsNotJfif) {
    // The identifier matches, but six bytes cannot hold the 14-byte header.
    use_stream(stream_with(app_segment(0xE0, {'J', 'F', 'I', 'F', 0, 1})));
    ASSERT_EQ(read_header(), header_image);
    EXPECT_FALSE(record.seen_jfif);
}

// Global because a handler is a plain function without captures; the test resets it before use.
int handler_calls = 0;
bool counting_handler(DecompressRecord* record) {
    ++handler_calls;
    // Consumes the segment through the source as a handler must.
    const int length = (record->source->next_byte[0] << 8) | record->source->next_byte[1];
    // The length includes its own two bytes and the read position is still on them, so skipping
    // that many ends exactly behind the segment: 16 for a 14-byte payload.
    record->source->skip_bytes(record, length);
    return true;
}

TEST_F(MarkerSavingTest, InstalledHandlerReplacesTheJfifExamination) {
    handler_calls = 0;
    install_marker_handler(&record, 0xE0, counting_handler);
    use_stream(stream_with(app_segment(0xE0, jfif_payload(1, 1))));
    ASSERT_EQ(read_header(), header_image);
    EXPECT_EQ(handler_calls, 1);
    // The payload is a valid JFIF header, so the flag stays false only because the handler took
    // the segment.
    EXPECT_FALSE(record.seen_jfif);
}

TEST_F(MarkerSavingTest, SavedMarkersGoWithTheImage) {
    set_marker_saving(&record, 0xE9, 16);
    use_stream(stream_with(app_segment(0xE9, {1, 2, 3})));
    ASSERT_EQ(read_header(), header_image);
    // Makes the null check after the abort meaningful: there was a list to drop.
    ASSERT_NE(record.saved_markers, nullptr);
    abort_decompressor(&record);
    EXPECT_EQ(record.saved_markers, nullptr);
    EXPECT_EQ(record.state, state_decompress_idle);
    // The saving request stays with the record for the next stream.
    use_stream(stream_with(app_segment(0xE9, {4, 5})));
    ASSERT_EQ(read_header(), header_image);
    auto list = saved_list(record);
    // One entry starting with 4 shows that the marker of the aborted image, which started with 1,
    // did not survive into this one.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->payload[0], 4);
}

} // namespace
} // namespace zendra::jpeg::test
