// The colour-enhancement stages, checked on the worked examples and against
// the closed forms of the three curves.
#include "jpeg/common/colour_enhancement.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>

namespace zendra::jpeg {
namespace {

using Pixel = std::array<int, 3>;

// Each case sets stage fields through e, sends one pixel through enhance_pixel with run, and
// compares both the bytes returned and, where it matters, the return value kept in result. A fresh
// object is built for each case, so every stage starts switched off and a case enables just what
// it needs. Expected values come from worked numbers, apart from the curves, which are also
// compared with their formulas over the whole range of greys.
class ColourEnhancement : public ::testing::Test {
  protected:
    CodecCommon record{};
    // A reference into record, so assigning a whole new ExtensionBlock to e resets what
    // enhance_pixel reads.
    ExtensionBlock& e = record.extension;
    int result = -1;

    Pixel run(Pixel in) {
        const uint8_t bytes[3] = {static_cast<uint8_t>(in[0]), static_cast<uint8_t>(in[1]),
                                  static_cast<uint8_t>(in[2])};
        // Prefilled with 170 so that a channel the call leaves unwritten shows up in the
        // comparison.
        uint8_t out[3] = {0xAA, 0xAA, 0xAA};
        result = enhance_pixel(&record, bytes, out);
        return {out[0], out[1], out[2]};
    }
};

TEST_F(ColourEnhancement, AllStagesOffPassesThePixel) {
    EXPECT_EQ(run({100, 50, 20}), (Pixel{100, 50, 20}));
    EXPECT_EQ(result, 1);
    // One zero channel does not cause a skip: the call still returns 1.
    EXPECT_EQ(run({0, 50, 20}), (Pixel{0, 50, 20}));
    EXPECT_EQ(result, 1);
}

// With two or more zeros the pixel is copied unchanged and the call returns 0. Both enabled stages
// would alter such a pixel if they ran.
TEST_F(ColourEnhancement, TwoZeroChannelsSkipEveryStage) {
    e.curve_a_enable = 1;
    e.curve_a_percent = 0; // would raise 0 to 1
    e.grey_enable = 1;
    e.grey_mode = 4;
    for (Pixel p : {Pixel{0, 0, 7}, Pixel{0, 9, 0}, Pixel{200, 0, 0}, Pixel{0, 0, 0}}) {
        EXPECT_EQ(run(p), p);
        EXPECT_EQ(result, 0);
    }
}

TEST_F(ColourEnhancement, OnlyAnEnableOfExactlyOneSwitchesAStageOn) {
    e.grey_mode = 2;
    // The cast turns -1 into 65535, so this value and 2 both catch a stage that accepts any
    // nonzero enable.
    for (int16_t enable : {0, 2, -1}) {
        e.grey_enable = static_cast<uint16_t>(enable);
        EXPECT_EQ(run({100, 50, 20}), (Pixel{100, 50, 20})) << enable;
    }
    e.grey_enable = 1;
    EXPECT_EQ(run({100, 50, 20}), (Pixel{50, 50, 50}));
}

// At 0 percent the blend is the input alone, but the lower clamp of 1 still applies, so 0 becomes
// 1 while 10 and 20 stay. The pixel holds only one zero, as a second would skip the stages.
TEST_F(ColourEnhancement, CurvesAAndBAtZeroPercentRaiseZeroToOne) {
    e.curve_a_enable = 1;
    e.curve_a_percent = 0;
    EXPECT_EQ(run({0, 10, 20}), (Pixel{1, 10, 20}));
    e.curve_a_enable = 0;
    e.curve_b_enable = 1;
    e.curve_b_percent = 0;
    EXPECT_EQ(run({0, 10, 20}), (Pixel{1, 10, 20}));
}

// Unclamped, the full curve gives about 273 for 255, which would not fit a byte.
TEST_F(ColourEnhancement, CurveAClampsWhiteAt255) {
    e.curve_a_enable = 1;
    e.curve_a_percent = 100;
    EXPECT_EQ(run({255, 255, 255}), (Pixel{255, 255, 255}));
}

// 2^0.25 / 2040 x 100^2.5 is 58.29, truncated to 58.
TEST_F(ColourEnhancement, CurveGOnMidGrey) {
    e.curve_g_enable = 1;
    e.curve_g_permille = 1000;
    EXPECT_EQ(run({100, 100, 100}), (Pixel{58, 58, 58}));
}

// Each curve at full strength equals its power law, truncated and clamped.
TEST_F(ColourEnhancement, CurvesFollowTheirPowerLaws) {
    // Pointers to members let one loop drive three curves whose enable, amount and scale differ.
    // The value in low is the curve's lower clamp: 1 for the first two, 0 for the third.
    struct Curve {
        int16_t ExtensionBlock::*enable;
        int ExtensionBlock::*amount;
        int full;
        double low;
        std::function<double(double)> law;
    };
    const Curve curves[] = {
        {&ExtensionBlock::curve_a_enable, &ExtensionBlock::curve_a_percent, 100, 1.0,
         [](double x) { return std::pow(3.0 / 442.0, 0.125) * std::pow(x, 1.125); }},
        {&ExtensionBlock::curve_b_enable, &ExtensionBlock::curve_b_percent, 100, 1.0,
         [](double x) { return std::pow(3.0 / 442.0, 0.25) * std::pow(x, 1.25); }},
        {&ExtensionBlock::curve_g_enable, &ExtensionBlock::curve_g_permille, 1000, 0.0,
         [](double x) { return std::pow(2.0, 0.25) / 2040.0 * std::pow(x, 2.5); }},
    };
    for (const Curve& curve : curves) {
        // Clears the previous curve's enable, so that one curve runs at a time.
        e = ExtensionBlock{};
        e.*curve.enable = 1;
        e.*curve.amount = curve.full;
        // Starts at 1 because a pixel of three zeros skips the stages.
        for (int x = 1; x <= 255; ++x) {
            // Clamping comes before truncation: for the first curve x = 1 gives about 0.54, which
            // is raised to 1 and not cut to 0.
            const double expected = std::min(255.0, std::max(curve.low, curve.law(x)));
            const int value = static_cast<int>(expected);
            ASSERT_EQ(run({x, x, x}), (Pixel{value, value, value})) << "x " << x;
        }
    }
}

// The percentage is the weight of the curve and the remainder that of the input. The result is
// truncated, so 207.9 gives 207, not 208.
TEST_F(ColourEnhancement, CurveBlendsWithTheInput) {
    e.curve_b_enable = 1;
    e.curve_b_percent = 50;
    // 0.5 x 0.28703 x 200^1.25 + 0.5 x 200 = 207.9
    EXPECT_EQ(run({200, 200, 200}), (Pixel{207, 207, 207}));
}

// The expected factors fit 0.5 + gain / (200 x scale): at scale 1, gains of 100, 0 and -100 give
// 1, 0.5 and 0.
TEST_F(ColourEnhancement, GainsScaleEachChannel) {
    e.gain_enable = 1;
    e.gain_scale = 1.0f;
    e.gain_red = 100.0f;
    e.gain_green = 0.0f;
    e.gain_blue = -100.0f;
    EXPECT_EQ(run({100, 50, 20}), (Pixel{100, 25, 0}));
    e.gain_scale = 2.0f; // inputs of 100 and -100 now give factors 0.75 and 0.25
    EXPECT_EQ(run({100, 50, 20}), (Pixel{75, 25, 5}));
}

// Dividing by a zero scale makes the red factor plus infinity and the green one minus infinity,
// which clamp to 255 and 0.
TEST_F(ColourEnhancement, GainWithZeroScale) {
    e.gain_enable = 1;
    e.gain_scale = 0.0f;
    e.gain_red = 5.0f;
    e.gain_green = -5.0f;
    e.gain_blue = 0.0f; // 0 x infinity: not a number, written as 0
    EXPECT_EQ(run({100, 50, 20}), (Pixel{255, 0, 0}));
}

TEST_F(ColourEnhancement, BalanceAtThePixelsOwnPairSumChangesNothing) {
    e.balance_enable = 1;
    e.balance_target = 4000; // (100*50 + 50*20 + 100*20) / 2
    EXPECT_EQ(run({100, 50, 20}), (Pixel{100, 50, 20}));
    // A single zero channel makes this stage write black, although the other two channels are not
    // zero.
    EXPECT_EQ(run({100, 50, 0}), (Pixel{0, 0, 0}));
}

// The window includes its upper bound: S = 4000 matches a high of 4000 and no longer matches 3999.
// A channel outside its window keeps its value.
TEST_F(ColourEnhancement, BandMultipliesAChannelWhoseWindowHoldsThePairSum) {
    e.band_enable = 1;
    e.band_enable_green = 1;
    e.band_green_low = 3000;
    e.band_green_high = 4000; // S = 4000 lies inside
    e.band_green_factor = 2;
    EXPECT_EQ(run({100, 50, 20}), (Pixel{100, 100, 20}));
    e.band_green_factor = 0;
    EXPECT_EQ(run({100, 50, 20}), (Pixel{100, 0, 20}));
    e.band_green_high = 3999; // window no longer holds S
    EXPECT_EQ(run({100, 50, 20}), (Pixel{100, 50, 20}));
    e.band_enable_red = 1;
    e.band_red_low = 0;
    e.band_red_high = 100000;
    e.band_red_factor = 2;
    EXPECT_EQ(run({100, 50, 20}), (Pixel{200, 50, 20}));
    // Red would be 400 and is clamped to 255.
    EXPECT_EQ(run({200, 50, 20}), (Pixel{255, 50, 20}));
    // A zero red turns the whole pixel black, blue included, though nothing was set for blue.
    EXPECT_EQ(run({0, 50, 20}), (Pixel{0, 0, 0}));
}

// Modes 1, 2 and 3 spread red, green or blue over the pixel. Mode 4 writes the pair sum over the
// divisor, 4000 / 40 = 100, and a zero divisor ends at 255. Modes 0 and 5 change nothing.
TEST_F(ColourEnhancement, GreyModes) {
    e.grey_enable = 1;
    struct Case {
        uint16_t mode;
        int divisor;
        Pixel in;
        Pixel out;
    };
    const Case cases[] = {
        {1, 0, {100, 50, 20}, {100, 100, 100}},  {2, 0, {100, 50, 20}, {50, 50, 50}},
        {3, 0, {100, 50, 20}, {20, 20, 20}},     {3, 0, {100, 50, 0}, {100, 50, 0}}, // q3 is 0
        {4, 40, {100, 50, 20}, {100, 100, 100}}, {4, 0, {100, 50, 20}, {255, 255, 255}},
        {4, 40, {100, 50, 0}, {0, 0, 0}},        {0, 0, {100, 50, 20}, {100, 50, 20}},
        {5, 0, {100, 50, 20}, {100, 50, 20}},
    };
    for (const Case& c : cases) {
        e.grey_mode = c.mode;
        e.grey_divisor = c.divisor;
        EXPECT_EQ(run(c.in), c.out) << "mode " << c.mode << " divisor " << c.divisor;
    }
}

TEST_F(ColourEnhancement, StagesRunInOrder) {
    // Gains halve green, then grey mode 2 spreads the new green.
    e.gain_enable = 1;
    e.gain_scale = 1.0f;
    e.gain_red = 100.0f;
    e.gain_green = 0.0f;
    e.gain_blue = 100.0f;
    e.grey_enable = 1;
    e.grey_mode = 2;
    // In the opposite order, grey would give 50 throughout and the gains would then make it 50,
    // 25, 50.
    EXPECT_EQ(run({100, 50, 20}), (Pixel{25, 25, 25}));
}

// Calls enhance_pixel directly because run keeps input and output apart. Red and blue are checked
// since green is 50 with or without the stage.
TEST_F(ColourEnhancement, OutputMayOverwriteTheInput) {
    e.grey_enable = 1;
    e.grey_mode = 2;
    uint8_t pixel[3] = {100, 50, 20};
    EXPECT_EQ(enhance_pixel(&record, pixel, pixel), 1);
    EXPECT_EQ(pixel[0], 50);
    EXPECT_EQ(pixel[2], 50);
}

} // namespace
} // namespace zendra::jpeg
