// Coefficient values worked out by hand or known in closed form: the exact
// single-pass kernels, wide blocks of smooth rows, the peak of alternating
// rows and the truncating products of the fast kernel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "tests/jpeg_fdct/forward_dct_test_support.h"

namespace zendra::test {
namespace {

using namespace zendra::jpeg;

const KernelCase& kernel_named(const std::string& name) {
    const auto& kernels = all_kernels();
    return *std::find_if(kernels.begin(), kernels.end(),
                         [&](const KernelCase& k) { return k.name == name; });
}

TEST(ForwardDctFixedValues, SinglePassKernelsAreExact) {
    struct Case {
        const char* kernel;
        std::vector<int> samples;      // row by row
        std::map<int, double> nonzero; // workspace index -> value
    };
    const Case cases[] = {
        {"1x1", {0}, {{0, -8192}}},
        {"1x1", {255}, {{0, 8128}}},
        {"2x1", {255, 0}, {{0, -32}, {1, 8160}}},
        {"1x2", {255, 0}, {{0, -32}, {8, 8160}}},
        // a b over c d: 16 (a+b+c+d-512), 16 ((a-b)+(c-d)), 16 ((a+b)-(c+d)), 16 ((a-b)-(c-d))
        {"2x2", {200, 100, 50, 0}, {{0, -2592}, {1, 2400}, {8, 4000}, {9, 800}}},
    };
    for (const Case& c : cases) {
        const KernelCase& kernel = kernel_named(c.kernel);
        SampleImage image(kernel.width, kernel.height);
        image.fill([&](int x, int y) {
            return c.samples[static_cast<std::size_t>(y * kernel.width + x)];
        });
        const Coefficients got = run_kernel(kernel, image);
        for (int i = 0; i < 64; ++i) {
            const auto it = c.nonzero.find(i);
            EXPECT_EQ(got[i], it == c.nonzero.end() ? 0.0 : it->second) << c.kernel << " at " << i;
        }
    }
}

TEST(ForwardDctFixedValues, WideBlocksOfSmoothRows) {
    struct Case {
        const char* kernel;
        int (*row)(int x);
        int u;
        double expected;
        double bound;
    };
    // 14x14 keeps no fraction bits between its passes and its row value here,
    // -560.512, rounds to -561: fourteen equal rows make that 2.29 of the
    // error, and the final rounding brings it to 2.66.
    const Case cases[] = {
        {"12x12", [](int x) { return 100 + x * x; }, 2, 652.55, 2.5},
        {"12x6", [](int x) { return 100 + x * x; }, 2, 652.55, 2.5},
        {"14x14", [](int x) { return 100 + 10 * x; }, 1, -2562.34, 2.8},
        {"14x7", [](int x) { return 100 + 10 * x; }, 1, -2562.34, 2.5},
    };
    for (const Case& c : cases) {
        const KernelCase& kernel = kernel_named(c.kernel);
        SampleImage image(kernel.width, kernel.height);
        image.fill([&](int x, int) { return c.row(x); });
        EXPECT_NEAR(run_kernel(kernel, image)[c.u], c.expected, c.bound) << c.kernel;
    }
}

TEST(ForwardDctFixedValues, AlternatingRowsPeakAtTheHighestFrequency) {
    for (const KernelCase& kernel : all_kernels()) {
        if (kernel.method != Method::accurate || kernel.width < 2 || kernel.width > 8)
            continue;
        SampleImage image(kernel.width, kernel.height);
        image.fill([](int x, int) { return x % 2 ? 255 : 0; });
        const Coefficients got = run_kernel(kernel, image);
        const auto peak = std::max_element(
            got.begin(), got.end(), [](double a, double b) { return std::fabs(a) < std::fabs(b); });
        EXPECT_EQ(peak - got.begin(), kernel.width - 1) << kernel.name;
    }
}

// The fast kernel on a grey block with one sample off by one, worked by
// hand through its flow: the products round toward minus infinity, so +1 and
// -1 do not give mirrored blocks (M(-1, 98) is -1 while M(1, 98) is 0).
TEST(ForwardDctFixedValues, FastKernelTruncatesItsProducts) {
    struct Case {
        int sample;
        int expected[64];
    };
    const Case cases[] = {
        {129, {1, 1, 1, 2, 1, 0, 1, 1, //
               1, 1, 1, 3, 1, 0, 1, 1, //
               1, 1, 1, 3, 1, 0, 1, 1, //
               2, 2, 2, 3, 2, 0, 2, 2, //
               1, 1, 1, 2, 1, 0, 1, 1, //
               0, 0, 0, 1, 0, 0, 0, 0, //
               1, 1, 1, 1, 1, 0, 1, 1, //
               1, 1, 1, 1, 1, 0, 1, 1}},
        {127, {-1, -3, -2, -1, -1, -1, 0, 1, //
               -3, -6, -5, -3, -3, -3, 0, 1, //
               -2, -6, -4, -2, -2, -2, 0, 1, //
               -1, -4, -2, -1, -1, -1, 0, 2, //
               -1, -3, -2, -1, -1, -1, 0, 1, //
               -1, -2, -2, -1, -1, -1, 0, 0, //
               0,  0,  0,  0,  0,  0,  0, 1, //
               1,  0,  1,  1,  1,  1,  0, 1}},
    };
    for (const Case& c : cases) {
        SampleImage image(8, 8);
        image.fill([&](int x, int y) { return x == 0 && y == 0 ? c.sample : 128; });
        std::int32_t workspace[64];
        forward_dct_8x8_fast(workspace, image.rows(), image.start_col());
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ(workspace[i], c.expected[i]) << "sample " << c.sample << " at " << i;
    }
}

} // namespace
} // namespace zendra::test
