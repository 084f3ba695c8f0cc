// What every inverse DCT kernel does beyond accuracy: flat DC-only blocks,
// the wrap-around of the range-limit window, which coefficients it reads,
// which bytes it writes, hostile input without undefined behaviour, and the
// lookup by block size.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "tests/jpeg_idct/idct_fixture.h"

namespace zendra::jpeg::idct_test {
namespace {

std::string case_name(const ::testing::TestParamInfo<IdctCase>& info) {
    return info.param.name;
}

std::array<uint16_t, 64> unit_steps() {
    std::array<uint16_t, 64> steps;
    steps.fill(1);
    return steps;
}

class IdctKernel : public ::testing::TestWithParam<IdctCase> {};

// A block with only a DC term X gives (X + 4) >> 3 plus 128 everywhere,
// (X >> 3) plus 128 with the fast kernel, stored through the window: results
// above 127 give 255 up to 511, then wrap around.
struct DcCase {
    int16_t dequantised;
    int rounded_sample;
    int fast_sample;
};
const DcCase dc_cases[] = {
    {0, 128, 128},    {80, 138, 138},   {84, 139, 138}, {-1, 128, 127},    {-1100, 0, 0},
    {3200, 255, 255}, {4087, 255, 255}, {4104, 0, 0},   {-4200, 255, 255},
};

TEST_P(IdctKernel, DcOnlyBlockIsFlat) {
    const IdctCase& c = GetParam();
    const Multipliers multipliers = multipliers_from_steps(c.method, unit_steps());
    for (const DcCase& dc : dc_cases) {
        std::array<int16_t, 64> coefficients{};
        coefficients[0] = dc.dequantised;
        const IdctOutput out = run_idct(c, coefficients.data(), multipliers.for_method(c.method));
        const int expected = c.method == IdctMethod::fast ? dc.fast_sample : dc.rounded_sample;
        EXPECT_TRUE(out.guards_intact);
        for (int sample : out.samples) {
            ASSERT_EQ(sample, expected) << "DC " << dc.dequantised;
        }
    }
}

std::array<int16_t, 64> random_coefficients(std::mt19937& rng, int range) {
    std::uniform_int_distribution<int> value(-range, range);
    std::array<int16_t, 64> coefficients;
    for (auto& c : coefficients) {
        c = static_cast<int16_t>(value(rng));
    }
    return coefficients;
}

// Only the min(W, 8) x min(H, 8) corner contributes.
TEST_P(IdctKernel, IgnoresCoefficientsOutsideItsCorner) {
    const IdctCase& c = GetParam();
    std::mt19937 rng(7);
    const Multipliers multipliers = multipliers_from_steps(c.method, unit_steps());
    for (int trial = 0; trial < 50; ++trial) {
        std::array<int16_t, 64> corner = random_coefficients(rng, 30);
        std::array<int16_t, 64> garbage = random_coefficients(rng, 32767);
        for (int k = 0; k < 64; ++k) {
            if (k % 8 >= c.width || k / 8 >= c.height) {
                corner[k] = 0;
            } else {
                garbage[k] = corner[k];
            }
        }
        const void* table = multipliers.for_method(c.method);
        EXPECT_EQ(run_idct(c, corner.data(), table).samples,
                  run_idct(c, garbage.data(), table).samples);
    }
}

// Rows 0..H-1 from the start column, W samples each, and nothing else,
// whatever the guard bytes hold and wherever the block starts.
TEST_P(IdctKernel, WritesOnlyItsBlock) {
    const IdctCase& c = GetParam();
    std::mt19937 rng(11);
    const Multipliers multipliers = multipliers_from_steps(c.method, unit_steps());
    for (const uint8_t sentinel : {uint8_t{0x00}, uint8_t{0x80}, uint8_t{0xFF}}) {
        for (const uint32_t start : {0u, 1u, 9u}) {
            const std::array<int16_t, 64> coefficients = random_coefficients(rng, 200);
            const void* table = multipliers.for_method(c.method);
            EXPECT_TRUE(run_idct(c, coefficients.data(), table, sentinel, start).guards_intact)
                << "sentinel " << int(sentinel) << " start " << start;
        }
    }
}

// Extreme coefficients times extreme multipliers overflow any 32-bit sum;
// the kernels must still write only their block and, under the sanitizers,
// show no undefined behaviour (the float kernel clamps before converting).
struct HostileCase {
    const char* name;
    int16_t even_coefficient; // at entries with an even index
    int16_t odd_coefficient;
    int32_t integer_multiplier;
    float float_multiplier;
};
const HostileCase hostile_cases[] = {
    {"largest", 32767, 32767, std::numeric_limits<int32_t>::max(),
     std::numeric_limits<float>::max()},
    {"smallest", -32768, -32768, std::numeric_limits<int32_t>::min(),
     -std::numeric_limits<float>::max()},
    {"alternating", 32767, -32768, std::numeric_limits<int32_t>::max(), 8.3e9f},
    {"negated", -32768, 32767, std::numeric_limits<int32_t>::min(), -8.3e9f},
    {"sixteen_bit_step", 32767, -32767, 65535, std::numeric_limits<float>::infinity()},
    {"not_a_number", 1, -1, -1, std::numeric_limits<float>::quiet_NaN()},
};

TEST_P(IdctKernel, HostileBlocksStayInBounds) {
    const IdctCase& c = GetParam();
    for (const HostileCase& hostile : hostile_cases) {
        std::array<int16_t, 64> coefficients;
        Multipliers multipliers;
        for (int k = 0; k < 64; ++k) {
            coefficients[k] = k % 2 == 0 ? hostile.even_coefficient : hostile.odd_coefficient;
            multipliers.integer[k] = hostile.integer_multiplier;
            multipliers.real[k] = hostile.float_multiplier;
        }
        EXPECT_TRUE(
            run_idct(c, coefficients.data(), multipliers.for_method(c.method)).guards_intact)
            << hostile.name;
    }
}

INSTANTIATE_TEST_SUITE_P(AllKernels, IdctKernel, ::testing::ValuesIn(all_idct_cases()), case_name);

TEST(IdctLookup, FindsTheAccurateKernelOfEverySupportedSize) {
    int found = 0;
    for (const IdctCase& c : all_idct_cases()) {
        if (c.method == IdctMethod::accurate) {
            EXPECT_EQ(find_inverse_dct_kernel(c.width, c.height), c.kernel) << c.name;
            ++found;
        }
    }
    EXPECT_EQ(found, 32);
}

TEST(IdctLookup, RefusesOtherSizes) {
    const int sizes[][2] = {{3, 5},  {0, 0}, {0, 8}, {17, 17}, {8, 2},
                            {16, 4}, {1, 3}, {9, 8}, {-8, -8}, {16, 32}};
    for (const auto& size : sizes) {
        EXPECT_EQ(find_inverse_dct_kernel(size[0], size[1]), nullptr) << size[0] << "x" << size[1];
    }
}

} // namespace
} // namespace zendra::jpeg::idct_test
