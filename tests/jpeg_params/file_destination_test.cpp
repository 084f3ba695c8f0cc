// The file destination: whole 4096-byte buffers while writing, the rest at
// close, and message 39 for every failed write.
#include "jpeg/compress/file_destination.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/jpeg_params/engine_fixture.h"
#include "tests/jpeg_params/scripted_file.h"

namespace zendra::jpeg {
namespace {

// Drives the file destination through the function pointers in record.destination, in the order a
// compressor needs: open, store bytes, close. The bytes go to a ScriptedFile, which keeps the size
// of each write and the data, and can be told to fail after a given number of bytes. The data is a
// repeating pattern that starts again at 0 with each call of put, so pattern gives the expected
// content for a single put.
class FileDestinationTest : public test::CompressTest {
  protected:
    test::ScriptedFile out;

    void open(std::FILE* file) {
        use_file_destination(&record, file);
        record.destination->open_destination(&record);
    }

    // Stores bytes the way the stream writers do.
    void put(size_t count) {
        DestinationManager* dest = record.destination;
        for (size_t i = 0; i < count; ++i) {
            *dest->next_byte++ = static_cast<uint8_t>(i * 7);
            // The flush comes as soon as the last free byte is used, not when the next one
            // arrives, and it must leave a fresh buffer in next_byte and bytes_free. After exactly
            // 4096 bytes nothing is therefore left for close.
            if (--dest->bytes_free == 0) {
                ASSERT_TRUE(dest->flush_full_buffer(&record));
            }
        }
    }

    void close() { record.destination->close_destination(&record); }

    static std::vector<uint8_t> pattern(size_t count) {
        std::vector<uint8_t> bytes(count);
        for (size_t i = 0; i < count; ++i)
            bytes[i] = static_cast<uint8_t>(i * 7);
        return bytes;
    }
};

TEST_F(FileDestinationTest, OpenGivesAFullBuffer) {
    open(out.open_for_writing());
    EXPECT_EQ(record.destination->bytes_free, 4096u);
    EXPECT_NE(record.destination->next_byte, nullptr);
}

// 5000 bytes give one full write and 904 at close; 0 and 8192 bytes must not cause an empty write
// at the end.
TEST_F(FileDestinationTest, WritesWholeBuffersThenTheRestAtClose) {
    const struct {
        size_t bytes;
        std::vector<size_t> writes;
    } cases[] = {
        {0, {}},        {100, {100}},        {4095, {4095}},
        {4096, {4096}}, {5000, {4096, 904}}, {8192, {4096, 4096}},
    };
    for (const auto& c : cases) {
        // The file is new in each round but the record is not, so the same destination is also
        // reopened each time.
        test::ScriptedFile file;
        open(file.open_for_writing());
        put(c.bytes);
        close();
        EXPECT_EQ(file.writes, c.writes) << c.bytes << " bytes";
        EXPECT_EQ(file.written, pattern(c.bytes)) << c.bytes << " bytes";
    }
}

TEST_F(FileDestinationTest, ShortWriteInFlushRaises39) {
    out.fail_writes_after = 4096;
    open(out.open_for_writing());
    // Uses up the whole allowance, so the first flush succeeds and the second one raises the
    // message.
    put(4096);
    expect_fatal(39, [&] { put(4096); });
}

TEST_F(FileDestinationTest, ShortWriteAtCloseRaises39) {
    out.fail_writes_after = 4096 + 10;
    open(out.open_for_writing());
    // One full buffer goes out, leaving 20 bytes for close where only 10 more are accepted.
    put(4096 + 20);
    expect_fatal(39, [&] { close(); });
}

TEST_F(FileDestinationTest, FailedFinalFlushRaises39) {
    // A buffered stream accepts the last bytes and fails only when flushed.
    out.fail_writes_after = 0;
    open(out.open_for_writing(true));
    put(10);
    expect_fatal(39, [&] { close(); });
}

TEST_F(FileDestinationTest, SecondCallKeepsTheDestinationAndChangesTheFile) {
    test::ScriptedFile second;
    // Attached but never opened; the next call has to redirect the same destination to the second
    // file, leaving this one empty.
    use_file_destination(&record, out.open_for_writing());
    DestinationManager* first = record.destination;
    open(second.open_for_writing());
    EXPECT_EQ(record.destination, first);
    put(3);
    close();
    EXPECT_TRUE(out.written.empty());
    EXPECT_EQ(second.written, pattern(3));
}

// A manager set up by someone else must be replaced, not taken over: its own fields are still null
// afterwards.
TEST_F(FileDestinationTest, ReplacesADestinationOfAnotherKind) {
    DestinationManager own{};
    record.destination = &own;
    open(out.open_for_writing());
    EXPECT_NE(record.destination, &own);
    put(5);
    close();
    EXPECT_EQ(out.written, pattern(5));
    EXPECT_EQ(own.open_destination, nullptr);
}

TEST_F(FileDestinationTest, ReusedAfterTheImagePoolIsReleased) {
    open(out.open_for_writing(true));
    put(10);
    close();
    abort_codec(&record);
    // Opens again without attaching the file a second time, so the destination and its file must
    // outlive the abort. The 4 new bytes follow the first 10.
    record.destination->open_destination(&record);
    put(4);
    close();
    EXPECT_EQ(out.written.size(), 14u);
}

// The first message parameter is the state, 0 once the record has been destroyed.
TEST_F(FileDestinationTest, RefusedOnADestroyedRecord) {
    destroy_codec(&record);
    EXPECT_EQ(expect_fatal(22, [&] { use_file_destination(&record, out.open_for_writing()); })[0],
              0);
    EXPECT_EQ(record.destination, nullptr);
}

} // namespace
} // namespace zendra::jpeg
