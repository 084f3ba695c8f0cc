// The inverse DCT manager: the kernel of every block size and method, the
// multiplier tables of the three methods with and without gains (worked
// values of the q = 1, gain 8001 tables; saturation where 32 bits would
// overflow), when tables are built and rebuilt, its fatal messages, and the
// coefficients a reduced-size kernel can use.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "jpeg/dct/inverse_dct_kernels.h"
#include "jpeg/decompress/inverse_dct_manager.h"
#include "tests/jpeg_decompress_output/output_fixture.h"

namespace zendra::jpeg::output_test {
namespace {

// One-dimensional factor of the scaled inverse transforms: 1 for k = 0, otherwise sqrt(2) * cos(k
// * pi / 16), with acos(-1) supplying pi. A table entry is the product of the factor of its row
// and that of its column.
double a(int k) {
    return k == 0 ? 1.0 : std::sqrt(2.0) * std::cos(k * std::acos(-1.0) / 16);
}

// A test calls setup, adjusts steps or gains, then begin_pass, and only then reads a table. Both
// table accessors view the same untyped pointer, so the accessor must match the method the
// component's table was last built for.
class InverseDctManagerTest : public OutputTest {
  protected:
    // Components of the given block sizes, all sampled 1x1, each with its
    // own latched table.
    void setup(const std::vector<std::pair<int, int>>& sizes) {
        std::vector<ComponentSpec> specs;
        for (auto [w, h] : sizes)
            specs.push_back({1, 1, w, h});
        setup_frame(16, 16, specs);
        for (size_t ci = 0; ci < sizes.size(); ++ci)
            latch_table(static_cast<int>(ci), 1);
        init_inverse_dct(&record);
    }

    void begin_pass(DctMethod method) {
        // The manager takes the method from the record, so it must be stored before the call.
        record.dct_kind = method;
        record.inverse_dct->begin_pass(&record);
    }

    const int32_t* integers(int ci) const {
        return static_cast<const int32_t*>(record.components[ci].dct_multipliers);
    }
    const float* floats(int ci) const {
        return static_cast<const float*>(record.components[ci].dct_multipliers);
    }
    // Writable on purpose: a step changed after setup reaches the multipliers only when a later
    // begin_pass builds that table.
    uint16_t* steps(int ci) { return record.components[ci].latched_quant_table->values; }
};

TEST(InverseDctScales, FastAndFloatScalesAreTheProductsOfTheCosineFactors) {
    // Entry k lies in row k / 8 and column k % 8, in fixed point with 14 fraction bits. Entry 63
    // is a(7) * a(7) * 16384 = 1247.1, stored as 1247.
    for (int k = 0; k < 64; ++k)
        EXPECT_EQ(fast_idct_scales[k], std::lround(a(k / 8) * a(k % 8) * 16384)) << k;
    EXPECT_EQ(fast_idct_scales[0], 16384);
    EXPECT_EQ(fast_idct_scales[63], 1247);
    // The tolerance is half a unit in the ninth decimal place.
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(float_idct_scale_factors[k], a(k), 5e-10) << k;
}

// The tables of the VKM container: every step 1, gain 8001.
TEST_F(InverseDctManagerTest, UnitStepsWithGain8001) {
    setup({{8, 8}});
    // A gain multiplies the step by 65536 / gain, here 8.19098, which the integer tables round to
    // the whole step 8.
    record.extension.quant_gain[0] = 8001;

    begin_pass(DctMethod::accurate_integer);
    for (int k = 0; k < 64; ++k)
        EXPECT_EQ(integers(0)[k], 8) << k;

    begin_pass(DctMethod::fast_integer);
    // The fast table drops 12 of the 14 fraction bits, so entry 0 is four times the rounded step.
    // Rounding only at the end would give 8.19098 * 4 = 32.76 and thus 33, so this value pins the
    // order of the two roundings.
    EXPECT_EQ(integers(0)[0], 32);
    for (int k = 0; k < 64; ++k)
        EXPECT_EQ(integers(0)[k], (8 * fast_idct_scales[k] + 2048) >> 12) << k;

    begin_pass(DctMethod::floating_point);
    // The float table keeps the fraction of the gained step. Entry 9 is a(1) * a(1) = 1.92388
    // times 8.19098.
    EXPECT_NEAR(floats(0)[0], 8.1909761f, 1e-6);
    EXPECT_NEAR(floats(0)[9], 15.758451f, 1e-5);
    for (int k = 0; k < 64; ++k) {
        // The product of the factors is narrowed to float before the gain is applied in double.
        // The comparison is exact, so changing where the narrowing happens can change the last
        // bit.
        const auto f =
            static_cast<float>(float_idct_scale_factors[k / 8] * float_idct_scale_factors[k % 8]);
        EXPECT_EQ(floats(0)[k], static_cast<float>(double{f} * 65536.0 / 8001)) << k;
    }
}

TEST_F(InverseDctManagerTest, WithoutGainTheTablesHoldTheScaledSteps) {
    setup({{8, 8}});
    std::mt19937 random(7);
    for (int k = 0; k < 64; ++k)
        steps(0)[k] = static_cast<uint16_t>(random() % 65536);

    begin_pass(DctMethod::accurate_integer);
    for (int k = 0; k < 64; ++k)
        EXPECT_EQ(integers(0)[k], steps(0)[k]);

    begin_pass(DctMethod::fast_integer);
    // No entry can saturate without a gain: the largest is 65535 * 31521 >> 12, about 504
    // thousand.
    for (int k = 0; k < 64; ++k)
        EXPECT_EQ(integers(0)[k], (int64_t{steps(0)[k]} * fast_idct_scales[k] + 2048) >> 12);

    begin_pass(DctMethod::floating_point);
    for (int k = 0; k < 64; ++k)
        EXPECT_EQ(floats(0)[k], static_cast<float>(steps(0)[k] * float_idct_scale_factors[k / 8] *
                                                   float_idct_scale_factors[k % 8]));
}

TEST_F(InverseDctManagerTest, GainsRoundToTheNearestWholeStep) {
    struct Case {
        uint16_t q;
        uint16_t gain;
        int32_t accurate;
    };
    // The expected step is q * 65536 / gain, rounded. The third case is 32767.49999 and must stay
    // at 32767, while 40000 with gain 2 gives a large value that still fits.
    const Case cases[] = {
        {100, 32768, 200},
        {65535, 32768, 131070},
        {32767, 65535, 32767},
        {1, 65535, 1},
        {3, 2, 98304},
        {1, 3, 21845},
        {1, 131, 500}, // 500.27
        {1, 43691, 1},
        {1, 43690, 2}, // 1.49998 and 1.50002
        {40000, 2, 1310720000},
        // Past 32 bits: saturated at the largest int32.
        {40000, 1, std::numeric_limits<int32_t>::max()},
        {65535, 1, std::numeric_limits<int32_t>::max()},
    };
    for (const Case& c : cases) {
        // A fresh manager for each case is needed because a repeated pass with an unchanged method
        // would keep the table already built.
        setup({{8, 8}});
        steps(0)[0] = c.q;
        record.extension.quant_gain[0] = c.gain;
        begin_pass(DctMethod::accurate_integer);
        EXPECT_EQ(integers(0)[0], c.accurate) << "q " << c.q << " gain " << c.gain;

        // The fast table scales the whole step in 64 bits, then saturates.
        setup({{8, 8}});
        steps(0)[0] = steps(0)[9] = c.q;
        record.extension.quant_gain[0] = c.gain;
        begin_pass(DctMethod::fast_integer);
        // Entry 0 has the exact factor 4 and entry 9 the largest scale, 31521. A step of 500 gives
        // (500 * 31521 + 2048) >> 12 = 3848 at entry 9. The step 1310720000 fits the accurate
        // table but saturates here in both entries.
        for (int k : {0, 9}) {
            const int64_t product = (int64_t{c.accurate} * fast_idct_scales[k] + 2048) >> 12;
            EXPECT_EQ(integers(0)[k],
                      std::min<int64_t>(product, std::numeric_limits<int32_t>::max()))
                << "q " << c.q << " gain " << c.gain << " entry " << k;
        }
    }
}

TEST_F(InverseDctManagerTest, EachComponentReadsTheGainOfItsOwnSlot) {
    setup({{8, 8}, {8, 8}, {8, 8}});
    // The gain slot follows quant_table_index, not the component's position. Component 2 would
    // read 8 from slot 2 if the position were used.
    record.components[1].quant_table_index = 1;
    record.components[2].quant_table_index = 3;
    record.extension.quant_gain[0] = 32768;
    record.extension.quant_gain[1] = 16384;
    record.extension.quant_gain[2] = 8192;
    begin_pass(DctMethod::accurate_integer);
    EXPECT_EQ(integers(0)[5], 2);
    EXPECT_EQ(integers(1)[5], 4);
    EXPECT_EQ(integers(2)[5], 1); // slot 3 has no gain
}

TEST_F(InverseDctManagerTest, KernelOfEverySizeAndMethod) {
    // The sixteen squares come first, then the sizes twice as wide as high, then those twice as
    // high as wide.
    const std::pair<int, int> sizes[] = {
        {1, 1}, {2, 2},   {3, 3},   {4, 4},   {5, 5},   {6, 6},   {7, 7},   {8, 8},
        {9, 9}, {10, 10}, {11, 11}, {12, 12}, {13, 13}, {14, 14}, {15, 15}, {16, 16},
        {2, 1}, {4, 2},   {6, 3},   {8, 4},   {10, 5},  {12, 6},  {14, 7},  {16, 8},
        {1, 2}, {2, 4},   {3, 6},   {4, 8},   {5, 10},  {6, 12},  {7, 14},  {8, 16},
    };
    for (auto method :
         {DctMethod::accurate_integer, DctMethod::fast_integer, DctMethod::floating_point}) {
        for (auto [w, h] : sizes) {
            setup({{w, h}});
            begin_pass(method);
            // The lookup gives the accurate kernel for 8x8 too, so only that size needs replacing
            // for the other two methods.
            InverseDctKernel expected = find_inverse_dct_kernel(w, h);
            if (w == 8 && h == 8 && method == DctMethod::fast_integer)
                expected = inverse_dct_8x8_fast;
            if (w == 8 && h == 8 && method == DctMethod::floating_point)
                expected = inverse_dct_8x8_float;
            EXPECT_EQ(record.inverse_dct->kernels[0], expected)
                << w << "x" << h << " method " << static_cast<int>(method);
        }
    }
}

TEST_F(InverseDctManagerTest, UnsupportedSizeAndMethodAreFatal) {
    // Neither square nor two to one, so no kernel exists; the message names the width first.
    setup({{3, 5}});
    EXPECT_EQ(test::fatal_text([&] { begin_pass(DctMethod::accurate_integer); }),
              "DCT scaled block size 3x5 not supported");

    // Method 3 matters only to an 8x8 component.
    setup({{16, 16}, {4, 4}});
    // A code of -1 means that no fatal error was raised.
    EXPECT_EQ(test::fatal_code([&] { begin_pass(static_cast<DctMethod>(3)); }), -1);
    setup({{16, 16}, {8, 8}});
    EXPECT_EQ(test::fatal_code([&] { begin_pass(static_cast<DctMethod>(3)); }), 50);
}

// Sizes other than 8x8 always use the accurate method; a method change
// between output passes rebuilds only the 8x8 tables.
TEST_F(InverseDctManagerTest, MethodChangeRebuildsOnlyEightByEightTables) {
    setup({{8, 8}, {16, 16}});
    steps(0)[1] = steps(1)[1] = 10;
    record.extension.quant_gain[0] = 8001;
    begin_pass(DctMethod::floating_point);
    EXPECT_EQ(record.inverse_dct->kernels[1], inverse_dct_16x16);
    // The 16x16 table holds integers even in a floating-point pass, hence the integer accessor.
    EXPECT_EQ(integers(1)[1], 82); // 81.9
    EXPECT_FLOAT_EQ(floats(0)[1], static_cast<float>(
                                      double{static_cast<float>(10 * float_idct_scale_factors[1])} *
                                      65536.0 / 8001));

    // A gain changed now reaches neither table until its method changes.
    record.extension.quant_gain[0] = 0;
    begin_pass(DctMethod::floating_point);
    EXPECT_EQ(integers(1)[1], 82);
    begin_pass(DctMethod::accurate_integer);
    EXPECT_EQ(integers(0)[1], 10);
    EXPECT_EQ(integers(1)[1], 82);
}

TEST_F(InverseDctManagerTest, TablesWaitForTheLatchedTableAndForNeededComponents) {
    setup({{8, 8}, {8, 8}});
    // Each component has a different reason to go without a table: the first has no latched steps,
    // the second is not needed. Both still get a kernel, and their multipliers stay zero.
    record.components[0].latched_quant_table = nullptr;
    record.components[1].needed = false;
    begin_pass(DctMethod::accurate_integer);
    for (int ci = 0; ci < 2; ++ci) {
        EXPECT_NE(record.inverse_dct->kernels[ci], nullptr);
        for (int k = 0; k < 64; ++k)
            ASSERT_EQ(integers(ci)[k], 0);
    }

    // With an all-zero table every block shows the mid value.
    Coefficient block[64];
    // All coefficients are non-zero, so a flat 128 can come only from the zero multipliers.
    for (int k = 0; k < 64; ++k)
        block[k] = static_cast<Coefficient>(100 + k);
    SampleArray rows = sample_rows(8, 8);
    record.inverse_dct->kernels[0](&record, &record.components[0], block, rows, 0);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            ASSERT_EQ(rows[r][c], 128);

    // The component's first scan latches its table: the next pass builds it.
    latch_table(0, 3);
    // The method is the same as in the previous pass, so this build happens only if the skipped
    // component was not recorded as already built for it.
    begin_pass(DctMethod::accurate_integer);
    EXPECT_EQ(integers(0)[0], 3);
    EXPECT_EQ(integers(1)[0], 0);
}

// The sequential decoder stores, for a block of W x H, only the zig-zag
// positions up to that of coefficient (min(H, 8) - 1, min(W, 8) - 1); the
// kernel the manager chooses must not read past them.
TEST_F(InverseDctManagerTest, ReducedKernelsReadOnlyTheDecodedCoefficients) {
    // Inverts natural_order_table, which maps a zig-zag position to a natural index, by searching
    // it.
    auto zigzag_position = [](int natural) {
        for (int k = 0; k < 64; ++k)
            if (natural_order_table[k] == natural)
                return k;
        return -1;
    };
    // A count, hence the 1 added to the position of the corner coefficient. Sizes are capped at 8
    // because a block holds only 8x8 coefficients. For 4x4 the corner is natural index 27 at
    // position 24, giving 25.
    auto limit = [&](int w, int h) {
        return 1 + zigzag_position(8 * (std::min(h, 8) - 1) + std::min(w, 8) - 1);
    };
    EXPECT_EQ(limit(8, 8), 64);
    EXPECT_EQ(limit(16, 8), 64);
    EXPECT_EQ(limit(4, 4), 25);
    EXPECT_EQ(limit(2, 2), 5);
    EXPECT_EQ(limit(2, 1), 2);
    EXPECT_EQ(limit(1, 2), 3);
    EXPECT_EQ(limit(1, 1), 1);

    std::mt19937 random(11);
    // Sizes with a limit of 64, such as 8x8, are left out, since both blocks would then be
    // identical and the comparison would show nothing.
    const std::pair<int, int> sizes[] = {{1, 1}, {2, 1},  {1, 2},  {2, 2},  {3, 3}, {4, 2}, {2, 4},
                                         {4, 4}, {5, 5},  {6, 3},  {3, 6},  {7, 7}, {8, 4}, {4, 8},
                                         {6, 6}, {5, 10}, {10, 5}, {7, 14}, {14, 7}};
    for (auto [w, h] : sizes) {
        setup({{w, h}});
        begin_pass(DctMethod::accurate_integer);
        const int l = limit(w, h);
        for (int trial = 0; trial < 20; ++trial) {
            Coefficient full[64], decoded[64];
            for (int k = 0; k < 64; ++k) {
                const int natural = natural_order_table[k];
                // Values run from -40 to 40. The remainder is converted to int before subtracting,
                // as unsigned arithmetic would wrap below zero.
                full[natural] = static_cast<Coefficient>(static_cast<int>(random() % 81) - 40);
                // The two blocks differ only from position l onwards, so a difference in the
                // output means the kernel used a coefficient the decoder does not store.
                decoded[natural] = k < l ? full[natural] : 0;
            }
            SampleArray a_rows = sample_rows(16, 16), b_rows = sample_rows(16, 16);
            record.inverse_dct->kernels[0](&record, &record.components[0], full, a_rows, 0);
            record.inverse_dct->kernels[0](&record, &record.components[0], decoded, b_rows, 0);
            // Only the w x h samples the kernel produces are compared; the 16x16 buffers are
            // larger than any size tried here.
            for (int r = 0; r < h; ++r)
                for (int c = 0; c < w; ++c)
                    ASSERT_EQ(a_rows[r][c], b_rows[r][c])
                        << w << "x" << h << " at " << r << "," << c;
        }
    }
}

} // namespace
} // namespace zendra::jpeg::output_test
