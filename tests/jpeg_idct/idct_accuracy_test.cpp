// Every inverse DCT kernel against the double-precision inverse transform
// S[m][n] = 128 + 1/8 Σ w(u) w(v) X[v][u] cos((2n+1)uπ/2W) cos((2m+1)vπ/2H)
// on blocks whose exact results stay inside the range-limit window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <random>
#include <string>

#include "jpeg/dct/inverse_dct_passes.h"
#include "tests/jpeg_idct/idct_fixture.h"

namespace zendra::jpeg::idct_test {
namespace {

const double pi = std::acos(-1.0);

double weight(int k) {
    return k == 0 ? 1.0 : std::sqrt(2.0);
}

struct Block {
    std::array<int16_t, 64> coefficients{};
    std::array<uint16_t, 64> steps{};
};

int corner_width(const IdctCase& c) {
    return std::min(c.width, 8);
}
int corner_height(const IdctCase& c) {
    return std::min(c.height, 8);
}

// The dequantised values X[v][u] that the kernel's multipliers stand for.
// The fast kernel's table holds 4 a(v) a(u) times the step with only two
// fraction bits; its accuracy is judged on the values that table represents.
std::array<double, 64> represented_values(const IdctCase& c, const Block& block,
                                          const Multipliers& multipliers) {
    auto a = [](int k) { return k == 0 ? 1.0 : std::sqrt(2.0) * std::cos(k * pi / 16); };
    std::array<double, 64> x;
    for (int k = 0; k < 64; ++k) {
        const double coefficient = block.coefficients[k];
        x[k] = c.method == IdctMethod::fast
                   ? coefficient * multipliers.integer[k] / (4 * a(k / 8) * a(k % 8))
                   : coefficient * block.steps[k];
    }
    return x;
}

std::vector<double> reference(const IdctCase& c, const std::array<double, 64>& x) {
    std::vector<double> s;
    for (int m = 0; m < c.height; ++m) {
        for (int n = 0; n < c.width; ++n) {
            double sum = 0;
            for (int v = 0; v < corner_height(c); ++v) {
                for (int u = 0; u < corner_width(c); ++u) {
                    sum += weight(u) * weight(v) * x[8 * v + u] *
                           std::cos((2 * n + 1) * u * pi / (2 * c.width)) *
                           std::cos((2 * m + 1) * v * pi / (2 * c.height));
                }
            }
            s.push_back(128 + sum / 8);
        }
    }
    return s;
}

// Far enough from ±512 that an off-by-one result cannot wrap around.
bool inside_window(const std::vector<double>& s) {
    return std::all_of(s.begin(), s.end(), [](double x) { return std::abs(x - 128) <= 500; });
}

int clamp_sample(long r) {
    return static_cast<int>(std::clamp(r, 0L, 255L));
}

// The forward transform of random W x H samples (a level, a slope and
// noise), quantised with random steps: the blocks a decoder meets.
std::optional<Block> image_block(std::mt19937& rng, const IdctCase& c, int) {
    std::uniform_real_distribution<double> level(0, 255), slope(-12, 12), noise(-40, 40);
    std::uniform_int_distribution<int> step(1, 60);
    const double base = level(rng), dx = slope(rng), dy = slope(rng), amount = noise(rng) / 40;
    std::vector<double> samples;
    for (int m = 0; m < c.height; ++m) {
        for (int n = 0; n < c.width; ++n) {
            samples.push_back(std::clamp(base + dx * n + dy * m + amount * noise(rng), 0.0, 255.0) -
                              128);
        }
    }
    Block block;
    for (int v = 0; v < corner_height(c); ++v) {
        for (int u = 0; u < corner_width(c); ++u) {
            double x = 0;
            for (int m = 0; m < c.height; ++m) {
                for (int n = 0; n < c.width; ++n) {
                    x += samples[m * c.width + n] * std::cos((2 * n + 1) * u * pi / (2 * c.width)) *
                         std::cos((2 * m + 1) * v * pi / (2 * c.height));
                }
            }
            x *= 8.0 * weight(u) * weight(v) / (c.width * c.height);
            const int q = (u + v == 0) ? std::min(step(rng), 16) : step(rng);
            block.steps[8 * v + u] = static_cast<uint16_t>(q);
            block.coefficients[8 * v + u] = static_cast<int16_t>(std::lround(x / q));
        }
    }
    return block;
}

// One to three large terms anywhere in the corner that the kernel reads.
std::optional<Block> sparse_block(std::mt19937& rng, const IdctCase& c, int) {
    std::uniform_int_distribution<int> count(1, 3), u_of(0, corner_width(c) - 1),
        v_of(0, corner_height(c) - 1), value(-2047, 2047), step(1, 4);
    Block block;
    block.steps.fill(1);
    for (int i = count(rng); i > 0; --i) {
        const int k = 8 * v_of(rng) + u_of(rng);
        block.steps[k] = static_cast<uint16_t>(step(rng));
        block.coefficients[k] = static_cast<int16_t>(value(rng) / block.steps[k]);
    }
    return block;
}

// Every corner position alone with a few values of both signs: each
// constant and its sign shows in the result.
std::optional<Block> single_term(std::mt19937&, const IdctCase& c, int index) {
    static const int16_t values[] = {1, -1, 5, -37, 300, -1000, 1800};
    const int k = index / 7;
    if (k % 8 >= corner_width(c) || k / 8 >= corner_height(c)) {
        return std::nullopt;
    }
    Block block;
    block.steps.fill(1);
    block.coefficients[k] = values[index % 7];
    return block;
}

// Every coefficient of the corner nonzero with small values.
std::optional<Block> dense_block(std::mt19937& rng, const IdctCase& c, int) {
    std::uniform_int_distribution<int> value(-40, 40), step(1, 3);
    Block block;
    block.steps.fill(1);
    for (int v = 0; v < corner_height(c); ++v) {
        for (int u = 0; u < corner_width(c); ++u) {
            block.steps[8 * v + u] = static_cast<uint16_t>(step(rng));
            block.coefficients[8 * v + u] = static_cast<int16_t>(value(rng));
        }
    }
    return block;
}

struct Generator {
    const char* name;
    std::function<std::optional<Block>(std::mt19937&, const IdctCase&, int)> make;
    int count;
};

void PrintTo(const Generator& g, std::ostream* os) {
    *os << g.name;
}

const Generator generators[] = {
    {"ImageBlocks", image_block, 3000},
    {"SparseLargeTerms", sparse_block, 3000},
    {"SingleTerms", single_term, 64 * 7},
    {"DenseSmallTerms", dense_block, 3000},
};

// How far a kernel may be from the exact sample rounded to the nearest
// integer: one for the accurate and floating-point kernels; two for the fast
// kernel, which truncates and uses 8-bit constants.
long allowed_error(IdctMethod method) {
    return method == IdctMethod::fast ? 2 : 1;
}

class IdctAccuracy : public ::testing::TestWithParam<std::tuple<IdctCase, Generator>> {};

TEST_P(IdctAccuracy, StaysWithinBoundOfExactTransform) {
    const auto& [c, generator] = GetParam();
    std::mt19937 rng(20240601u + c.width * 31 + c.height);
    const long allowed = allowed_error(c.method);
    int made = 0, checked = 0;
    for (int i = 0; i < generator.count; ++i) {
        std::optional<Block> block = generator.make(rng, c, i);
        if (!block) {
            continue;
        }
        ++made;
        const Multipliers multipliers = multipliers_from_steps(c.method, block->steps);
        const std::vector<double> exact = reference(c, represented_values(c, *block, multipliers));
        if (!inside_window(exact)) {
            continue;
        }
        ++checked;
        const IdctOutput out =
            run_idct(c, block->coefficients.data(), multipliers.for_method(c.method));
        ASSERT_TRUE(out.guards_intact) << "block " << i;
        for (size_t s = 0; s < exact.size(); ++s) {
            const long rounded = std::lround(std::floor(exact[s] + 0.5));
            const int got = out.samples[s];
            const bool close =
                got >= clamp_sample(rounded - allowed) && got <= clamp_sample(rounded + allowed);
            ASSERT_TRUE(close) << "block " << i << " row " << s / c.width << " column "
                               << s % c.width << ": exact " << exact[s] << ", got " << got;
        }
    }
    EXPECT_GE(2 * checked, made);
}

INSTANTIATE_TEST_SUITE_P(AllKernels, IdctAccuracy,
                         ::testing::Combine(::testing::ValuesIn(all_idct_cases()),
                                            ::testing::ValuesIn(generators)),
                         [](const auto& param_info) {
                             return std::string(std::get<0>(param_info.param).name) + "_" +
                                    std::get<1>(param_info.param).name;
                         });

// The cosine constants are 8192 × √2 × cos(kπ / 2N), rounded.
template <int N> void expect_cosines() {
    for (int k = 0; k < N; ++k) {
        EXPECT_EQ(IdctCosines<N>::value[k],
                  std::lround(8192 * std::sqrt(2.0) * std::cos(k * pi / (2 * N))))
            << N << "-point, k = " << k;
    }
}

TEST(IdctCosines, AreRoundedScaledCosines) {
    expect_cosines<3>();
    expect_cosines<5>();
    expect_cosines<6>();
    expect_cosines<7>();
    expect_cosines<9>();
    expect_cosines<10>();
    expect_cosines<11>();
    expect_cosines<12>();
    expect_cosines<13>();
    expect_cosines<14>();
    expect_cosines<15>();
    expect_cosines<16>();
}

} // namespace
} // namespace zendra::jpeg::idct_test
