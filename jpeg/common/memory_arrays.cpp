// Two-dimensional arrays (rows of samples, rows of coefficient blocks) and
// the whole-image virtual arrays of the memory manager.
//
// A row array is an array of row pointers (a small object) and the rows
// themselves, in large objects of `rows per chunk` rows each, so no single
// allocation exceeds one chunk. Virtual arrays are registered first and all
// realised together; with no backing store each one is held whole.
#include "jpeg/common/memory_arrays.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>

#include "jpeg/common/checked_math.h"
#include "jpeg/common/error_manager.h"
#include "jpeg/common/memory_system.h"

namespace zendra::jpeg {

namespace {

constexpr uint64_t block_bytes = sizeof(CoefficientBlock);

template <class Row> constexpr uint64_t bytes_per_unit() {
    return std::is_same_v<Row, SampleRow> ? sizeof(Sample) : block_bytes;
}

template <class Row>
Row* allocate_rows(CodecCommon* record, int pool, uint32_t width, uint32_t row_count) {
    MemoryManager* manager = record->memory_manager;
    const uint64_t row_bytes = uint64_t{width} * bytes_per_unit<Row>();
    // A width of 0 has no rows per chunk; refuse it like a row too wide.
    if (row_bytes == 0 || row_bytes > max_request_size)
        raise_error(record, message_image_too_wide);
    uint64_t rows_per_chunk = max_request_size / row_bytes;
    if (rows_per_chunk >= row_count)
        rows_per_chunk = row_count;
    manager->last_rows_per_chunk = static_cast<uint32_t>(rows_per_chunk);

    // row_count <= 2^32, so the pointer array's size fits 64 bits; a size
    // above one chunk is refused by allocate_small.
    auto* rows =
        static_cast<Row*>(manager->allocate_small(record, pool, size_t{row_count} * sizeof(Row)));
    uint32_t done = 0;
    while (done < row_count) {
        const uint32_t piece_rows =
            static_cast<uint32_t>(std::min<uint64_t>(rows_per_chunk, row_count - done));
        // piece_rows * row_bytes <= max_request_size by the choice of rows_per_chunk.
        auto* piece =
            static_cast<uint8_t*>(manager->allocate_large(record, pool, piece_rows * row_bytes));
        for (uint32_t i = 0; i < piece_rows; ++i)
            rows[done++] = reinterpret_cast<Row>(piece + i * row_bytes);
    }
    return rows;
}

template <class Row>
VirtualArray<Row>* request_array(CodecCommon* record, int pool, bool pre_zero, uint32_t width,
                                 uint32_t row_count, uint32_t max_access_rows,
                                 VirtualArray<Row>*& list) {
    if (pool != image_pool)
        raise_error(record, message_bad_pool_code, {pool});
    auto* array = static_cast<VirtualArray<Row>*>(
        record->memory_manager->allocate_small(record, pool, sizeof(VirtualArray<Row>)));
    std::memset(array, 0, sizeof(*array));
    array->total_rows = row_count;
    array->row_width = width;
    array->max_access_rows = max_access_rows;
    array->pre_zero = pre_zero;
    array->backing_open = false;
    array->next = list;
    list = array;
    return array;
}

struct ArraySums {
    uint64_t window_bytes = 0; // one access window of every array
    uint64_t whole_bytes = 0;  // every array whole
};

template <class Row> void add_unrealised(const VirtualArray<Row>* list, ArraySums& sums) {
    for (; list != nullptr; list = list->next) {
        if (list->buffer != nullptr)
            continue;
        const uint64_t row_bytes = uint64_t{list->row_width} * bytes_per_unit<Row>();
        sums.window_bytes = saturating_add(sums.window_bytes,
                                           saturating_multiply(list->max_access_rows, row_bytes));
        sums.whole_bytes =
            saturating_add(sums.whole_bytes, saturating_multiply(list->total_rows, row_bytes));
    }
}

// `windows_allowed` is the access windows each array may hold in memory, or
// the maximum when every array fits whole.
template <class Row>
void realize_list(CodecCommon* record, VirtualArray<Row>* list, uint64_t windows_allowed) {
    for (VirtualArray<Row>* array = list; array != nullptr; array = array->next) {
        if (array->buffer != nullptr)
            continue;
        array->rows_in_memory = array->total_rows;
        if (windows_allowed != std::numeric_limits<uint64_t>::max()) {
            const uint64_t access = array->max_access_rows;
            const uint64_t windows_needed =
                access == 0 ? std::numeric_limits<uint64_t>::max()
                            : (uint64_t{array->total_rows} + access - 1) / access;
            // Holding only part of the array would need a backing store.
            if (windows_needed > windows_allowed)
                open_spill_file(record, &array->backing_store,
                                saturating_multiply(uint64_t{array->total_rows} * array->row_width,
                                                    bytes_per_unit<Row>()));
        }
        array->buffer =
            allocate_rows<Row>(record, image_pool, array->row_width, array->rows_in_memory);
        array->rows_per_chunk = record->memory_manager->last_rows_per_chunk;
        array->first_buffered_row = 0;
        array->first_undefined_row = 0;
        array->dirty = false;
    }
}

template <class Row>
Row* access_array(CodecCommon* record, VirtualArray<Row>* array, uint32_t first_row,
                  uint32_t row_count, bool writable) {
    const uint64_t end = uint64_t{first_row} + row_count;
    if (end > array->total_rows || row_count > array->max_access_rows || array->buffer == nullptr)
        raise_error(record, message_bad_virtual_access);
    // Without a backing store the window must lie in the buffered rows.
    if (first_row < array->first_buffered_row ||
        end > uint64_t{array->first_buffered_row} + array->rows_in_memory)
        raise_error(record, message_virtual_array_fault);

    if (array->first_undefined_row < end) {
        uint64_t undefined_start = array->first_undefined_row;
        if (undefined_start < first_row) {
            if (writable)
                raise_error(record, message_bad_virtual_access); // a writer may not skip rows
            undefined_start = first_row;
        }
        if (writable)
            array->first_undefined_row = static_cast<uint32_t>(end);
        if (array->pre_zero) {
            const uint64_t row_bytes = uint64_t{array->row_width} * bytes_per_unit<Row>();
            for (uint64_t row = undefined_start; row < end; ++row)
                std::memset(array->buffer[row - array->first_buffered_row], 0, row_bytes);
        } else if (!writable) {
            raise_error(record, message_bad_virtual_access); // reading rows never written
        }
    }
    if (writable)
        array->dirty = true;
    return array->buffer + (first_row - array->first_buffered_row);
}

} // namespace

SampleArray allocate_sample_rows(CodecCommon* record, int pool, uint32_t samples_per_row,
                                 uint32_t row_count) {
    return allocate_rows<SampleRow>(record, pool, samples_per_row, row_count);
}

BlockArray allocate_block_rows(CodecCommon* record, int pool, uint32_t blocks_per_row,
                               uint32_t row_count) {
    return allocate_rows<BlockRow>(record, pool, blocks_per_row, row_count);
}

VirtualSampleArray* request_virtual_sample_array(CodecCommon* record, int pool, bool pre_zero,
                                                 uint32_t samples_per_row, uint32_t row_count,
                                                 uint32_t max_access_rows) {
    return request_array(record, pool, pre_zero, samples_per_row, row_count, max_access_rows,
                         record->memory_manager->virtual_sample_arrays);
}

VirtualBlockArray* request_virtual_block_array(CodecCommon* record, int pool, bool pre_zero,
                                               uint32_t blocks_per_row, uint32_t row_count,
                                               uint32_t max_access_rows) {
    return request_array(record, pool, pre_zero, blocks_per_row, row_count, max_access_rows,
                         record->memory_manager->virtual_block_arrays);
}

void realize_virtual_arrays(CodecCommon* record) {
    MemoryManager* manager = record->memory_manager;
    ArraySums sums;
    add_unrealised(manager->virtual_sample_arrays, sums);
    add_unrealised(manager->virtual_block_arrays, sums);
    if (sums.window_bytes == 0)
        return;
    check_caller_limit(record, sums.whole_bytes);

    const uint64_t available = system_memory_available(record, sums.window_bytes, sums.whole_bytes,
                                                       manager->total_allocated);
    uint64_t windows_allowed = std::numeric_limits<uint64_t>::max();
    if (available < sums.whole_bytes)
        windows_allowed = std::max<uint64_t>(available / sums.window_bytes, 1);
    realize_list(record, manager->virtual_sample_arrays, windows_allowed);
    realize_list(record, manager->virtual_block_arrays, windows_allowed);
}

SampleArray access_virtual_sample_array(CodecCommon* record, VirtualSampleArray* array,
                                        uint32_t first_row, uint32_t row_count, bool writable) {
    return access_array(record, array, first_row, row_count, writable);
}

BlockArray access_virtual_block_array(CodecCommon* record, VirtualBlockArray* array,
                                      uint32_t first_row, uint32_t row_count, bool writable) {
    return access_array(record, array, first_row, row_count, writable);
}

} // namespace zendra::jpeg
