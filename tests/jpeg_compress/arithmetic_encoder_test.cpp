// The arithmetic encoder: the coder against the test sequence of the
// arithmetic-coding standard, its byte rules (carry through held 0xFF
// bytes, dropped trailing zeros) against bytes derived by hand, and the
// coding models through the bins they leave behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "jpeg/common/arithmetic_model.h"
#include "jpeg/compress/arithmetic_coder.h"
#include "tests/jpeg_compress/entropy_harness.h"
#include "tests/support/arithmetic_decision.h"

namespace zendra::jpeg::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Checks the arithmetic encoder in three layers. The coder is first fed single decisions, then its
// byte output is driven alone, and last whole blocks are encoded and compared with bytes that
// Decisions produces from a list of bins and values. That last comparison uses the same coder on
// both sides, so it proves the choice and order of bins and leans on the first two layers for the
// coding itself. In each layer the destination is opened and the coder reset before the first
// decision, and the code is terminated before the destination is closed.
class CoderTest : public ::testing::Test {
  protected:
    TestCompressor c{ColourSpace::greyscale, 1};
    ArithmeticCoder coder{};

    void SetUp() override {
        c.record.destination->open_destination(&c.record);
        reset_arithmetic_coder(&coder);
    }
    // Terminating pushes the coder's remaining bytes into the destination, so it must come before
    // the close that completes the output.
    Bytes finish() {
        terminate_arithmetic_code(&coder, &c.record);
        c.destination.close(&c.record);
        return c.destination.output;
    }
};

// The 256 decisions of the standard's test sequence, all coded in one bin
// that starts at state 0, give the standard's code bytes: a check of the
// coder and of every state the sequence visits.
TEST_F(CoderTest, StandardTestSequence) {
    const Bytes input = {0x00, 0x02, 0x00, 0x51, 0x00, 0x00, 0x00, 0xC0, 0x03, 0x52, 0x87,
                         0x2A, 0xAA, 0xAA, 0xAA, 0xAA, 0x82, 0xC0, 0x20, 0x00, 0xFC, 0xD7,
                         0x9E, 0xF6, 0x74, 0xEA, 0xAB, 0xF7, 0x69, 0x7E, 0xE7, 0x4C};
    const Bytes expected = {0x65, 0x5B, 0x51, 0x44, 0xF7, 0x96, 0x9D, 0x51, 0x78, 0x55,
                            0xBF, 0xFF, 0x00, 0xFC, 0x51, 0x84, 0xC7, 0xCE, 0xF9, 0x39,
                            0x00, 0x28, 0x7D, 0x46, 0x70, 0x8E, 0xCB, 0xC0, 0xF6};
    // The bin adapts with every decision, so one variable has to serve the whole sequence.
    uint8_t bin = 0;
    // 32 bytes of 8 bits, highest bit first, make the 256 decisions.
    for (uint8_t byte : input)
        for (int bit = 7; bit >= 0; --bit)
            code_decision(&coder, &c.record, &bin, (byte >> bit) & 1);
    EXPECT_EQ(finish(), expected);
}

// Byte production driven directly: each call takes the byte value t from
// bits 19 and up of C, as if eight shifts had just passed.
class ByteRuleTest : public CoderTest {
  protected:
    // Bit 8 of t acts as the carry out of the byte. The returned value becomes the new C, as in
    // the coder's normal use.
    void produce(int32_t t) {
        coder.c_register = produce_arithmetic_byte(&coder, &c.record, t << 19);
    }
    // Hands over the bytes written since the last call. The buffer pointer and free count are
    // rewound afterwards, so a test can go on producing and then see only the new bytes.
    Bytes written() {
        c.destination.close(&c.record);
        Bytes out = c.destination.output;
        c.destination.output.clear();
        c.record.destination->next_byte = c.destination.buffer.data();
        c.record.destination->bytes_free = static_cast<uint32_t>(c.destination.buffer.size());
        return out;
    }
};

TEST_F(ByteRuleTest, CarryTurnsHeldFfBytesIntoZerosWrittenOnlyBeforeANonZeroByte) {
    produce(0x12);
    // A 0xFF cannot be written yet, because a later carry would run through it; it is held until a
    // following byte settles the matter.
    produce(0xFF);
    produce(0xFF);
    produce(0x100 | 0x40); // carry into 0x12
    EXPECT_EQ(written(), (Bytes{0x13}));
    // The carry turned the two held 0xFF bytes into zeros. This byte pushes out 0x40, which is not
    // zero, so the zeros must now be written before it; 0x41 itself stays held.
    produce(0x41);
    EXPECT_EQ(written(), (Bytes{0x00, 0x00, 0x40}));
}

TEST_F(ByteRuleTest, HeldFfBytesWithoutCarryAreWrittenStuffed) {
    produce(0x12);
    produce(0xFF);
    produce(0xFF);
    // No carry can reach the earlier bytes any more, so they go out, each 0xFF with a 0x00 after
    // it. The 0x40 is itself still held and missing from the output.
    produce(0x40);
    EXPECT_EQ(written(), (Bytes{0x12, 0xFF, 0x00, 0xFF, 0x00}));
}

TEST_F(ByteRuleTest, ACarryIntoFeWritesFfWithItsStuffing) {
    produce(0xFE);
    // 0xFE + 1 gives 0xFF, which needs its 0x00 although the byte first produced did not; 0x01 is
    // still held.
    produce(0x100 | 0x01);
    EXPECT_EQ(written(), (Bytes{0xFF, 0x00}));
}

TEST_F(ByteRuleTest, ZeroBytesAtTheEndOfTheCodeStreamAreDropped) {
    produce(0x12);
    produce(0x00);
    produce(0x00);
    coder.c_register = 0; // the final interval's value adds no byte
    // The registers are set by hand to a state whose final value is 0: shifting C by the remaining
    // count still leaves 0.
    coder.a_register = 0x8000;
    coder.shift_counter = 3;
    terminate_arithmetic_code(&coder, &c.record);
    // The two zeros were held in case a non-zero byte followed. None did, so only 0x12 remains.
    EXPECT_EQ(written(), (Bytes{0x12}));
}

TEST_F(CoderTest, ATrailingZeroByteIsDroppedAfterNonZeroOnes) {
    uint8_t bin = 0;
    code_decision(&coder, &c.record, &bin, 1);
    for (int i = 0; i < 4000; ++i)
        code_decision(&coder, &c.record, &bin, 0);
    const Bytes out = finish();
    // Stops the test here if nothing was written, since back() on an empty vector is undefined.
    ASSERT_FALSE(out.empty());
    EXPECT_NE(out.back(), 0x00);
}

// The decisions a coding model is expected to make, coded by hand into
// bins of the same layout, give the bytes the encoder must write.
class Decisions {
  public:
    // Starts from the same point as the encoder under test: an open destination, a reset coder and
    // all bins at state 0.
    Decisions() {
        c.record.destination->open_destination(&c.record);
        reset_arithmetic_coder(&coder);
    }
    Decisions& dc(int bin, int value) { return code(&dc_area[bin], value); }
    Decisions& ac(int bin, int value) { return code(&ac_area[bin], value); }
    // Zig-zag position k: end of block, zero / non-zero, first magnitude bin.
    Decisions& end_of_block(int k, int value) { return ac(3 * (k - 1), value); }
    // Each position owns three neighbouring bins, so k = 2 uses bins 3, 4 and 5.
    Decisions& non_zero(int k, int value) { return ac(3 * (k - 1) + 1, value); }
    Decisions& magnitude(int k, int value) { return ac(3 * (k - 1) + 2, value); }
    // The bin is cleared before every sign, so no sign adapts to the one before it.
    Decisions& sign(int value) {
        ac_area[arith_ac_sign_bin] = 0;
        return ac(arith_ac_sign_bin, value);
    }
    // The bin lives for this one decision only and learns nothing for the next.
    Decisions& fresh(int value) {
        uint8_t bin = 0;
        return code(&bin, value);
    }
    // Ends one interval and begins the next. The marker bytes bypass the coder, so the code must
    // be terminated first; clearing both areas drops all statistics, as a new interval may not
    // depend on the one before.
    Decisions& restart(int n) {
        terminate_arithmetic_code(&coder, &c.record);
        write_arithmetic_byte(0xFF, &c.record);
        write_arithmetic_byte(0xD0 + n, &c.record);
        reset_arithmetic_coder(&coder);
        std::fill(std::begin(dc_area), std::end(dc_area), 0);
        std::fill(std::begin(ac_area), std::end(ac_area), 0);
        return *this;
    }
    // Ends the chain: the coder is terminated and the destination closed, so no decision may
    // follow.
    Bytes bytes() {
        terminate_arithmetic_code(&coder, &c.record);
        c.destination.close(&c.record);
        return c.destination.output;
    }

  private:
    Decisions& code(uint8_t* bin, int value) {
        code_decision(&coder, &c.record, bin, value);
        return *this;
    }
    TestCompressor c{ColourSpace::greyscale, 1};
    ArithmeticCoder coder{};
    uint8_t dc_area[arith_dc_area_size] = {};
    uint8_t ac_area[arith_ac_area_size] = {};
};

using Blocks = std::vector<std::vector<int16_t>>;

ScanParameters arithmetic(ScanParameters scan) {
    scan.arithmetic = true;
    return scan;
}

// Each inner vector holds pairs of zig-zag position and value: {1, -1, 2, -5} is -1 at position 1
// and -5 at position 2, and an empty one is an all-zero block. The threshold is set before begin,
// so it is in place when the scan starts.
Bytes encoded(const ScanParameters& scan, const Blocks& blocks, int ac_threshold = 5) {
    EntropyHarness h(arithmetic(scan));
    h.c.record.arith_ac_threshold[0] = static_cast<uint8_t>(ac_threshold);
    h.begin(false);
    h.encode_all(blocks);
    return h.complete();
}

TEST(ArithmeticModels, EmptyBlockIsItsDcDifferenceAndOneEndOfBlock) {
    EXPECT_EQ(encoded({}, {{}}), Decisions().dc(0, 0).end_of_block(1, 1).bytes());
}

// The listed DC values 1, 0 and 0 are absolute, so the coded differences are 1, -1 and 0.
TEST(ArithmeticModels, DcDifferencesOfPlusAndMinusOneSetTheContext) {
    // +1 from context 0, then -1 from context 4 (sign bin 5, first magnitude
    // bin 4 + 3), then 0 from context 8.
    EXPECT_EQ(encoded({}, {{0, 1}, {0, 0}, {0, 0}}), Decisions()
                                                         .dc(0, 1)
                                                         .dc(1, 0)
                                                         .dc(2, 0)
                                                         .end_of_block(1, 1)
                                                         .dc(4, 1)
                                                         .dc(5, 1)
                                                         .dc(7, 0)
                                                         .end_of_block(1, 1)
                                                         .dc(8, 0)
                                                         .end_of_block(1, 1)
                                                         .bytes());
}

TEST(ArithmeticModels, LargeDcDifferenceUsesTheCategoryAndMagnitudeBins) {
    // 6: d = 5, categories at 2 (first), 20, 21 then 0 at 22; bits 2 and 1
    // of 5 at 22 + 14; m = 4 > 1 gives context 4 + 8.
    Decisions expected;
    // After non-zero and positive, the ones say that d = 5 reaches 1, 2 and 4, and the zero at bin
    // 22 that it stays below 8. Binary 101 without its leading 1 leaves the bits 0 and 1 for bin
    // 36.
    expected.dc(0, 1).dc(1, 0).dc(2, 1).dc(20, 1).dc(21, 1).dc(22, 0).dc(36, 0).dc(36, 1);
    // The second block repeats the DC value 6, so its difference is 0, coded in the context left
    // by the large one.
    expected.end_of_block(1, 1).dc(12, 0).end_of_block(1, 1);
    EXPECT_EQ(encoded({}, {{0, 6}, {0, 6}}), expected.bytes());
}

TEST(ArithmeticModels, CoefficientAtPosition63HasNoEndOfBlock) {
    Decisions expected;
    // The end-of-block question is asked at the start and after a non-zero coefficient, not after
    // a zero, so it appears once before the 62 zeros.
    expected.dc(0, 0).end_of_block(1, 0);
    for (int k = 1; k < 63; ++k)
        expected.non_zero(k, 0);
    // Nothing can follow position 63, so no end-of-block decision comes after the magnitude.
    expected.non_zero(63, 1).sign(1).magnitude(63, 0);
    EXPECT_EQ(encoded({}, {{63, -1}}), expected.bytes());
}

// The first decision says the magnitude is above 1 and the second that it is not above 2; both
// share the bin of position 1.
TEST(ArithmeticModels, AcMagnitudeTwoCodesTwoDecisionsAtItsFirstBin) {
    EXPECT_EQ(encoded({}, {{1, 2}}), Decisions()
                                         .dc(0, 0)
                                         .end_of_block(1, 0)
                                         .non_zero(1, 1)
                                         .sign(0)
                                         .magnitude(1, 1)
                                         .magnitude(1, 0)
                                         .end_of_block(2, 1)
                                         .bytes());
}

// Magnitude 5 (d = 4, categories 1, 2, 4) at position 2: low category bins
// while 2 <= K, high ones beyond; every sign at state 0.
TEST(ArithmeticModels, AcCategoryBinsFollowTheThreshold) {
    for (int threshold : {2, 1}) {
        SCOPED_TRACE(threshold);
        // The coefficient tested sits at position 2, so threshold 2 still selects the low bins and
        // threshold 1 the high ones.
        const int base = threshold >= 2 ? arith_ac_low_category_bins : arith_ac_high_category_bins;
        Decisions expected;
        expected.dc(0, 0).end_of_block(1, 0).non_zero(1, 1).sign(1).magnitude(1, 0);
        expected.end_of_block(2, 0).non_zero(2, 1).sign(1).magnitude(2, 1).magnitude(2, 1);
        // d = 4 reaches category 4 but not 8, and the two bits below its leading 1 are both 0,
        // coded 14 bins after the last category bin.
        expected.ac(base, 1).ac(base + 1, 0).ac(base + 15, 0).ac(base + 15, 0);
        expected.end_of_block(3, 1);
        EXPECT_EQ(encoded({}, {{1, -1, 2, -5}}, threshold), expected.bytes());
    }
}

TEST(ArithmeticModels, RestartsTerminateResetAndNumberEachInterval) {
    // The last value sets a restart interval of one block.
    const ScanParameters scan{false, 0, 63, 0, 0, 1};
    Decisions expected;
    expected.dc(0, 1).dc(1, 0).dc(2, 0).end_of_block(1, 1).restart(0);
    expected.dc(0, 1).dc(1, 0).dc(2, 0).end_of_block(1, 1).restart(1);
    // Every interval codes a difference of 1 again, since the prediction restarts at 0. No marker
    // follows the last one: restarts stand between intervals only.
    expected.dc(0, 1).dc(1, 0).dc(2, 0).end_of_block(1, 1);
    EXPECT_EQ(encoded(scan, {{0, 1}, {0, 1}, {0, 1}}), expected.bytes());
}

TEST(ArithmeticModels, ProgressiveDcFirstCodesThePointTransformedDifference) {
    // -3 >> 1 = -2: d = 1 (category at 3, then 0 at 20); then 4 >> 1 = 2, a
    // difference of 4 from context 8: d = 3, categories at 10, 20, then 21.
    const ScanParameters scan{true, 0, 0, 0, 1};
    Decisions expected;
    // A negative difference takes its first magnitude decision at bin 3, where a positive one uses
    // bin 2.
    expected.dc(0, 1).dc(1, 1).dc(3, 1).dc(20, 0);
    // The difference is 2 - (-2) = 4. For d = 3 the categories 1 and 2 are reached and 4 is not,
    // and the one bit below the leading 1 goes to bin 21 + 14 = 35.
    expected.dc(8, 1).dc(9, 0).dc(10, 1).dc(20, 1).dc(21, 0).dc(35, 1);
    EXPECT_EQ(encoded(scan, {{0, -3}, {0, 4}}), expected.bytes());
}

TEST(ArithmeticModels, ProgressiveAcFirstCodesOnlyItsBand) {
    // Band 2..5 with Al 1: position 1 is outside, 3 >> 1 = 1 at position 3.
    const ScanParameters scan{true, 2, 5, 0, 1};
    // The 9 at position 1 leaves no trace. In the second block 2 >> 1 = 1 falls on position 5, the
    // end of the band, so no end-of-block decision follows it.
    EXPECT_EQ(encoded(scan, {{1, 9, 3, 3}, {5, -2}}), Decisions()
                                                          .end_of_block(2, 0)
                                                          .non_zero(2, 0)
                                                          .non_zero(3, 1)
                                                          .sign(0)
                                                          .magnitude(3, 0)
                                                          .end_of_block(4, 1)
                                                          .end_of_block(2, 0)
                                                          .non_zero(2, 0)
                                                          .non_zero(3, 0)
                                                          .non_zero(4, 0)
                                                          .non_zero(5, 1)
                                                          .sign(1)
                                                          .magnitude(5, 0)
                                                          .bytes());
}

TEST(ArithmeticModels, DcRefinementCodesBitAlInAFreshBin) {
    const ScanParameters scan{true, 0, 0, 2, 1};
    // Bit 1 of 5 (101) is 0, of 6 (110) is 1, and of -2 in two's complement is 1.
    EXPECT_EQ(encoded(scan, {{0, 5}, {0, 6}, {0, -2}}),
              Decisions().fresh(0).fresh(1).fresh(1).bytes());
}

TEST(ArithmeticModels, AcRefinementCorrectsOldCoefficientsAndSignsNewOnes) {
    // Ah 2, Al 1: position 1 (|6| >> 2 = 1) was sent before and gets bit 1
    // of 6; position 3 (|-2| >> 1 = 1) is new. The previous stage ended
    // after position 1, so the end-of-block decision starts at position 2.
    const ScanParameters scan{true, 1, 63, 2, 1};
    // The new coefficient at position 3 gets a sign but no magnitude decision, because in a
    // refinement stage a new value can only be 1.
    EXPECT_EQ(encoded(scan, {{1, 6, 3, -2}}), Decisions()
                                                  .magnitude(1, 1)
                                                  .end_of_block(2, 0)
                                                  .non_zero(2, 0)
                                                  .non_zero(3, 1)
                                                  .sign(1)
                                                  .end_of_block(4, 1)
                                                  .bytes());
}

TEST(ArithmeticModels, TableNumber16IsMessage51) {
    EntropyHarness h(arithmetic({}));
    h.c.record.components[0].ac_table_index = 16;
    try {
        h.begin(false);
        // Without this line a begin that raises nothing would let the test pass.
        ADD_FAILURE() << "no message";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.code(), 51);
        EXPECT_EQ(h.c.record.error_manager->message_params.integers[0], 16);
    }
}

TEST(ArithmeticModels, ConditioningTheStreamCannotCarryIsMessage31) {
    EntropyHarness h(arithmetic({}));
    // Either value alone could be stored; it is the lower bound lying above the upper one that is
    // refused.
    h.c.record.arith_dc_lower[0] = 3;
    h.c.record.arith_dc_upper[0] = 2;
    EXPECT_EQ(fatal_code([&] { h.begin(false); }), 31);
}

} // namespace
} // namespace zendra::jpeg::test
