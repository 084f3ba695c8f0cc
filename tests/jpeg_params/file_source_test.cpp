// The file source: 4096-byte refills, an inserted EOI with a warning once
// the file has ended, message 44 for an empty file and 38 for a read error.
#include "jpeg/decompress/file_source.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/jpeg_params/engine_fixture.h"
#include "tests/jpeg_params/scripted_file.h"

namespace zendra::jpeg {
namespace {

// Reads a ScriptedFile through the source manager's function pointers and checks each block,
// warning and fatal code. A marker reader has to be in the record before use_file_source is
// called, because the source takes its restart handler from there; resync_stand_in only returns
// true and matters by its address, which one case looks for in the source. After open, each refill
// call takes all the bytes it was given, so the next one starts from an empty buffer.
bool resync_stand_in(DecompressRecord*, int) {
    return true;
}

class FileSourceTest : public test::DecompressTest {
  protected:
    MarkerReader marker_reader{};
    test::ScriptedFile in;

    void SetUp() override {
        test::DecompressTest::SetUp();
        marker_reader.resynchronize_at_restart = resync_stand_in;
        record.marker_reader = &marker_reader;
    }

    // The values repeat every 251 bytes, which does not divide 4096, so a block read twice or out
    // of place begins with a different value: the second block starts with 80, not 0.
    void open(size_t file_size) {
        for (size_t i = 0; i < file_size; ++i)
            in.data.push_back(static_cast<uint8_t>(i % 251));
        use_file_source(&record, in.open_for_reading());
        record.source->open_source(&record);
    }

    // One refill and the bytes it made available, all taken.
    std::vector<uint8_t> refill() {
        SourceManager* src = record.source;
        EXPECT_TRUE(src->refill(&record));
        std::vector<uint8_t> bytes(src->next_byte, src->next_byte + src->bytes_left);
        src->next_byte += src->bytes_left;
        src->bytes_left = 0;
        return bytes;
    }

    const std::vector<uint8_t> end_of_image{0xFF, 0xD9};
};

// 10000 bytes are two full blocks and 1808 more. A short last block is not yet the end, hence no
// warning.
TEST_F(FileSourceTest, RefillsIn4096ByteBlocks) {
    open(10000);
    EXPECT_EQ(refill().size(), 4096u);
    std::vector<uint8_t> second = refill();
    ASSERT_EQ(second.size(), 4096u);
    EXPECT_EQ(second[0], 4096 % 251);
    EXPECT_EQ(refill().size(), 1808u);
    EXPECT_TRUE(warnings.empty());
}

// FF D9 is the JPEG end-of-image marker. It is supplied again on each further refill, with one
// warning each time, so a decoder that keeps asking still gets an end.
TEST_F(FileSourceTest, InsertsAnEndOfImageAtEveryRefillAfterTheEnd) {
    open(10);
    EXPECT_EQ(refill().size(), 10u);
    EXPECT_EQ(refill(), end_of_image);
    EXPECT_EQ(refill(), end_of_image);
    EXPECT_EQ(warnings, (std::vector<int>{124, 124}));
}

// The marker is inserted only after some data has been read; a file with none is fatal.
TEST_F(FileSourceTest, EmptyFileRaises44) {
    open(0);
    expect_fatal(44, [&] { refill(); });
}

// A failed first read also yields no bytes, but must not be taken for an empty file, which raises
// 44.
TEST_F(FileSourceTest, ReadErrorAtTheStartRaises38) {
    in.fail_reads_after = 0;
    open(100);
    expect_fatal(38, [&] { refill(); });
}

TEST_F(FileSourceTest, ReadErrorLaterRaises38NotAnEnd) {
    in.fail_reads_after = 5000;
    open(10000);
    size_t delivered = 0;
    // The 5000 readable bytes are delivered first. Then the throw ends the loop before its fourth
    // round can finish, and no end-of-image is inserted.
    expect_fatal(38, [&] {
        for (int i = 0; i < 4; ++i)
            delivered += refill().size();
    });
    EXPECT_EQ(delivered, 5000u);
    EXPECT_TRUE(warnings.empty());
}

TEST_F(FileSourceTest, SkipRefillsAsOftenAsNeeded) {
    open(10000);
    SourceManager* src = record.source;
    src->skip_bytes(&record, 10); // from an empty buffer
    EXPECT_EQ(*src->next_byte, 10);
    // 4086 bytes remain in the first block, so the skip refills and drops 914 of the second.
    src->skip_bytes(&record, 5000);
    EXPECT_EQ(*src->next_byte, 5010 % 251);
    EXPECT_EQ(src->bytes_left, 8192u - 5010u);
    // Zero and negative counts must leave the position alone.
    for (int count : {0, -3}) {
        src->skip_bytes(&record, count);
        EXPECT_EQ(*src->next_byte, 5010 % 251);
        EXPECT_EQ(src->bytes_left, 8192u - 5010u);
    }
    // Uses the 3182 bytes left and the last 1808. No refill may follow, as it would add a warning.
    src->skip_bytes(&record, 10000 - 5010); // exactly to the end
    EXPECT_EQ(src->bytes_left, 0u);
    EXPECT_TRUE(warnings.empty());
}

TEST_F(FileSourceTest, SecondCallReusesTheSourceAndItsBuffer) {
    open(10);
    // Relies on the manager being the first member of FileSource, which the address comparison
    // below confirms.
    auto* first = reinterpret_cast<FileSource*>(record.source);
    uint8_t* buffer = first->buffer;
    refill();
    test::ScriptedFile other;
    other.data = {1, 2, 3};
    use_file_source(&record, other.open_for_reading());
    EXPECT_EQ(record.source, &first->manager);
    EXPECT_EQ(first->buffer, buffer);
    // Switching files drops whatever the buffer held, so no byte of the old file can be read as
    // part of the new one.
    EXPECT_EQ(record.source->bytes_left, 0u);
    EXPECT_EQ(record.source->next_byte, nullptr);
    EXPECT_EQ(record.source->resync_after_restart, resync_stand_in);
    record.source->open_source(&record);
    EXPECT_EQ(refill(), (std::vector<uint8_t>{1, 2, 3}));
}

// The foreign manager is left untouched and a new source takes its place.
TEST_F(FileSourceTest, ReplacesASourceOfAnotherKind) {
    SourceManager own{};
    record.source = &own;
    open(3);
    EXPECT_NE(record.source, &own);
    EXPECT_EQ(refill(), (std::vector<uint8_t>{0, 1, 2}));
    EXPECT_EQ(own.refill, nullptr);
}

TEST_F(FileSourceTest, NeedsTheMarkerReaderAndTheMemoryManager) {
    std::FILE* file = in.open_for_reading();
    record.marker_reader = nullptr;
    expect_fatal(22, [&] { use_file_source(&record, file); });
    destroy_codec(&record);
    // Put back so that the second refusal comes from the destroyed record and not from the absent
    // reader.
    record.marker_reader = &marker_reader;
    EXPECT_EQ(expect_fatal(22, [&] { use_file_source(&record, file); })[0], 0);
    EXPECT_EQ(record.source, nullptr);
}

// The message reports the state that caused the refusal, and no source is attached.
TEST_F(FileSourceTest, IsRefusedOnceAStreamIsBeingRead) {
    std::FILE* file = in.open_for_reading();
    record.state = state_header_read;
    EXPECT_EQ(expect_fatal(22, [&] { use_file_source(&record, file); })[0], state_header_read);
    EXPECT_EQ(record.source, nullptr);
    // Makes the record idle again before the fixture is torn down.
    record.state = state_decompress_idle;
}

// The source and its buffer outlive the abort, and reading goes on without another open.
TEST_F(FileSourceTest, SurvivesAnAbort) {
    open(5);
    SourceManager* src = record.source;
    abort_codec(&record);
    EXPECT_EQ(record.source, src);
    EXPECT_EQ(refill().size(), 5u);
}

} // namespace
} // namespace zendra::jpeg
