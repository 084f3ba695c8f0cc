// The memory manager's system layer: small objects on the process heap,
// large ones as the platform's large blocks (mapped on their own and
// backed by huge pages where they are big).
#include "jpeg/common/memory_system.h"

#include <cstdlib>

#include "jpeg/common/error_manager.h"
#include "platform/memory/large_block.h"

namespace zendra::jpeg {

void* system_alloc_small(CodecCommon*, size_t size) {
    return std::malloc(size);
}

void* system_alloc_large(CodecCommon*, size_t size) {
    return AllocateLargeBlock(size);
}

void system_free_small(CodecCommon*, void* block, size_t) {
    std::free(block);
}

void system_free_large(CodecCommon*, void* block, size_t size) {
    FreeLargeBlock(block, size);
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
