// The public compression calls: creation, state checks, the caller's marker
// segments, row counting and the table-only stream.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/jpeg_compress/compress_fixture.h"

namespace zendra::jpeg::test {
namespace {

// The version check fails before anything else is set up. Code 14 carries the engine's own
// version, 62, in the first message integer and the caller's 61 in the second. The record starts
// zeroed, so a memory manager that is still null shows that creation stopped before making one.
TEST(CreateCompressor, RefusesAnotherApiVersionBeforeAllocatingAnything) {
    RecordingErrors errors;
    CompressRecord record{};
    record.error_manager = &errors.manager;
    EXPECT_EQ(fatal_code([&] { create_compressor(&record, 61, sizeof(CompressRecord)); }), 14);
    EXPECT_EQ(errors.manager.message_params.integers[0], 62);
    EXPECT_EQ(errors.manager.message_params.integers[1], 61);
    EXPECT_EQ(record.memory_manager, nullptr);
}

TEST(CreateCompressor, RefusesAnotherRecordSize) {
    RecordingErrors errors;
    CompressRecord record{};
    record.error_manager = &errors.manager;
    // The version is right here, so only the size, 8 bytes short, can cause the refusal.
    EXPECT_EQ(fatal_code([&] {
                  create_compressor(&record, 62, static_cast<int>(sizeof(CompressRecord)) - 8);
              }),
              23);
}

TEST(CreateCompressor, ClearsTheRecordButKeepsTheCallersFields) {
    RecordingErrors errors;
    CompressRecord record;
    // Filling the record with 0x5A makes a field that creation forgets to clear show up, which a
    // zeroed record would hide. The caller's two fields must be set after this fill, or it would
    // overwrite them.
    std::memset(static_cast<void*>(&record), 0x5A, sizeof(record));
    int user = 0;
    record.error_manager = &errors.manager;
    record.user_data = &user;
    create_compressor(&record, 62, sizeof(CompressRecord));
    EXPECT_EQ(record.error_manager, &errors.manager);
    EXPECT_EQ(record.user_data, &user);
    EXPECT_EQ(record.state, 100);
    for (int slot = 0; slot < 4; ++slot) {
        EXPECT_EQ(record.quality_scale[slot], 100);
        EXPECT_EQ(record.quant_tables[slot], nullptr);
        EXPECT_EQ(record.dc_huffman_tables[slot], nullptr);
        EXPECT_EQ(record.ac_huffman_tables[slot], nullptr);
    }
    // The extension block is checked byte by byte, so the test does not depend on its member names
    // and covers any padding too.
    const auto* extension = reinterpret_cast<const uint8_t*>(&record.extension);
    for (size_t i = 0; i < sizeof(ExtensionBlock); ++i)
        EXPECT_EQ(extension[i], 0) << i;
    // Destroying takes the state from 100, created and idle, to 0.
    destroy_compressor(&record);
    EXPECT_EQ(record.state, 0);
}

TEST(BeginCompression, WithoutADestinationRefusesInsteadOfCallingThroughNull) {
    TestCompressor c;
    c.set_size(8, 8);
    // The fixture's constructor attaches a memory destination, so it has to be taken away again
    // before the call.
    c.record.destination = nullptr;
    EXPECT_EQ(fatal_code([&] { begin_compression(&c.record, true); }), 22);
}

TEST(BeginCompression, OutOfStateIsRefusedWithTheState) {
    TestCompressor c;
    c.set_size(8, 8);
    begin_compression(&c.record, true);
    EXPECT_EQ(fatal_code([&] { begin_compression(&c.record, true); }), 22);
    // The first call moved the record from state 100 to 101, and the refusal reports that current
    // state.
    EXPECT_EQ(c.errors.manager.message_params.integers[0], 101);
}

// The caller's segment lands right after SOI and APP0.
TEST(SpecialMarker, LengthFieldCountsItselfUpTo65535) {
    struct Case {
        uint32_t length;
        int expected_fatal;
    };
    // The length field is 16 bits and includes its own two bytes: 65533 + 2 = 65535 just fits,
    // while 65534 would need 65536. An expected value of -1 is what fatal_code returns when
    // nothing was raised.
    for (Case test : {Case{0, -1}, Case{65533, -1}, Case{65534, 13}}) {
        TestCompressor c(ColourSpace::greyscale, 1);
        c.set_size(8, 8);
        std::vector<uint8_t> data(test.length, 0x42);
        if (test.expected_fatal >= 0) {
            begin_compression(&c.record, true);
            EXPECT_EQ(fatal_code(
                          [&] { write_special_marker(&c.record, 0xE9, data.data(), test.length); }),
                      test.expected_fatal);
            continue;
        }
        // The hook runs inside compress, after begin_compression and before the first
        // compress_rows, the only stretch in which a segment is accepted. It captures by
        // reference, so data and test must outlive the compress call below.
        c.before_rows = [&] { write_special_marker(&c.record, 0xE9, data.data(), test.length); };
        const std::vector<uint8_t>& out = c.compress(std::vector<uint8_t>(64, 128));
        // SOI (2) + APP0 (18), then the segment.
        ASSERT_GE(out.size(), 24u + test.length);
        EXPECT_EQ(out[20], 0xFF);
        EXPECT_EQ(out[21], 0xE9);
        EXPECT_EQ((out[22] << 8) | out[23], static_cast<int>(test.length + 2));
        const auto segments = walk_markers(out);
        // Index 2 follows SOI and APP0. The walker strips the length field, so the payload
        // compares directly with the caller's bytes, also when it is empty.
        EXPECT_EQ(segments[2].code, 0xE9);
        EXPECT_EQ(segments[2].data, data);
    }
}

TEST(SpecialMarker, AfterARowIsRefused) {
    TestCompressor c(ColourSpace::greyscale, 1);
    c.set_size(8, 16);
    std::vector<uint8_t> pixels(128, 128);
    auto rows = c.rows_of(pixels);
    begin_compression(&c.record, true);
    // One of 16 rows is taken, so the image is still unfinished when the marker is refused.
    ASSERT_EQ(compress_rows(&c.record, rows.data(), 1), 1u);
    const uint8_t byte = 0;
    EXPECT_EQ(fatal_code([&] { write_special_marker(&c.record, 0xE9, &byte, 1); }), 22);
}

// Without optimisation the headers go out with the first row call, even one
// that takes no row: a segment after them would sit inside the scan.
TEST(SpecialMarker, AfterTheHeadersWereWrittenIsRefused) {
    TestCompressor c(ColourSpace::greyscale, 1);
    c.set_size(8, 16);
    std::vector<uint8_t> pixels(128, 128);
    auto rows = c.rows_of(pixels);
    begin_compression(&c.record, true);
    ASSERT_EQ(compress_rows(&c.record, rows.data(), 0), 0u);
    const uint8_t byte = 0;
    // No row has been counted, so the refusal below cannot rest on the row count alone.
    EXPECT_EQ(c.record.rows_accepted, 0u);
    EXPECT_EQ(fatal_code([&] { write_special_marker(&c.record, 0xE9, &byte, 1); }), 22);
}

TEST(SpecialMarker, WithOptimisedTablesIsAcceptedBeforeTheFirstRow) {
    TestCompressor c(ColourSpace::greyscale, 1);
    c.set_size(8, 8);
    c.record.optimise_huffman = true;
    const uint8_t data[3] = {1, 2, 3};
    c.before_rows = [&] { write_special_marker(&c.record, 0xEC, data, 3); };
    const auto segments = walk_markers(c.compress(std::vector<uint8_t>(64, 128)));
    // The caller's segment comes ahead of the quantisation table, the frame header and the two
    // Huffman tables, one DC and one AC for the single component.
    EXPECT_EQ(marker_codes(segments),
              (std::vector<int>{0xD8, 0xE0, 0xEC, 0xDB, 0xC0, 0xC4, 0xC4, 0xDA, 0xD9}));
}

TEST(CompressRows, AfterTheLastRowWarnsAndTakesNothingEachTime) {
    TestCompressor c(ColourSpace::greyscale, 1);
    c.set_size(8, 8);
    std::vector<uint8_t> pixels(64, 128);
    auto rows = c.rows_of(pixels);
    begin_compression(&c.record, true);
    // The row array holds only 8 pointers, so the call must cut the 20 requested rows down to 8
    // rather than read past its end.
    EXPECT_EQ(compress_rows(&c.record, rows.data(), 20), 8u); // only the rows left
    EXPECT_EQ(compress_rows(&c.record, rows.data(), 1), 0u);
    EXPECT_EQ(compress_rows(&c.record, rows.data(), 1), 0u);
    EXPECT_EQ(c.errors.warnings, (std::vector<int>{127, 127}));
    finish_compression(&c.record);
    EXPECT_EQ(c.record.state, 100);
}

TEST(FinishCompression, OneRowShortIsRefused) {
    TestCompressor c(ColourSpace::greyscale, 1);
    c.set_size(8, 8);
    std::vector<uint8_t> pixels(64, 128);
    auto rows = c.rows_of(pixels);
    begin_compression(&c.record, true);
    // Seven of the eight rows are fed, leaving finish_compression with an incomplete image.
    compress_rows(&c.record, rows.data(), 7);
    EXPECT_EQ(fatal_code([&] { finish_compression(&c.record); }), 70);
}

TEST(FinishCompression, ReleasesTheModulesAndKeepsTheTables) {
    TestCompressor c;
    c.set_size(16, 16);
    c.compress(make_photo(16, 16, 3));
    EXPECT_EQ(c.record.state, 100);
    EXPECT_EQ(c.record.master_control, nullptr);
    EXPECT_NE(c.record.quant_tables[0], nullptr);
    EXPECT_NE(c.record.components, nullptr);
    EXPECT_EQ(c.destination.closes, 1);
    // The record compresses again with the same parameters.
    std::vector<uint8_t> first = c.destination.output;
    // The earlier output had to be copied into first: compress returns a reference to the
    // destination's own vector, which is cleared and refilled on every run, so a reference would
    // compare the stream with itself.
    EXPECT_EQ(c.compress(make_photo(16, 16, 3)), first);
}

// Feeds the same 16 sample rows twice to fill the 32-row image, then calls once more to check that
// nothing is taken and warning 127 is recorded. The checks expect 16 rows per call, so
// lines_per_call must be at least 16.
std::vector<uint8_t> raw_rows_stream(TestCompressor& c, uint32_t lines_per_call) {
    // Greyscale at scale 1/2: 16x16 blocks, so one MCU row is 16 image rows.
    c.set_size(32, 32);
    c.record.scale_numerator = 1;
    c.record.scale_denominator = 2;
    c.record.raw_input = true;
    std::vector<uint8_t> samples(32 * 16, 90);
    std::vector<SampleRow> rows(16);
    for (int y = 0; y < 16; ++y)
        rows[y] = samples.data() + 32 * y;
    // Raw input takes one array of row pointers per component, and greyscale has a single one.
    SampleArray planes[1] = {rows.data()};
    begin_compression(&c.record, true);
    EXPECT_EQ(c.record.state, 102);
    EXPECT_EQ(compress_raw_rows(&c.record, planes, lines_per_call), 16u);
    EXPECT_EQ(c.record.rows_accepted, 16u);
    EXPECT_EQ(compress_raw_rows(&c.record, planes, lines_per_call), 16u);
    EXPECT_EQ(compress_raw_rows(&c.record, planes, lines_per_call), 0u);
    EXPECT_EQ(c.errors.warnings, std::vector<int>{127});
    finish_compression(&c.record);
    return c.destination.output;
}

TEST(CompressRawRows, AnMcuRowIsMaxVSamplingTimesTheScaledBlockHeight) {
    TestCompressor c(ColourSpace::greyscale, 1);
    const auto segments = walk_markers(raw_rows_stream(c, 16));
    // Segment 3 is the frame header, after SOI, APP0 and the one quantisation table. Its payload
    // opens with the sample precision, so the height sits in bytes 1 and 2.
    const Segment& frame = segments[3];
    ASSERT_EQ(frame.code, 0xC0);
    EXPECT_EQ((frame.data[1] << 8) | frame.data[2], 16); // frame height: 32 at scale 1/2
}

TEST(CompressRawRows, FewerRowsThanAnMcuRowAreRefused) {
    TestCompressor c(ColourSpace::greyscale, 1);
    c.set_size(32, 32);
    c.record.scale_numerator = 1;
    c.record.scale_denominator = 2;
    c.record.raw_input = true;
    std::vector<uint8_t> samples(32 * 16, 90);
    std::vector<SampleRow> rows(16);
    for (int y = 0; y < 16; ++y)
        rows[y] = samples.data() + 32 * y;
    SampleArray planes[1] = {rows.data()};
    begin_compression(&c.record, true);
    // An MCU row needs 16 lines here, so 15 is the largest count that must fail.
    EXPECT_EQ(fatal_code([&] { compress_raw_rows(&c.record, planes, 15); }), 25);
}

// Packs each table segment into one number, marker code in the high byte and first payload byte in
// the low one. For Huffman tables that byte holds the class and the slot, so 0xC410 is AC table 0.
// Only the first table of a segment is seen.
std::vector<int> dqt_and_dht_slots(const std::vector<uint8_t>& stream) {
    std::vector<int> slots;
    for (const Segment& s : walk_markers(stream))
        if (s.code == 0xDB || s.code == 0xC4)
            slots.push_back(s.code << 8 | s.data[0]);
    return slots;
}

TEST(TableOnlyStream, WritesEveryTableOnceAndLaterStreamsLeaveThemOut) {
    TestCompressor c;
    c.set_size(16, 16);
    write_table_only_stream(&c.record);
    EXPECT_EQ(marker_codes(walk_markers(c.destination.output)),
              (std::vector<int>{0xD8, 0xDB, 0xDB, 0xC4, 0xC4, 0xC4, 0xC4, 0xD9}));
    EXPECT_EQ(dqt_and_dht_slots(c.destination.output),
              (std::vector<int>{0xDB00, 0xDB01, 0xC400, 0xC410, 0xC401, 0xC411}));

    // Passing false keeps the tables marked as already sent. The compress helper cannot be used
    // for this stream because it always passes true.
    begin_compression(&c.record, false);
    std::vector<uint8_t> pixels = make_photo(16, 16, 3);
    auto rows = c.rows_of(pixels);
    compress_rows(&c.record, rows.data(), 16);
    finish_compression(&c.record);
    EXPECT_TRUE(dqt_and_dht_slots(c.destination.output).empty());

    c.compress(make_photo(16, 16, 3)); // begin_compression(true)
    // Two quantisation and four Huffman tables are written again.
    EXPECT_EQ(dqt_and_dht_slots(c.destination.output).size(), 6u);
}

TEST(TableOnlyStream, WithArithmeticCodingHoldsNoHuffmanTables) {
    TestCompressor c;
    c.record.arithmetic_coding = true;
    // No image size is set, as a stream of tables alone does not need one.
    write_table_only_stream(&c.record);
    EXPECT_EQ(marker_codes(walk_markers(c.destination.output)),
              (std::vector<int>{0xD8, 0xDB, 0xDB, 0xD9}));
    EXPECT_EQ(c.record.state, 100);
}

// There is no statistics pass for arithmetic coding.
TEST(ArithmeticCoding, WithOptimisedTablesIsMessage50) {
    TestCompressor c;
    c.set_size(16, 16);
    c.record.arithmetic_coding = true;
    c.record.optimise_huffman = true;
    EXPECT_EQ(fatal_code([&] { begin_compression(&c.record, true); }), 50);
}

TEST(ProgressMonitor, SeesEveryRowCallAndEveryBufferedPass) {
    // The monitor must stay the first member, because the callback casts the record's
    // progress_hook back to the whole struct. The callback captures nothing, as it is stored as a
    // plain function pointer.
    struct Monitor {
        ProgressMonitor monitor;
        std::vector<int> passes;
        int row_reports = 0;
    } m{};
    m.monitor.report_progress = [](CodecCommon* record) {
        auto* self = reinterpret_cast<Monitor*>(record->progress_hook);
        // Reports with no pass done come from the row calls. Later ones are stored only when the
        // pass number changes, so the list does not depend on how often a buffered pass reports.
        if (self->monitor.passes_done == 0)
            ++self->row_reports;
        else if (self->passes.empty() || self->passes.back() != self->monitor.passes_done)
            self->passes.push_back(self->monitor.passes_done);
        EXPECT_EQ(self->monitor.passes_total, 2);
    };
    TestCompressor c;
    c.set_size(16, 32);
    c.record.optimise_huffman = true;
    c.record.progress_hook = &m.monitor;
    // 32 rows in pieces of 8 make four row calls, hence four row reports. Optimised tables add the
    // one buffered pass, which gives the total of 2.
    c.compress(make_photo(16, 32, 3), 8);
    EXPECT_EQ(m.row_reports, 4);
    EXPECT_EQ(m.passes, std::vector<int>{1});
}

} // namespace
} // namespace zendra::jpeg::test
