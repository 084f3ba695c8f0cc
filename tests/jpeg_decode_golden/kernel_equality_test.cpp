// The accurate 8x8 and 16x16 kernels against the scalar column-and-row
// template they must equal byte for byte: random blocks at several
// magnitudes, blocks with only a DC term, blocks and multipliers at the
// edges of 16 bits (where the vector form hands over to the scalar one),
// and hostile blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <vector>

#include "jpeg/common/codec_common.h"
#include "jpeg/dct/inverse_dct_kernels.h"
#include "jpeg/dct/inverse_dct_passes.h"

namespace zendra::jpeg::test {
namespace {

struct Block {
    Coefficient coefficients[64];
    int32_t multipliers[64];
};

std::vector<Sample> run(InverseDctKernel kernel, const Block& block, int size) {
    static Sample storage[clamp_table_size];
    static Sample* const clamp = fill_clamp_table(storage);
    DecompressRecord record{};
    record.clamp_table = clamp;
    AccurateMultipliers table{};
    std::copy(std::begin(block.multipliers), std::end(block.multipliers), table.steps);
    pack_accurate_multipliers(&table);
    ComponentInfo component{};
    component.dct_multipliers = &table;
    std::vector<Sample> samples(size_t(size) * (size + 2), 0xA5);
    std::vector<SampleRow> rows(size);
    for (int m = 0; m < size; ++m)
        rows[m] = samples.data() + m * (size + 2) + 1;
    kernel(&record, &component, block.coefficients, rows.data(), 0);
    return samples;
}

uint32_t next(uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// A block whose coefficient k is nonzero with the given chance (percent),
// up to `coefficient_limit` in size, with steps up to `step_limit`.
Block random_block(uint32_t& state, int chance, int coefficient_limit, int step_limit) {
    Block b{};
    for (int k = 0; k < 64; ++k) {
        const bool used = int(next(state) % 100) < chance;
        b.coefficients[k] =
            used ? Coefficient(int(next(state) % (2 * coefficient_limit + 1)) - coefficient_limit)
                 : 0;
        b.multipliers[k] = 1 + int32_t(next(state) % uint32_t(step_limit));
    }
    return b;
}

void expect_equal_kernels(InverseDctKernel kernel, InverseDctKernel reference, int size) {
    uint32_t state = 0x9E3779B9u;
    struct Magnitude {
        int chance, coefficient_limit, step_limit;
    };
    const Magnitude magnitudes[] = {{10, 30, 20},      {40, 200, 30},   {100, 1023, 16},
                                    {100, 2047, 17},   {100, 32767, 1}, {100, 4000, 9},
                                    {60, 32767, 65535}};
    for (const Magnitude& m : magnitudes)
        for (int i = 0; i < 400; ++i) {
            const Block b = random_block(state, m.chance, m.coefficient_limit, m.step_limit);
            ASSERT_EQ(run(kernel, b, size), run(reference, b, size))
                << "chance " << m.chance << " limit " << m.coefficient_limit << " block " << i;
        }
    // Blocks with only a DC term, up to hostile products that wrap.
    for (int32_t step : {1, 7, 255, 32767, 65535, 1 << 20, 1 << 30})
        for (int dc = -32768; dc < 32768; dc += 97) {
            Block b{};
            for (int32_t& q : b.multipliers)
                q = step;
            b.coefficients[0] = Coefficient(dc);
            ASSERT_EQ(run(kernel, b, size), run(reference, b, size))
                << "dc " << dc << " step " << step;
        }
    // Single coefficients and multipliers on both sides of the 16-bit edges.
    for (int k = 0; k < 64; ++k)
        for (int32_t step : {32767, 32768, -32768, -32769, 1 << 20})
            for (Coefficient value :
                 {Coefficient(1), Coefficient(-1), Coefficient(32767), Coefficient(-32768)}) {
                Block b{};
                for (int32_t& q : b.multipliers)
                    q = 1;
                b.multipliers[k] = step;
                b.coefficients[k] = value;
                b.coefficients[(k + 9) % 64] = 3;
                ASSERT_EQ(run(kernel, b, size), run(reference, b, size))
                    << "coefficient " << k << " step " << step << " value " << value;
            }
}

TEST(AccurateKernels, EqualTheScalarTemplate8x8) {
    expect_equal_kernels(inverse_dct_8x8_integer, idct_accurate_kernel<8, 8>, 8);
}

TEST(AccurateKernels, EqualTheScalarTemplate16x16) {
    expect_equal_kernels(inverse_dct_16x16, idct_accurate_kernel<16, 16>, 16);
}

// The float kernel's samples for products beyond the int32 range, infinite
// and not-a-number, pinned so that its vector and plain forms keep agreeing
// where they clamp: one hostile multiplier in every third entry, the others
// ordinary, under a spread of coefficients.
TEST(FloatKernel, HostileProductsGiveTheirPinnedSamples) {
    static Sample storage[clamp_table_size];
    static Sample* const clamp = fill_clamp_table(storage);
    const float hostile[] = {std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::max(),
                             8.3e9f,
                             -8.3e9f,
                             2.2e8f,
                             -2.7e8f};
    uint64_t hash = 14695981039346656037u;
    for (const float value : hostile)
        for (int shift = 0; shift < 3; ++shift) {
            float multipliers[64];
            Coefficient coefficients[64];
            for (int k = 0; k < 64; ++k) {
                multipliers[k] = (k + shift) % 3 == 0 ? value : 1.5f + float(k % 7);
                coefficients[k] = Coefficient((k * 37 + shift * 11) % 61 - 30);
            }
            DecompressRecord record{};
            record.clamp_table = clamp;
            ComponentInfo component{};
            component.dct_multipliers = multipliers;
            Sample samples[64];
            SampleRow rows[8];
            for (int m = 0; m < 8; ++m)
                rows[m] = samples + 8 * m;
            inverse_dct_8x8_float(&record, &component, coefficients, rows, 0);
            for (const Sample sample : samples)
                hash = (hash ^ sample) * 1099511628211u;
        }
    EXPECT_EQ(hash, 17470033664045711114u);
}

} // namespace
} // namespace zendra::jpeg::test
