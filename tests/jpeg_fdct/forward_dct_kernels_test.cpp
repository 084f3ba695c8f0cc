// Every forward DCT kernel against the double-precision reference of its
// block size, and the properties all kernels share: uniform blocks, cleared
// positions, the samples read and the lookup by size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "tests/jpeg_fdct/forward_dct_test_support.h"

namespace zendra::test {
namespace {

// The workspace is 8 wide in row-major order, so index % 8 is the horizontal frequency u and index
// / 8 the vertical frequency v. Blocks longer than 8 samples still yield at most 8 frequencies in
// that direction: for 12x6, index 47 (v 5, u 7) is produced, while index 48 (v 6) must be 0.
bool produced(const KernelCase& kernel, int index) {
    return index % 8 < std::min(kernel.width, 8) && index / 8 < std::min(kernel.height, 8);
}

// Within the kernel's bound of the reference at every produced position and
// exactly 0 at every other one, although the workspace held garbage.
void expect_matches_reference(const KernelCase& kernel, const SampleImage& image,
                              const std::string& block, double bound) {
    const Coefficients got = run_kernel(kernel, image);
    const Coefficients want = reference_dct(kernel, image);
    // The ASSERT_ macros return from this helper alone, so a bad block reports its first wrong
    // position and the caller's loop goes on to the next block.
    for (int i = 0; i < 64; ++i) {
        if (produced(kernel, i))
            ASSERT_NEAR(got[i], want[i], bound) << block << ", v " << i / 8 << " u " << i % 8;
        else
            ASSERT_EQ(got[i], 0.0) << block << ", v " << i / 8 << " u " << i % 8;
    }
}

class ForwardDctKernelTest : public ::testing::TestWithParam<KernelCase> {};

TEST_P(ForwardDctKernelTest, MatchesReferenceOnRandomBlocks) {
    const KernelCase& kernel = GetParam();
    // The seed depends on the size alone, so a failing block number can be reproduced, and the
    // three 8x8 kernels (seed 8 * 17 + 8 = 144) see the same blocks.
    std::mt19937 rng(static_cast<unsigned>(kernel.width * 17 + kernel.height));
    std::uniform_int_distribution<int> sample(0, 255);
    SampleImage image(kernel.width, kernel.height);
    for (int n = 0; n < 300; ++n) {
        image.fill([&](int, int) { return sample(rng); });
        expect_matches_reference(kernel, image, "random block " + std::to_string(n), kernel.bound);
    }
}

TEST_P(ForwardDctKernelTest, MatchesReferenceOnExtremeBlocks) {
    struct Pattern {
        const char* name;
        int (*value)(int x, int y);
        // True when value ignores y. It picks which of the kernel's two bounds applies, so a new
        // pattern has to set it to match its lambda.
        bool equal_rows;
    };
    // Some patterns collapse on small blocks: up to a width of 8 "left half bright" is a uniform
    // 255, and so is "top rows bright" up to a height of 2.
    static const Pattern patterns[] = {
        {"all 0", [](int, int) { return 0; }, true},
        {"all 255", [](int, int) { return 255; }, true},
        {"checkerboard", [](int x, int y) { return (x + y) % 2 ? 255 : 0; }, false},
        {"inverse checkerboard", [](int x, int y) { return (x + y) % 2 ? 0 : 255; }, false},
        {"alternating columns", [](int x, int) { return x % 2 ? 0 : 255; }, true},
        {"left half bright", [](int x, int) { return x < 8 ? 255 : 0; }, true},
        {"alternating rows", [](int, int y) { return y % 2 ? 0 : 255; }, false},
        {"top rows bright", [](int, int y) { return y < 2 ? 255 : 0; }, false},
        {"one bright sample", [](int x, int y) { return x == 0 && y == 0 ? 255 : 0; }, false},
    };
    const KernelCase& kernel = GetParam();
    SampleImage image(kernel.width, kernel.height);
    for (const Pattern& pattern : patterns) {
        image.fill(pattern.value);
        expect_matches_reference(kernel, image, pattern.name,
                                 pattern.equal_rows ? kernel.equal_rows_bound : kernel.bound);
    }
}

TEST_P(ForwardDctKernelTest, UniformBlockGivesOnlyDc) {
    struct Uniform {
        int sample;
        double dc;
    };
    const KernelCase& kernel = GetParam();
    SampleImage image(kernel.width, kernel.height);
    // Samples are shifted down by 128 and the DC term is 64 times their mean at any block size: 64
    // * (200 - 128) = 4608, and 128 gives 0. The extra scale factors are 1 at frequency 0, so the
    // fast and floating-point kernels must give the same values, compared without tolerance.
    for (const Uniform uniform : {Uniform{200, 4608}, Uniform{128, 0}}) {
        image.fill([&](int, int) { return uniform.sample; });
        const Coefficients got = run_kernel(kernel, image);
        EXPECT_EQ(got[0], uniform.dc) << "all " << uniform.sample;
        for (int i = 1; i < 64; ++i)
            EXPECT_EQ(got[i], 0.0) << "all " << uniform.sample << ", v " << i / 8 << " u " << i % 8;
    }
}

TEST_P(ForwardDctKernelTest, ReadsOnlyItsBlock) {
    const KernelCase& kernel = GetParam();
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> sample(0, 255);
    // Drawn once and kept, because drawing inside fill would give each of the three images
    // different samples.
    std::vector<int> block(static_cast<std::size_t>(kernel.width * kernel.height));
    for (int& s : block)
        s = sample(rng);
    auto content = [&](int x, int y) {
        return block[static_cast<std::size_t>(y * kernel.width + x)];
    };

    // The tight image has no sample right of or below the block; the others
    // surround it with guard samples of opposite values.
    SampleImage tight(kernel.width, kernel.height, 0);
    // The left offset is 5 here and 3 in the tight image, so equal results also show that the
    // start column is honoured.
    SampleImage dark(kernel.width, kernel.height, 5, 7, 3, 0);
    SampleImage bright(kernel.width, kernel.height, 5, 7, 3, 255);
    for (SampleImage* image : {&tight, &dark, &bright})
        image->fill(content);
    const Coefficients expected = run_kernel(kernel, tight);
    EXPECT_EQ(run_kernel(kernel, dark), expected);
    EXPECT_EQ(run_kernel(kernel, bright), expected);
}

// GoogleTest wants unique names of letters, digits and underscores; the table's suffixes keep 8x8,
// 8x8_fast and 8x8_float apart.
INSTANTIATE_TEST_SUITE_P(AllKernels, ForwardDctKernelTest, ::testing::ValuesIn(all_kernels()),
                         [](const auto& test) { return "k" + test.param.name; });

TEST(ForwardDctLookup, FindsTheAccurateKernelOfEachSize) {
    int found = 0;
    for (const KernelCase& kernel : all_kernels()) {
        if (kernel.method != Method::accurate)
            continue;
        EXPECT_EQ(jpeg::find_forward_dct_kernel(kernel.width, kernel.height), kernel.kernel)
            << kernel.name;
        ++found;
    }
    // 34 table entries less the fast and the floating-point one. Without this count, an entry
    // dropped from the table would go unnoticed, since the loop would just check fewer sizes.
    EXPECT_EQ(found, 32);
}

TEST(ForwardDctLookup, HasNoKernelForOtherSizes) {
    // The table's sizes are N x N up to 16 and 2N x N or N x 2N with N up to 8. These fall outside
    // by ratio (8x2 is 4:1, 3x1 is 3:1), by range (17x17) or by being zero or negative.
    const int sizes[][2] = {{9, 7}, {0, 0}, {0, 8},  {8, 0},  {17, 17},
                            {8, 2}, {3, 1}, {16, 4}, {-8, -8}};
    for (const auto& size : sizes)
        EXPECT_EQ(jpeg::find_forward_dct_kernel(size[0], size[1]), nullptr)
            << size[0] << "x" << size[1];
}

} // namespace
} // namespace zendra::test
