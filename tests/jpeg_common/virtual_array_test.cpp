// Access rules of the whole-image virtual arrays.
#include <gtest/gtest.h>

#include <cstdint>

#include "tests/jpeg_common/engine_fixture.h"

namespace zendra::jpeg {
namespace {

using test::fatal_code;

// Takes virtual sample and block arrays through their three steps: a request notes the size and
// window, one realise call gives the pending arrays their buffers, and access returns the rows of
// a window. The field first_undefined_row ties the accesses together: writers move it forward
// without gaps, and reads beyond it are refused unless the array was requested pre-zeroed.
// Refusals come back as fatal codes, with -1 when nothing was raised.
class VirtualArrayTest : public test::CompressRecordTest {
  protected:
    VirtualSampleArray* request_samples(bool pre_zero, uint32_t width, uint32_t rows,
                                        uint32_t window) {
        return memory()->request_virtual_sample_array(&record, image_pool, pre_zero, width, rows,
                                                      window);
    }
    SampleArray access(VirtualSampleArray* array, uint32_t first, uint32_t count, bool writable) {
        return memory()->access_virtual_sample_array(&record, array, first, count, writable);
    }
    int access_code(VirtualSampleArray* array, uint32_t first, uint32_t count, bool writable) {
        return fatal_code([&] { access(array, first, count, writable); });
    }
    // Puts each row's own number in its first sample, so a later read shows which row it really
    // got.
    void write_rows(VirtualSampleArray* array, uint32_t first, uint32_t count) {
        SampleArray rows = access(array, first, count, true);
        for (uint32_t i = 0; i < count; ++i)
            rows[i][0] = static_cast<Sample>(first + i);
    }
};

TEST_F(VirtualArrayTest, RowsWrittenInOrderCanBeReadBack) {
    VirtualSampleArray* array = request_samples(false, 50, 100, 16);
    EXPECT_EQ(array->buffer, nullptr);
    memory()->realize_virtual_arrays(&record);
    // All 100 rows are held in memory although the window is only 16 rows.
    EXPECT_EQ(array->rows_in_memory, 100u);
    // Each write begins exactly at the first undefined row, and 10 rows fit the window of 16.
    for (uint32_t first = 0; first < 100; first += 10)
        write_rows(array, first, 10);
    SampleArray rows = access(array, 90, 10, false);
    EXPECT_EQ(rows[0][0], 90);
    EXPECT_EQ(rows[9][0], 99);
    // The read-only access just before must not clear the mark left by the writers.
    EXPECT_TRUE(array->dirty);
}

TEST_F(VirtualArrayTest, AccessesOutsideTheRulesRaise24) {
    VirtualSampleArray* unrealised = request_samples(false, 8, 10, 4);
    EXPECT_EQ(access_code(unrealised, 0, 1, false), 24); // before realisation
    VirtualSampleArray* array = request_samples(false, 50, 100, 16);
    memory()->realize_virtual_arrays(&record);
    // Defines rows 0 to 15, so the first undefined row is 16 for the cases below.
    write_rows(array, 0, 16);

    struct Case {
        const char* what;
        uint32_t first, count;
        bool writable;
    };
    // Each case breaks one rule: 95 + 10 = 105 passes row 100; 17 exceeds the window of 16;
    // UINT32_MAX - 2 + 5 wraps to 2 and would look valid in a plain 32-bit sum; a writer at 20
    // would leave rows 16 to 19 undefined; and a read at 16 starts where nothing was written.
    const Case cases[] = {
        {"past the end", 95, 10, false},
        {"larger than the window", 0, 17, false},
        {"first row wraps around", UINT32_MAX - 2, 5, false},
        {"writer skips rows", 20, 16, true},
        {"reader of rows never written", 16, 4, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(access_code(array, c.first, c.count, c.writable), 24) << c.what;
    // A refused access, the writer at row 20 included, must not move the mark.
    EXPECT_EQ(array->first_undefined_row, 16u);
    EXPECT_EQ(access_code(array, 16, 0, false), -1); // an empty window after the written rows
}

TEST_F(VirtualArrayTest, PreZeroedReadsAheadGiveZeroRowsWithoutMovingTheWriter) {
    VirtualSampleArray* array = request_samples(true, 32, 40, 8);
    memory()->realize_virtual_arrays(&record);
    array->buffer[20][5] = 99; // leftover bytes are cleared on first access
    // The window covers rows 16 to 23, so it includes the 99 planted in row 20.
    SampleArray rows = access(array, 16, 8, false);
    for (uint32_t r = 0; r < 8; ++r)
        for (uint32_t c = 0; c < 32; ++c)
            ASSERT_EQ(rows[r][c], 0);
    // Clearing rows for a reader does not count as writing them, so the writer still has to begin
    // at row 0.
    EXPECT_EQ(array->first_undefined_row, 0u);
    EXPECT_EQ(access_code(array, 8, 8, true), 24); // still no skipping for a writer
    write_rows(array, 0, 8);
    EXPECT_EQ(array->first_undefined_row, 8u);
}

TEST_F(VirtualArrayTest, BlockArraysAreRealisedWholeAndPreZeroed) {
    VirtualBlockArray* blocks =
        memory()->request_virtual_block_array(&record, image_pool, true, 6, 12, 3);
    // Arrays of both kinds are pending here, and the single realise call must serve them both.
    VirtualSampleArray* samples = request_samples(false, 7, 5, 5);
    memory()->realize_virtual_arrays(&record);
    EXPECT_NE(samples->buffer, nullptr);
    EXPECT_EQ(blocks->rows_in_memory, 12u);
    EXPECT_EQ(blocks->rows_per_chunk, 12u);
    blocks->buffer[10][5][63] = 42; // leftover data
    BlockArray written = memory()->access_virtual_block_array(&record, blocks, 0, 3, true);
    written[2][5][63] = 7;
    // The window starts at row 9, so ahead[1] is row 10, where 42 was planted.
    BlockArray ahead = memory()->access_virtual_block_array(&record, blocks, 9, 3, false);
    EXPECT_EQ(ahead[1][5][63], 0);
    // Clearing has to begin after the written rows; starting at row 0 would wipe this 7.
    EXPECT_EQ(blocks->buffer[2][5][63], 7);
    EXPECT_EQ(blocks->first_undefined_row, 3u);
}

TEST_F(VirtualArrayTest, RealisingNothingOrEmptyWindowsIsANoOp) {
    memory()->realize_virtual_arrays(&record);
    // A window of 0 rows asks for nothing, so the array stays without a buffer.
    VirtualSampleArray* array = request_samples(false, 10, 10, 0);
    memory()->realize_virtual_arrays(&record);
    EXPECT_EQ(array->buffer, nullptr);
}

// A caller's limit: the arrays of a huge image are refused all together, in
// the caller's message with the megabytes asked for and allowed, before any
// of them is allocated; small requests still pass below it.
TEST_F(VirtualArrayTest, ACallersLimitRefusesTheWholeImageBeforeAllocating) {
    MemoryManager* m = memory();
    m->caller_limit = uint64_t{64} << 20;
    m->limit_message = 1013;
    VirtualSampleArray* a = request_samples(false, 30000, 30000, 8);
    const uint64_t before = m->total_allocated;
    EXPECT_EQ(fatal_code([&] { m->realize_virtual_arrays(&record); }), 1013);
    // 900000000 / 1048576 is 858.3, which gives 858 whole megabytes; the check is a lower bound.
    EXPECT_GE(errors.message_params.integers[0], 858); // 30000 x 30000 bytes
    EXPECT_EQ(errors.message_params.integers[1], 64);
    EXPECT_EQ(a->buffer, nullptr);
    EXPECT_EQ(m->total_allocated, before);
    // One megabyte above the limit fails even as a single plain request.
    EXPECT_EQ(fatal_code([&] { m->allocate_large(&record, image_pool, 65 << 20); }), 1013);
    EXPECT_NE(m->allocate_large(&record, image_pool, 1 << 20), nullptr);
    m->limit_message = 0;
    // With limit_message at 0 the refusal carries code 57 instead of 1013; the request is still
    // far above the 64 MB limit.
    EXPECT_EQ(fatal_code([&] { m->allocate_small(&record, image_pool, 900000000); }), 57);
    EXPECT_EQ(errors.message_params.integers[0], 5);
}

} // namespace
} // namespace zendra::jpeg
