// The memory manager's two-dimensional and virtual array operations, as they
// are installed into the MemoryManager record.
#pragma once

#include <cstdint>

#include "jpeg/common/memory_manager.h"

namespace zendra::jpeg {

// Row arrays are ready as soon as their call returns, while virtual arrays take three steps in
// order. A request links a zeroed control block into the manager's list, realising allocates rows
// for each listed array that has no buffer yet, and an access returns row pointers into that
// buffer. An access before realising raises an error.
SampleArray allocate_sample_rows(CodecCommon* record, int pool, uint32_t samples_per_row,
                                 uint32_t row_count);
BlockArray allocate_block_rows(CodecCommon* record, int pool, uint32_t blocks_per_row,
                               uint32_t row_count);
VirtualSampleArray* request_virtual_sample_array(CodecCommon* record, int pool, bool pre_zero,
                                                 uint32_t samples_per_row, uint32_t row_count,
                                                 uint32_t max_access_rows);
VirtualBlockArray* request_virtual_block_array(CodecCommon* record, int pool, bool pre_zero,
                                               uint32_t blocks_per_row, uint32_t row_count,
                                               uint32_t max_access_rows);
void realize_virtual_arrays(CodecCommon* record);
// The returned pointer stands at first_row itself, and a writer may not start beyond the first row
// never written.
SampleArray access_virtual_sample_array(CodecCommon* record, VirtualSampleArray* array,
                                        uint32_t first_row, uint32_t row_count, bool writable);
BlockArray access_virtual_block_array(CodecCommon* record, VirtualBlockArray* array,
                                      uint32_t first_row, uint32_t row_count, bool writable);

} // namespace zendra::jpeg
