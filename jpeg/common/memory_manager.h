// The engine's memory manager: two pools that are released as a whole
// (pool 0 lives until the record is destroyed, pool 1 for one compression or
// decompression), small objects packed into chunks, large objects allocated
// one by one, two-dimensional sample and coefficient arrays, and whole-image
// "virtual" arrays registered first and allocated together.
//
// There is no backing store: every virtual array lies wholly in memory. The
// JPEGMEM limit is read and kept but restricts nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine_types.h"

namespace zendra::jpeg {

inline constexpr int permanent_pool = 0;
inline constexpr int image_pool = 1;
inline constexpr int pool_count = 2;

inline constexpr int64_t max_allocation_chunk = 1000000000;

// Head of every small-object chunk and every large object.
struct PoolHeader {
    PoolHeader* next;
    uint32_t bytes_used;
    uint32_t bytes_left;
};
static_assert(sizeof(PoolHeader) == 16, "pool data starts 16 bytes after the header");

// Largest single request: one chunk less its header.
inline constexpr uint64_t max_request_size = max_allocation_chunk - sizeof(PoolHeader);

// Operations of a backing store; no store is ever opened here.
struct BackingStore {
    using Read = void (*)(CodecCommon* record, BackingStore* store, void* buffer, int64_t offset,
                          int64_t count);
    using Write = void (*)(CodecCommon* record, BackingStore* store, const void* buffer,
                           int64_t offset, int64_t count);
    using Close = void (*)(CodecCommon* record, BackingStore* store);
    Read read;
    Write write;
    Close close;
};

// Control block of one registered whole-image array; `Row` is SampleRow or
// BlockRow.
template <class Row> struct VirtualArray {
    Row* buffer; // row pointers; null until realised
    uint32_t total_rows;
    uint32_t row_width; // samples or blocks per row
    uint32_t max_access_rows;
    uint32_t rows_in_memory;
    uint32_t rows_per_chunk;
    uint32_t first_buffered_row;
    uint32_t first_undefined_row; // first row never written
    bool pre_zero;
    bool dirty;
    bool backing_open;
    VirtualArray* next;
    BackingStore backing_store;
};
using VirtualSampleArray = VirtualArray<SampleRow>;
using VirtualBlockArray = VirtualArray<BlockRow>;

struct MemoryManager {
    using AllocateSmall = void* (*)(CodecCommon* record, int pool, size_t size);
    using AllocateLarge = void* (*)(CodecCommon* record, int pool, size_t size);
    using AllocateSampleRows = SampleArray (*)(CodecCommon* record, int pool,
                                               uint32_t samples_per_row, uint32_t row_count);
    using AllocateBlockRows = BlockArray (*)(CodecCommon* record, int pool, uint32_t blocks_per_row,
                                             uint32_t row_count);
    using RequestVirtualSampleArray = VirtualSampleArray* (*)(CodecCommon* record, int pool,
                                                              bool pre_zero,
                                                              uint32_t samples_per_row,
                                                              uint32_t row_count,
                                                              uint32_t max_access_rows);
    using RequestVirtualBlockArray = VirtualBlockArray* (*)(CodecCommon* record, int pool,
                                                            bool pre_zero, uint32_t blocks_per_row,
                                                            uint32_t row_count,
                                                            uint32_t max_access_rows);
    using RealizeVirtualArrays = void (*)(CodecCommon* record);
    using AccessVirtualSampleArray = SampleArray (*)(CodecCommon* record, VirtualSampleArray* array,
                                                     uint32_t first_row, uint32_t row_count,
                                                     bool writable);
    using AccessVirtualBlockArray = BlockArray (*)(CodecCommon* record, VirtualBlockArray* array,
                                                   uint32_t first_row, uint32_t row_count,
                                                   bool writable);
    using ReleasePool = void (*)(CodecCommon* record, int pool);
    using Destroy = void (*)(CodecCommon* record);

    AllocateSmall allocate_small;
    AllocateLarge allocate_large;
    AllocateSampleRows allocate_sample_rows;
    AllocateBlockRows allocate_block_rows;
    RequestVirtualSampleArray request_virtual_sample_array;
    RequestVirtualBlockArray request_virtual_block_array;
    RealizeVirtualArrays realize_virtual_arrays;
    AccessVirtualSampleArray access_virtual_sample_array;
    AccessVirtualBlockArray access_virtual_block_array;
    ReleasePool release_pool;
    Destroy destroy;

    int64_t memory_limit;                // bytes, from JPEGMEM (saturated), else 0; never consulted
    int64_t max_chunk;                   // no single system allocation exceeds it
    PoolHeader* small_pools[pool_count]; // first small-object chunk per pool
    PoolHeader* large_pools[pool_count]; // most recent large object per pool
    VirtualSampleArray* virtual_sample_arrays;
    VirtualBlockArray* virtual_block_arrays;
    uint64_t total_allocated; // bytes from the system layer, the manager included
    uint32_t last_rows_per_chunk;
    // Bytes the caller allows all pools together (0: no limit), and the
    // message raised, with the megabytes asked for and allowed, by a request
    // that would pass it (0: message_out_of_memory). Realising the virtual arrays asks
    // for all of them at once, so a huge image is refused before any of its
    // arrays is allocated.
    uint64_t caller_limit;
    int limit_message;
};

// Creates the manager and hangs it on `memory_manager`; reads JPEGMEM.
void init_memory_manager(CodecCommon* record);

// Fatal message_out_of_memory with the case number.
[[noreturn]] void report_out_of_memory(CodecCommon* record, int which);

// Raises the caller's limit message when `more` bytes on top of those
// allocated would pass `caller_limit`.
void check_caller_limit(CodecCommon* record, uint64_t more);

// Reads a JPEGMEM value into *limit as a byte count: a decimal number of
// thousands of bytes, or of millions with a trailing 'm' or 'M', saturated to
// 64 bits. False (and *limit untouched) when the text holds no number.
bool parse_memory_limit(const char* text, int64_t* limit);

} // namespace zendra::jpeg
