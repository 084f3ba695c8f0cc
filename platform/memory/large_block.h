// Zeroed memory for whole images and other buffers of megabytes. Blocks of
// 2 MiB and more are mapped on their own, so that freeing one hands it back
// to the system at once, and may be asked for transparent huge pages: the
// system then fills them 2 MiB at a time instead of faulting in every 4 KiB
// page, which dominates the cost of a fresh 36 MB image. Smaller blocks come
// from the heap.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zendra {

enum class PageUse {
    kDense,  // every byte will be written: huge pages pay
    kSparse, // only parts will be touched: ordinary pages, untouched ones cost nothing
};

// A zeroed block of `size` bytes, or null when memory runs out.
void* AllocateLargeBlock(std::size_t size, PageUse use);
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
    LargeBlock(std::size_t size, PageUse use)
        : data_(static_cast<std::uint8_t*>(AllocateLargeBlock(size, use))),
          size_(data_ ? size : 0) {}
    ~LargeBlock() { FreeLargeBlock(data_, size_); }
    LargeBlock(LargeBlock&& other) noexcept : data_(other.data_), size_(other.size_) {
        other.data_ = nullptr;
        other.size_ = 0;
    }
    LargeBlock& operator=(LargeBlock&& other) noexcept {
        if (this != &other) {
            FreeLargeBlock(data_, size_);
            data_ = other.data_;
            size_ = other.size_;
            other.data_ = nullptr;
            other.size_ = 0;
        }
        return *this;
    }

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
