// Pool accounting of the memory manager: chunk packing, slop sizes, limits,
// row arrays and release.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "tests/jpeg_common/engine_fixture.h"

namespace zendra::jpeg {
namespace {

using test::fatal_code;

// Measures pool behaviour through total_allocated: a test notes the total, makes requests and
// compares the growth with the header, the rounded size and the slop expected. Small requests
// share chunks with spare room, while large ones get a piece each. The fixture creates a new
// record for every test, so the pools start empty and the first request in a pool opens its first
// chunk. Refused requests surface as exceptions, whose codes are compared.
class MemoryPoolTest : public test::CompressRecordTest {
  protected:
    void* small(int pool, size_t size) { return memory()->allocate_small(&record, pool, size); }
    uint64_t total() { return memory()->total_allocated; }
};

constexpr uint64_t header = sizeof(PoolHeader);

TEST_F(MemoryPoolTest, ManagerStartsWithItsOwnSizeAndNoPools) {
    // The manager counts its own size, so the other tests compare differences rather than totals.
    EXPECT_EQ(total(), sizeof(MemoryManager));
    EXPECT_EQ(memory()->max_chunk, 1000000000);
    EXPECT_EQ(memory()->small_pools[0], nullptr);
    EXPECT_EQ(memory()->large_pools[1], nullptr);
}

TEST_F(MemoryPoolTest, FirstChunksCarryThePoolSlop) {
    const uint64_t start = total();
    auto* a = static_cast<char*>(small(image_pool, 13));
    EXPECT_EQ(total() - start, header + 16 + 16000);
    auto* b = static_cast<char*>(small(image_pool, 8));
    EXPECT_EQ(b - a, 16); // 13 bytes use 16
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 8, 0u);
    void* c = small(image_pool, 0);
    // The two requests used 16 and 8 bytes, so the next free byte is at 24. A request for 0 bytes
    // returns that position without moving it, and a repeat gives the same pointer.
    EXPECT_EQ(static_cast<char*>(c) - a, 24); // nothing consumed
    EXPECT_EQ(small(image_pool, 0), c);

    const uint64_t before_permanent = total();
    small(permanent_pool, 100);
    // 100 bytes round up to 104, and a first permanent chunk adds 1600 spare bytes against 16000
    // for the image pool.
    EXPECT_EQ(total() - before_permanent, header + 104 + 1600);
    EXPECT_EQ(memory()->small_pools[permanent_pool]->bytes_left, 1600u);
}

TEST_F(MemoryPoolTest, LaterChunksAreAppendedAndEarlierOnesStillFilled) {
    small(permanent_pool, 8); // first chunk: 8 + 1600 bytes
    const uint64_t before = total();
    small(permanent_pool, 4000); // fits nowhere: a new chunk without slop
    EXPECT_EQ(total() - before, header + 4000);
    PoolHeader* first = memory()->small_pools[permanent_pool];
    ASSERT_NE(first->next, nullptr);
    EXPECT_EQ(first->next->bytes_left, 0u);
    // The search begins at the first chunk again, where 1600 bytes are free; taking 800 leaves 800
    // and allocates nothing.
    small(permanent_pool, 800); // back into the first chunk
    EXPECT_EQ(total() - before, header + 4000);
    EXPECT_EQ(first->bytes_left, 800u);

    const uint64_t before_image = total();
    small(image_pool, 20000);
    // The first chunk has only its 16000 spare bytes left, too few for 20000, so a second chunk is
    // needed.
    small(image_pool, 20000); // a later image chunk carries 5000 bytes of slop
    EXPECT_EQ(total() - before_image, (header + 20000 + 16000) + (header + 20000 + 5000));
}

TEST_F(MemoryPoolTest, LargeObjectsAreSeparateAndRoundedTo8) {
    const uint64_t before = total();
    memory()->allocate_large(&record, image_pool, 1001);
    memory()->allocate_large(&record, image_pool, 8);
    EXPECT_EQ(total() - before, (header + 1008) + (header + 8));
    // Large objects are put at the head of their list, so the newer 8-byte one comes first. Small
    // chunks, by contrast, are appended at the end.
    EXPECT_EQ(memory()->large_pools[image_pool]->bytes_used, 8u);
    EXPECT_EQ(memory()->large_pools[image_pool]->next->bytes_used, 1008u);
}

TEST_F(MemoryPoolTest, RequestsAboveOneChunkAreRefusedWith57) {
    MemoryManager* m = memory();
    CompressRecord* r = &record;
    struct Case {
        const char* what;
        std::function<void()> call;
        int expected_case;
    };
    // The first size is one byte above max_request_size. Rounding SIZE_MAX up to a multiple of 8
    // would wrap round to 0, so the size must be refused before such a result is used. The row
    // case reports 1, the same number as small requests, because its pointer array is what is too
    // big.
    const Case cases[] = {
        {"small", [&] { m->allocate_small(r, 1, 999999985); }, 1},
        {"small, size_t max", [&] { m->allocate_small(r, 0, SIZE_MAX); }, 1},
        {"large", [&] { m->allocate_large(r, 1, 1000000000); }, 3},
        {"row pointers of 2^31 rows", [&] { m->allocate_sample_rows(r, 1, 1, 1u << 31); }, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fatal_code(c.call), 57) << c.what;
        EXPECT_EQ(errors.message_params.integers[0], c.expected_case) << c.what;
    }
    // The largest request is still accepted by the size check.
    EXPECT_EQ(max_request_size, 999999984u);
}

TEST_F(MemoryPoolTest, BadPoolNumbersRaise16WithThePool) {
    EXPECT_EQ(test::fatal_text([&] { small(2, 8); }), "Invalid memory pool code 2");
    EXPECT_EQ(fatal_code([&] { memory()->allocate_large(&record, -1, 8); }), 16);
    EXPECT_EQ(fatal_code([&] { memory()->release_pool(&record, 5); }), 16);
    EXPECT_EQ(fatal_code([&] {
                  // The permanent pool is valid for ordinary requests but refused for virtual
                  // arrays.
                  memory()->request_virtual_sample_array(&record, permanent_pool, false, 10, 10, 1);
              }),
              16);
}

TEST_F(MemoryPoolTest, SampleRowsLieConsecutivelyInOnePiece) {
    SampleArray rows = memory()->allocate_sample_rows(&record, image_pool, 1000, 10);
    EXPECT_EQ(memory()->last_rows_per_chunk, 10u);
    for (int i = 1; i < 10; ++i)
        EXPECT_EQ(rows[i] - rows[i - 1], 1000);
    rows[9][999] = 7; // the last sample is usable

    BlockArray blocks = memory()->allocate_block_rows(&record, image_pool, 3, 4);
    // Three rows of three blocks lie between the two pointers, and a block takes 128 bytes (64
    // coefficients of 2 bytes), so the distance is 1152.
    EXPECT_EQ(reinterpret_cast<char*>(blocks[3]) - reinterpret_cast<char*>(blocks[0]), 3 * 3 * 128);
    blocks[3][2][63] = -1;
}

TEST_F(MemoryPoolTest, RowsTooWideOrEmptyHaveADefinedOutcome) {
    EXPECT_EQ(fatal_code([&] { memory()->allocate_sample_rows(&record, 1, 0, 5); }), 73);
    EXPECT_EQ(fatal_code([&] { memory()->allocate_block_rows(&record, 1, 0, 5); }), 73);
    // 7812500 blocks of 128 bytes make exactly 1000000000, which is above the largest request of
    // 999999984. Zero width is refused with the same code, but zero rows are accepted.
    EXPECT_EQ(fatal_code([&] { memory()->allocate_block_rows(&record, 1, 7812500, 1); }), 73);
    EXPECT_EQ(fatal_code([&] { memory()->allocate_sample_rows(&record, 1, 10, 0); }), -1);
    EXPECT_EQ(memory()->last_rows_per_chunk, 0u);
}

TEST_F(MemoryPoolTest, ReleaseReturnsEveryByteOfThePool) {
    const uint64_t start = total();
    small(permanent_pool, 64);
    const uint64_t with_permanent = total();
    // 20 requests of 3000 bytes exceed the first chunk's 19000, so the release has several chunks
    // to walk as well as large pieces and a virtual array.
    for (int i = 0; i < 20; ++i)
        small(image_pool, 3000);
    memory()->allocate_large(&record, image_pool, 50000);
    memory()->allocate_sample_rows(&record, image_pool, 640, 48);
    memory()->request_virtual_block_array(&record, image_pool, true, 40, 30, 2);
    memory()->realize_virtual_arrays(&record);

    memory()->release_pool(&record, image_pool);
    // The image pool gives back exactly what it added, leaving the permanent bytes counted until
    // their own pool is released.
    EXPECT_EQ(total(), with_permanent);
    EXPECT_EQ(memory()->small_pools[image_pool], nullptr);
    EXPECT_EQ(memory()->large_pools[image_pool], nullptr);
    EXPECT_EQ(memory()->virtual_block_arrays, nullptr);
    memory()->release_pool(&record, permanent_pool);
    EXPECT_EQ(total(), start);
}

} // namespace
} // namespace zendra::jpeg
