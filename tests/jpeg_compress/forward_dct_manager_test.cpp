// Quantisation with gains, kernel choice and divisor tables of the forward
// DCT manager.
//
// A uniform block of value 128 + n gives the kernel output 64 n at (0, 0),
// so with q = 64 (divisor 512) the DC quantises exactly as a kernel output n
// with q = 1 (divisor 8) would.
#include <gtest/gtest.h>

#include "jpeg/compress/compress_init.h"
#include "tests/jpeg_compress/compress_fixture.h"

namespace zendra::jpeg::test {
namespace {

class ForwardDct {
  public:
    TestCompressor c{ColourSpace::greyscale, 1};

    ForwardDct(DctMethod method, int q, uint16_t gain) {
        int base[64];
        for (int& v : base)
            v = q;
        set_quant_table(&c.record, 0, base, 100, false);
        c.record.extension.quant_gain[0] = gain;
        c.record.dct_kind = method;
        c.set_size(8, 8);
        setup_compress_geometry(&c.record);
        init_forward_dct(&c.record);
        c.record.forward_dct->begin_pass(&c.record);
    }

    // Quantised DC of a uniform 8x8 block.
    int dc_of(int sample) {
        std::vector<uint8_t> samples(64, static_cast<uint8_t>(sample));
        SampleRow rows[8];
        for (int r = 0; r < 8; ++r)
            rows[r] = samples.data() + 8 * r;
        CoefficientBlock block;
        c.record.forward_dct->transform_and_quantize(&c.record, &c.record.components[0], rows,
                                                     &block, 0, 0, 1);
        for (int i = 1; i < 64; ++i)
            EXPECT_EQ(block[i], 0);
        return block[0];
    }
};

struct QuantCase {
    DctMethod method;
    int q;
    uint16_t gain;
    int kernel_output_n; // the block is 128 + n
    int expected;
};

TEST(ForwardDctManager, QuantisesWithAndWithoutGain) {
    const QuantCase cases[] = {
        // Integer method, q = 1 equivalent: 12, 11, 4, 3, -12 give 2, 1, 1, 0, -2.
        {DctMethod::accurate_integer, 64, 0, 12, 2},
        {DctMethod::accurate_integer, 64, 0, 11, 1},
        {DctMethod::accurate_integer, 64, 0, 4, 1},
        {DctMethod::accurate_integer, 64, 0, 3, 0},
        {DctMethod::accurate_integer, 64, 0, -12, -2},
        // A gain of 65535 is not the same as none: (12 + 4) x 65535 / 8 < 2 x 65536.
        {DctMethod::accurate_integer, 64, 65535, 12, 1},
        // 8001: the rounding offset shrinks with the gain.
        {DctMethod::accurate_integer, 64, 8001, 100, 1},
        {DctMethod::accurate_integer, 64, 8001, -100, -1},
        // The fast method's DC divisor is q x 16384 / 2048 = 8 q as well.
        {DctMethod::fast_integer, 64, 0, 12, 2},
        {DctMethod::fast_integer, 64, 8001, 100, 1},
        // Floating point, v = 1 / (8 q): 100 x 8001 / 524288 = 1.526 gives 2.
        {DctMethod::floating_point, 64, 8001, 100, 2},
        // x v = 1.5 and -1.5 (x = 64 x 3, q = 16): halves round up.
        {DctMethod::floating_point, 16, 0, 3, 2},
        {DctMethod::floating_point, 16, 0, -3, -1},
    };
    for (const QuantCase& test : cases) {
        ForwardDct fdct(test.method, test.q, test.gain);
        EXPECT_EQ(fdct.dc_of(128 + test.kernel_output_n), test.expected)
            << static_cast<int>(test.method) << " q=" << test.q << " g=" << test.gain
            << " n=" << test.kernel_output_n;
    }
}

// With tables above 255 and large gains the product (|x| + d/2) g leaves 32
// bits; it is formed in 64.
TEST(ForwardDctManager, GainProductDoesNotOverflow) {
    ForwardDct fdct(DctMethod::accurate_integer, 32767, 65535);
    // x = 64 x 127, d = 262136: (8128 + 131068) x 65535 / (65536 x 262136) < 1.
    EXPECT_EQ(fdct.dc_of(255), 0);
    ForwardDct small(DctMethod::accurate_integer, 1, 65535);
    // (8128 + 4) x 65535 / (65536 x 8) = 1016.4
    EXPECT_EQ(small.dc_of(255), 1016);
}

TEST(ForwardDctManager, ExactDivisionForEveryDivisor) {
    // The DC of uniform blocks over every sample value against plain division.
    for (int q : {1, 2, 3, 7, 64, 255, 1000, 32767}) {
        ForwardDct fdct(DctMethod::accurate_integer, q, 0);
        for (int s = 0; s < 256; s += 5) {
            const int x = 64 * (s - 128);
            const int d = 8 * q;
            const int magnitude = ((x < 0 ? -x : x) + d / 2) / d;
            EXPECT_EQ(fdct.dc_of(s), x < 0 ? -magnitude : magnitude) << q << " " << s;
        }
    }
}

TEST(ForwardDctManager, KernelChoiceByBlockSizeAndMethod) {
    struct Case {
        DctMethod method;
        uint32_t numerator, denominator;
        int fatal;
    };
    for (Case test :
         {Case{DctMethod::fast_integer, 2, 1, 50}, // 4x4
          Case{DctMethod::floating_point, 2, 1, 50}, Case{DctMethod::accurate_integer, 2, 1, -1},
          Case{DctMethod::accurate_integer, 1, 2, -1}}) { // 16x16
        TestCompressor c(ColourSpace::greyscale, 1);
        c.set_size(32, 32);
        c.record.dct_kind = test.method;
        c.record.scale_numerator = test.numerator;
        c.record.scale_denominator = test.denominator;
        setup_compress_geometry(&c.record);
        init_forward_dct(&c.record);
        EXPECT_EQ(fatal_code([&] { c.record.forward_dct->begin_pass(&c.record); }), test.fatal);
    }
    for (DctMethod method :
         {DctMethod::accurate_integer, DctMethod::fast_integer, DctMethod::floating_point}) {
        TestCompressor c(ColourSpace::greyscale, 1);
        c.set_size(32, 32);
        c.record.dct_kind = method;
        setup_compress_geometry(&c.record);
        c.record.components[0].dct_h_size = 9;
        c.record.components[0].dct_v_size = 7;
        init_forward_dct(&c.record);
        EXPECT_EQ(fatal_code([&] { c.record.forward_dct->begin_pass(&c.record); }), 8);
        EXPECT_EQ(c.errors.manager.message_params.integers[0], 9);
        EXPECT_EQ(c.errors.manager.message_params.integers[1], 7);
    }
    TestCompressor c(ColourSpace::greyscale, 1);
    c.record.dct_kind = static_cast<DctMethod>(3);
    EXPECT_EQ(fatal_code([&] { init_forward_dct(&c.record); }), 50);
}

TEST(ForwardDctManager, RefusesMissingTablesAndZeroSteps) {
    for (int slot : {4, -1, 2}) {
        TestCompressor c(ColourSpace::greyscale, 1);
        c.set_size(8, 8);
        setup_compress_geometry(&c.record);
        c.record.components[0].quant_table_index = slot;
        init_forward_dct(&c.record);
        EXPECT_EQ(fatal_code([&] { c.record.forward_dct->begin_pass(&c.record); }), 55);
        EXPECT_EQ(c.errors.manager.message_params.integers[0], slot);
    }
    TestCompressor c(ColourSpace::greyscale, 1);
    c.set_size(8, 8);
    c.record.quant_tables[0]->values[17] = 0;
    EXPECT_EQ(fatal_code([&] { begin_compression(&c.record, true); }), 55);
}

} // namespace
} // namespace zendra::jpeg::test
