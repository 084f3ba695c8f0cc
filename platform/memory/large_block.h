// Zeroed memory for whole images and other buffers of megabytes. Blocks of
// 2 MiB and more are mapped on their own: pages that are never touched cost
// nothing, pages can be handed back while the block lives, and freeing the
// block returns it to the system at once, so the peak of a flow that makes
// and drops several whole images stays low. A block that will be written
// through starts on a huge-page boundary and asks for huge pages, which
// makes its first touches cheap; a sparse one, of which only scattered
// parts are ever touched, keeps small pages so it costs only those parts.
// Smaller blocks come from the heap.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zendra {

enum class PageUse { kDense, kSparse };

// A zeroed block of `size` bytes, or null when memory runs out.
void* AllocateLargeBlock(std::size_t size, PageUse use = PageUse::kDense);
// Frees a block of AllocateLargeBlock with the size it was asked for.
void FreeLargeBlock(void* block, std::size_t size);
// Gives the whole pages inside [offset, offset + length) of a block back to
// the system; they read as zero again if touched. Blocks from the heap keep
// their pages.
void ReleaseLargeBlockPages(void* block, std::size_t size, std::size_t offset, std::size_t length);

// Owns one block; empty when the allocation failed.
class LargeBlock {
  public:
    LargeBlock() = default;
    explicit LargeBlock(std::size_t size, PageUse use = PageUse::kDense)
        : data_(static_cast<std::uint8_t*>(AllocateLargeBlock(size, use))),
          size_(data_ ? size : 0) {}
    ~LargeBlock() { FreeLargeBlock(data_, size_); }
    LargeBlock(const LargeBlock&) = delete;
    LargeBlock& operator=(const LargeBlock&) = delete;

    explicit operator bool() const { return data_ != nullptr; }
    std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    // See ReleaseLargeBlockPages.
    void ReleasePages(std::size_t offset, std::size_t length) {
        ReleaseLargeBlockPages(data_, size_, offset, length);
    }

  private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace zendra
