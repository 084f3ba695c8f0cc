#include "platform/memory/large_block.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

namespace zendra {
namespace {

constexpr std::size_t kMappedFrom = std::size_t{2} << 20;

// The size of a huge page: a mapped block starts on such a boundary and
// asks for huge pages, so the first touch of each 2 MiB costs one fault
// instead of 512. Where the system gives none, small pages serve as before.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t PageSize() {
    static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

bool Mapped(std::size_t size) {
    return size >= kMappedFrom;
}

} // namespace

void* AllocateLargeBlock(std::size_t size, PageUse use) {
    if (!Mapped(size))
        return std::calloc(size ? size : 1, 1);
    // A dense block gets room to start on the first boundary past where the
    // mapping lands; the slack on both sides is given back.
    const std::size_t length = (size + PageSize() - 1) / PageSize() * PageSize();
    const std::size_t slack = use == PageUse::kDense ? kHugePage : 0;
    void* mapped =
        mmap(nullptr, length + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    if (slack == 0)
        return mapped;
    auto* start = static_cast<std::uint8_t*>(mapped);
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(start);
    const std::size_t lead = (kHugePage - address % kHugePage) % kHugePage;
    if (lead != 0)
        munmap(start, lead);
    if (slack > lead)
        munmap(start + lead + length, slack - lead);
    (void)madvise(start + lead, length, MADV_HUGEPAGE);
    return start + lead;
}

void FreeLargeBlock(void* block, std::size_t size) {
    if (!block)
        return;
    if (Mapped(size))
        munmap(block, size);
    else
        std::free(block);
}

void ReleaseLargeBlockPages(void* block, std::size_t size, std::size_t offset, std::size_t length) {
    if (!block || !Mapped(size) || offset >= size)
        return;
    const std::size_t end = length < size - offset ? offset + length : size;
    const std::size_t first = (offset + PageSize() - 1) / PageSize() * PageSize();
    const std::size_t last = end / PageSize() * PageSize();
    if (last > first)
        (void)madvise(static_cast<std::uint8_t*>(block) + first, last - first, MADV_DONTNEED);
}

} // namespace zendra
