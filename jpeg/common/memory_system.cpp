// The memory manager's system layer on the process heap.
#include "jpeg/common/memory_system.h"

#include <cstdlib>

#include "jpeg/common/error_manager.h"

namespace zendra::jpeg {

void* system_alloc_small(CodecCommon*, size_t size) {
    return std::malloc(size);
}

void* system_alloc_large(CodecCommon*, size_t size) {
    return std::malloc(size);
}

void system_free_small(CodecCommon*, void* block, size_t) {
    std::free(block);
}

void system_free_large(CodecCommon*, void* block, size_t) {
    std::free(block);
}

uint64_t system_memory_available(CodecCommon*, uint64_t, uint64_t whole_bytes, uint64_t) {
    return whole_bytes;
}

void open_spill_file(CodecCommon* record, BackingStore*, uint64_t) {
    raise_error(record, message_no_backing_store);
}

int64_t system_memory_init(CodecCommon*) {
    return 0;
}

void system_memory_term(CodecCommon*) {}

} // namespace zendra::jpeg
