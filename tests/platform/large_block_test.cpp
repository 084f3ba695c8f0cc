// Large blocks: zeroed, writable to their last byte, dense mapped ones on a
// huge-page boundary, and freeing gives back every byte of address space
// the allocation took, the slack around the boundary included.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/memory/large_block.h"

namespace zendra {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// The process's mapped address space in KiB.
long VirtualKib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0)
            return std::stol(line.substr(7));
    return -1;
}

bool AllZero(const std::uint8_t* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

struct BlockCase {
    std::size_t size;
    PageUse use;
};

class LargeBlockSizes : public ::testing::TestWithParam<BlockCase> {};

TEST_P(LargeBlockSizes, IsZeroedAndWritableToItsLastByte) {
    const BlockCase c = GetParam();
    LargeBlock block(c.size, c.use);
    ASSERT_TRUE(block);
    ASSERT_EQ(block.size(), c.size);
    EXPECT_TRUE(AllZero(block.data(), c.size));
    std::memset(block.data(), 0xA5, c.size);
    if (c.size > 0) {
        EXPECT_EQ(block.data()[c.size - 1], 0xA5);
    }
    if (c.use == PageUse::kDense && c.size >= 2 * kMiB) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.data()) % (2 * kMiB), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(HeapAndMapped, LargeBlockSizes,
                         ::testing::Values(BlockCase{0, PageUse::kDense},
                                           BlockCase{4095, PageUse::kDense},
                                           BlockCase{2 * kMiB - 1, PageUse::kDense},
                                           BlockCase{2 * kMiB, PageUse::kDense},
                                           BlockCase{2 * kMiB + 1, PageUse::kDense},
                                           BlockCase{5 * kMiB + 123, PageUse::kDense},
                                           BlockCase{5 * kMiB + 123, PageUse::kSparse}));

TEST(LargeBlock, FreeingGivesBackAllTheAddressSpaceItTook) {
    const long before = VirtualKib();
    ASSERT_GT(before, 0);
    for (const PageUse use : {PageUse::kDense, PageUse::kSparse}) {
        for (int i = 0; i < 16; ++i) {
            LargeBlock block(64 * kMiB + 4097, use);
            ASSERT_TRUE(block);
            block.data()[0] = 1;
        }
    }
    EXPECT_EQ(VirtualKib(), before);
}

TEST(LargeBlock, ReleasedPagesReadZeroAndTheRestIsKept) {
    const std::size_t size = 8 * kMiB;
    LargeBlock block(size);
    ASSERT_TRUE(block);
    std::memset(block.data(), 7, size);
    // From inside one page to inside another: only the whole pages between
    // are given back, so the partial pages at both ends keep their bytes.
    const std::size_t offset = 3 * kMiB + 100, length = 2 * kMiB;
    block.ReleasePages(offset, length);
    EXPECT_EQ(block.data()[offset], 7);
    EXPECT_EQ(block.data()[offset + length - 1], 7);
    EXPECT_TRUE(AllZero(block.data() + 4 * kMiB, kMiB));
    EXPECT_EQ(block.data()[3 * kMiB], 7);
    EXPECT_EQ(block.data()[5 * kMiB + 100], 7);
}

} // namespace
} // namespace zendra
