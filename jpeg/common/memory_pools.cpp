// The memory manager's pools: creation, small and large objects, release of
// a pool and destruction. Rows and virtual arrays are in memory_arrays.cpp.
//
// A small-object chunk is a PoolHeader followed by its data; requests are
// rounded up to 8 bytes and packed into the first chunk of the pool with
// room. A large object is a PoolHeader followed by the object and is a system
// allocation of its own, so row data can be released quickly.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "jpeg/common/checked_math.h"
#include "jpeg/common/error_manager.h"
#include "jpeg/common/memory_arrays.h"
#include "jpeg/common/memory_manager.h"
#include "jpeg/common/memory_system.h"

namespace zendra::jpeg {

namespace {

// Carves small objects out of shared chunks, gives large ones their own allocation, and frees both
// only by whole pool. Initialisation installs the functions in the record's manager, through which
// callers reach them. Both allocators check size and pool, then the caller's limit, and only then
// ask the system layer. The bytes they take are added to total_allocated, and releasing a pool
// subtracts them again, using the sizes kept in the headers.
constexpr size_t alignment_unit = 8;
constexpr size_t header_size = sizeof(PoolHeader);

// Extra bytes of a new small-object chunk beyond the request, per pool.
constexpr size_t first_chunk_slop[pool_count] = {1600, 16000};
// With no slop, a later permanent chunk holds exactly the request that caused it.
constexpr size_t later_chunk_slop[pool_count] = {0, 5000};
constexpr size_t min_slop = 50;

size_t round_up_to_unit(size_t size) {
    // A size of 13 becomes (13 + 7) / 8 * 8 = 16, and 0 stays 0.
    return (size + alignment_unit - 1) / alignment_unit * alignment_unit;
}

void check_pool(CodecCommon* record, int pool) {
    if (pool < 0 || pool >= pool_count)
        raise_error(record, message_bad_pool_code, {pool});
}

// Refuses a request above one chunk with out-of-memory `too_large_case` and a
// bad pool with message_bad_pool_code; returns the size rounded up to the unit.
size_t checked_request_size(CodecCommon* record, int pool, size_t size, int too_large_case) {
    // Testing before rounding keeps the addition from wrapping. The limit, 999999984, is itself a
    // multiple of 8, so rounding cannot push an accepted size past it.
    if (size > max_request_size)
        report_out_of_memory(record, too_large_case);
    size = round_up_to_unit(size);
    check_pool(record, pool);
    return size;
}

void* allocate_small(CodecCommon* record, int pool, size_t size) {
    MemoryManager* manager = record->memory_manager;
    size = checked_request_size(record, pool, size, 1);

    PoolHeader* previous = nullptr;
    PoolHeader* chunk = manager->small_pools[pool];
    // When no chunk has room, the walk leaves `previous` at the last chunk, or null if the pool is
    // still empty. That picks the slop and the place to link the new chunk.
    while (chunk != nullptr && chunk->bytes_left < size) {
        previous = chunk;
        chunk = chunk->next;
    }
    if (chunk == nullptr) {
        size_t slop = previous == nullptr ? first_chunk_slop[pool] : later_chunk_slop[pool];
        // size <= max_request_size, so the room left in one chunk is not negative.
        const size_t room = static_cast<size_t>(manager->max_chunk) - header_size - size;
        if (slop > room)
            slop = room;
        check_caller_limit(record, header_size + size);
        for (;;) {
            chunk = static_cast<PoolHeader*>(system_alloc_small(record, header_size + size + slop));
            if (chunk != nullptr)
                break;
            // A failed allocation is retried with half the slop: 1600, 800, 400, 200, 100, 50,
            // then error. A slop of 0 gets a single try.
            slop /= 2;
            if (slop < min_slop)
                report_out_of_memory(record, 2);
        }
        manager->total_allocated += header_size + size + slop;
        chunk->next = nullptr;
        chunk->bytes_used = 0;
        chunk->bytes_left = static_cast<uint32_t>(size + slop);
        if (previous == nullptr)
            manager->small_pools[pool] = chunk;
        else
            previous->next = chunk;
    }
    // `chunk + 1` skips the 16-byte header, so with 24 bytes used the block starts 40 bytes into
    // the chunk.
    void* block = reinterpret_cast<char*>(chunk + 1) + chunk->bytes_used;
    chunk->bytes_used += static_cast<uint32_t>(size);
    chunk->bytes_left -= static_cast<uint32_t>(size);
    return block;
}

void* allocate_large(CodecCommon* record, int pool, size_t size) {
    MemoryManager* manager = record->memory_manager;
    size = checked_request_size(record, pool, size, 3);
    check_caller_limit(record, header_size + size);

    auto* object = static_cast<PoolHeader*>(system_alloc_large(record, header_size + size));
    if (object == nullptr)
        report_out_of_memory(record, 4);
    manager->total_allocated += header_size + size;
    // Large objects are linked at the head, since no later request searches them for room.
    object->next = manager->large_pools[pool];
    object->bytes_used = static_cast<uint32_t>(size);
    object->bytes_left = 0;
    manager->large_pools[pool] = object;
    return object + 1;
}

template <class Free> void free_list(CodecCommon* record, PoolHeader*& head, Free free_block) {
    MemoryManager* manager = record->memory_manager;
    PoolHeader* item = head;
    // The list is detached before anything is freed, so the manager never points at a released
    // block.
    head = nullptr;
    while (item != nullptr) {
        PoolHeader* next = item->next;
        // Small requests only move bytes from bytes_left to bytes_used, so the sum is still the
        // size first allocated.
        const size_t size = header_size + item->bytes_used + item->bytes_left;
        free_block(record, item, size);
        manager->total_allocated -= size;
        item = next;
    }
}

template <class Row> void close_backing_stores(CodecCommon* record, VirtualArray<Row>*& list) {
    for (VirtualArray<Row>* array = list; array != nullptr; array = array->next) {
        if (array->backing_open) {
            // Clearing the flag before the call keeps a later release from closing the same store
            // twice.
            array->backing_open = false;
            array->backing_store.close(record, &array->backing_store);
        }
    }
    list = nullptr;
}

void release_pool(CodecCommon* record, int pool) {
    check_pool(record, pool);
    MemoryManager* manager = record->memory_manager;
    // The control blocks of virtual arrays are small objects of this pool, so their lists must be
    // walked and emptied before the chunks are freed.
    if (pool == image_pool) {
        close_backing_stores(record, manager->virtual_sample_arrays);
        close_backing_stores(record, manager->virtual_block_arrays);
    }
    free_list(record, manager->large_pools[pool], system_free_large);
    free_list(record, manager->small_pools[pool], system_free_small);
}

void destroy_manager(CodecCommon* record) {
    release_pool(record, image_pool);
    release_pool(record, permanent_pool);
    // The manager belongs to neither pool and is still used while they are released, so it goes
    // last.
    system_free_small(record, record->memory_manager, sizeof(MemoryManager));
    record->memory_manager = nullptr;
    system_memory_term(record);
}

} // namespace

// Case 0 is a failed manager allocation, 1 and 3 an oversized small or large request, 2 and 4 a
// failed system allocation, and 5 the caller's limit without a message of its own.
void report_out_of_memory(CodecCommon* record, int which) {
    raise_error(record, message_out_of_memory, {which});
}

void check_caller_limit(CodecCommon* record, uint64_t more) {
    const MemoryManager* manager = record->memory_manager;
    // Saturating keeps a huge request from wrapping round to a small total that would pass.
    const uint64_t total = saturating_add(manager->total_allocated, more);
    if (manager->caller_limit == 0 || total <= manager->caller_limit)
        return;
    if (manager->limit_message == 0)
        report_out_of_memory(record, 5);
    // Asked for rounded up, allowed rounded down: the two never read equal.
    constexpr uint64_t megabyte = uint64_t{1} << 20;
    const auto clamp = [](uint64_t n) {
        return static_cast<int>(std::min<uint64_t>(n, std::numeric_limits<int>::max()));
    };
    // With a limit of 10485760 bytes, a total of 10485761 is reported as 11 asked for and 10
    // allowed.
    raise_error(record, manager->limit_message,
                {clamp(total / megabyte + (total % megabyte != 0)),
                 clamp(manager->caller_limit / megabyte)});
}

bool parse_memory_limit(const char* text, int64_t* limit) {
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (*p < '0' || *p > '9')
        return false;
    int64_t number = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        number = saturating_multiply(number, int64_t{10});
        const int digit = *p - '0';
        // Comparing against the maximum less the digit avoids signed overflow in the addition.
        if (number > std::numeric_limits<int64_t>::max() - digit)
            number = std::numeric_limits<int64_t>::max();
        else
            number += digit;
    }
    if (negative)
        number = -number;
    // "12" gives 12000 and "12m" gives 12000000; text after that is ignored.
    if (*p == 'm' || *p == 'M')
        number = saturating_multiply(number, int64_t{1000});
    *limit = saturating_multiply(number, int64_t{1000});
    return true;
}

void init_memory_manager(CodecCommon* record) {
    record->memory_manager = nullptr;
    const int64_t limit = system_memory_init(record);
    auto* manager = static_cast<MemoryManager*>(system_alloc_small(record, sizeof(MemoryManager)));
    if (manager == nullptr) {
        // The system layer is shut down first because the error call does not return.
        system_memory_term(record);
        report_out_of_memory(record, 0);
    }
    // Zeroing leaves the pools and array lists empty and caller_limit at 0, meaning no limit.
    std::memset(manager, 0, sizeof(*manager));
    manager->allocate_small = allocate_small;
    manager->allocate_large = allocate_large;
    manager->allocate_sample_rows = allocate_sample_rows;
    manager->allocate_block_rows = allocate_block_rows;
    manager->request_virtual_sample_array = request_virtual_sample_array;
    manager->request_virtual_block_array = request_virtual_block_array;
    manager->realize_virtual_arrays = realize_virtual_arrays;
    manager->access_virtual_sample_array = access_virtual_sample_array;
    manager->access_virtual_block_array = access_virtual_block_array;
    manager->release_pool = release_pool;
    manager->destroy = destroy_manager;
    manager->memory_limit = limit;
    manager->max_chunk = max_allocation_chunk;
    manager->total_allocated = sizeof(MemoryManager);
    record->memory_manager = manager;

    // Text without a number leaves the limit from system_memory_init in place.
    if (const char* text = std::getenv("JPEGMEM"))
        parse_memory_limit(text, &manager->memory_limit);
}

} // namespace zendra::jpeg
