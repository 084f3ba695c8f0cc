#include "platform/memory/large_block.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

namespace zendra {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t PageSize() {
    static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

std::size_t RoundUp(std::size_t value, std::size_t unit) {
    return (value + unit - 1) / unit * unit;
}

bool Mapped(std::size_t size) {
    return size >= kHugePage;
}

// A mapping of `size` bytes rounded up to whole huge pages that starts on a
// huge-page boundary: mapped with one huge page of slack, which is cut off
// again on both sides.
void* MapAligned(std::size_t size) {
    const std::size_t length = RoundUp(size, kHugePage);
    if (length < size || length + kHugePage < length)
        return nullptr;
    void* raw = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = RoundUp(start, kHugePage);
    if (aligned > start)
        munmap(raw, aligned - start);
    const std::size_t tail = start + length + kHugePage - (aligned + length);
    if (tail > 0)
        munmap(reinterpret_cast<void*>(aligned + length), tail);
    return reinterpret_cast<void*>(aligned);
}

} // namespace

void* AllocateLargeBlock(std::size_t size, PageUse use) {
    if (!Mapped(size))
        return std::calloc(size ? size : 1, 1);
    void* block = MapAligned(size);
    // Only a hint: without huge pages the block works the same.
    if (block && use == PageUse::kDense)
        (void)madvise(block, RoundUp(size, kHugePage), MADV_HUGEPAGE);
    return block;
}

void FreeLargeBlock(void* block, std::size_t size) {
    if (!block)
        return;
    if (Mapped(size))
        munmap(block, RoundUp(size, kHugePage));
    else
        std::free(block);
}

void ReleaseLargeBlockPages(void* block, std::size_t size, std::size_t offset, std::size_t length) {
    if (!block || !Mapped(size) || offset >= size)
        return;
    const std::size_t end = length < size - offset ? offset + length : size;
    const std::size_t first = RoundUp(offset, PageSize());
    const std::size_t last = end / PageSize() * PageSize();
    if (last > first)
        (void)madvise(static_cast<std::uint8_t*>(block) + first, last - first, MADV_DONTNEED);
}

} // namespace zendra
