// The memory manager's system layer: the only code that takes memory from
// the system. There is no backing store, so all virtual arrays stay in memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "jpeg/common/memory_manager.h"

namespace zendra::jpeg {

void* system_alloc_small(CodecCommon* record, size_t size);
void* system_alloc_large(CodecCommon* record, size_t size);
void system_free_small(CodecCommon* record, void* block, size_t size);
void system_free_large(CodecCommon* record, void* block, size_t size);

// Bytes the virtual arrays may have in memory: always the whole request.
uint64_t system_memory_available(CodecCommon* record, uint64_t window_bytes, uint64_t whole_bytes,
                                 uint64_t already_allocated);

// Would open a spill file for an array; raises message_no_backing_store.
[[noreturn]] void open_spill_file(CodecCommon* record, BackingStore* store, uint64_t size);

int64_t system_memory_init(CodecCommon* record);
void system_memory_term(CodecCommon* record);

} // namespace zendra::jpeg
