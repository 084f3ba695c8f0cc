// The colour deconverter: its fixed-point tables, the worked YCbCr and YCCK
// pixels and the clamped extremes, which conversion each pair of colour
// spaces gets (and which pairs are refused), the components it marks as not
// needed, and the enhancement hook.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "jpeg/common/colour_enhancement.h"
#include "jpeg/decompress/colour_deconverter.h"
#include "jpeg/decompress/ycc_rgb_tables.h"
#include "tests/jpeg_decompress_output/output_fixture.h"

namespace zendra::jpeg::output_test {
namespace {

// Checks conversion from decoded component planes to interleaved output pixels, with expected
// values written out by hand. The fixture shapes the record in `setup`, and `convert` then
// initialises the deconverter, feeds it one row of planar samples and returns the output row.
// Tests share the fixture's record, so each case calls `setup` again before converting. Choices
// made at initialisation, such as component counts and needed flags, are read back from that
// record, and refusals are observed as fatal message codes.
TEST(YccRgbTables, EndsAndCentre) {
    YccRgbTables t;
    build_ycc_rgb_tables(&t);
    // The red and blue entries are whole sample offsets, rounded to nearest: 1.402 x -128 =
    // -179.456 gives -179, and 1.772 x -128 = -226.8 gives -227.
    EXPECT_EQ(t.cr_to_r[0], -179);
    EXPECT_EQ(t.cr_to_r[128], 0);
    EXPECT_EQ(t.cr_to_r[255], 178);
    EXPECT_EQ(t.cb_to_b[0], -227);
    EXPECT_EQ(t.cb_to_b[128], 0);
    EXPECT_EQ(t.cb_to_b[255], 225);
    // The green entries stay scaled by 65536, so that both chroma terms are summed before the
    // shift: 0.71414 x 65536 rounds to 46802, and 46802 x 128 = 5990656.
    EXPECT_EQ(t.cr_to_g[0], 5990656);
    EXPECT_EQ(t.cr_to_g[255], -5943854);
    EXPECT_EQ(t.cb_to_g[0], 2919680);
    // Centre chroma contributes nothing, so what remains is one half in 16-bit fixed point. It is
    // carried in this table alone, which rounds the sum of the two green terms once.
    EXPECT_EQ(t.cb_to_g[128], 32768);
    EXPECT_EQ(t.cb_to_g[255], -2831590);
}

// Every component gets 1x1 sampling, so each plane holds one sample per output pixel and no
// upsampling enters the results.
class ColourDeconverterTest : public OutputTest {
  protected:
    void setup(ColourSpace coded, ColourSpace output, int components, uint32_t width = 4) {
        setup_frame(width, 8, std::vector<ComponentSpec>(components, ComponentSpec{1, 1}));
        record.coded_colour_space = coded;
        record.output_colour_space = output;
        // Clears enhancement settings left by an earlier case; a test that wants them must set
        // them after this call.
        record.extension = ExtensionBlock{};
    }

    // Converts one pixel per component value list, given at input row 1.
    std::vector<int> convert(const std::vector<std::vector<int>>& samples) {
        // Initialisation comes first because it sets `colour_component_count`, from which the
        // output row size is computed below.
        init_colour_deconverter(&record);
        const uint32_t width = record.out_width;
        auto* input = allocate<SampleArray>(samples.size());
        for (size_t c = 0; c < samples.size(); ++c) {
            input[c] = sample_rows(width, 2);
            for (uint32_t x = 0; x < width; ++x) {
                // Row 0 holds a filler value, so a conversion that ignored the starting row of 1
                // would give visibly different pixels.
                input[c][0][x] = 0xEE;
                // A list shorter than the row repeats, so {1} fills a whole plane with 1.
                input[c][1][x] = static_cast<Sample>(samples[c][x % samples[c].size()]);
            }
        }
        const uint32_t out_bytes = width * record.colour_component_count;
        // One extra byte after the row holds a marker that must survive the conversion.
        SampleArray out = sample_rows(out_bytes + 1, 1);
        out[0][out_bytes] = 0x5A;
        record.colour_deconverter->convert_rows(&record, input, 1, out, 1);
        EXPECT_EQ(out[0][out_bytes], 0x5A) << "wrote past the row";
        return std::vector<int>(out[0], out[0] + out_bytes);
    }
};

TEST_F(ColourDeconverterTest, YccToRgbWorkedPixelAndExtremes) {
    setup(ColourSpace::ycbcr, ColourSpace::rgb, 3, 3);
    // (100, 200, 50); y 255 with cr 255 clamps red; y 0 with cb 0 clamps blue.
    EXPECT_EQ(convert({{100, 255, 0}, {200, 128, 0}, {50, 255, 128}}),
              (std::vector<int>{0, 131, 228, 255, 164, 255, 0, 44, 0}));
    EXPECT_EQ(record.colour_component_count, 3);
    EXPECT_EQ(record.pixel_component_count, 3);
}

TEST_F(ColourDeconverterTest, YcckToCmykInvertsColourAndKeepsBlack) {
    setup(ColourSpace::ycck, ColourSpace::cmyk, 4, 1);
    // The colour part is the RGB result 0, 131, 228 subtracted from 255, giving 255, 124, 27; the
    // fourth sample is copied.
    EXPECT_EQ(convert({{100}, {200}, {50}, {77}}), (std::vector<int>{255, 124, 27, 77}));
    EXPECT_EQ(record.colour_component_count, 4);
}

TEST_F(ColourDeconverterTest, GreyToRgbRepeatsAndEqualSpacesInterleave) {
    setup(ColourSpace::greyscale, ColourSpace::rgb, 1, 2);
    EXPECT_EQ(convert({{9, 200}}), (std::vector<int>{9, 9, 9, 200, 200, 200}));

    setup(ColourSpace::rgb, ColourSpace::rgb, 3, 2);
    EXPECT_EQ(convert({{1, 2}, {3, 4}, {5, 6}}), (std::vector<int>{1, 3, 5, 2, 4, 6}));

    setup(ColourSpace::cmyk, ColourSpace::cmyk, 4, 1);
    EXPECT_EQ(convert({{1}, {2}, {3}, {4}}), (std::vector<int>{1, 2, 3, 4}));

    // With an unknown space the output takes its component count from the frame, here two.
    setup(ColourSpace::unknown, ColourSpace::unknown, 2, 2);
    EXPECT_EQ(convert({{1, 2}, {3, 4}}), (std::vector<int>{1, 3, 2, 4}));
    EXPECT_EQ(record.colour_component_count, 2);

    // Equal spaces bypass the colour arithmetic; converting to RGB would turn this pixel into 0,
    // 131, 228.
    setup(ColourSpace::ycbcr, ColourSpace::ycbcr, 3, 1);
    EXPECT_EQ(convert({{100}, {200}, {50}}), (std::vector<int>{100, 200, 50}));
}

TEST_F(ColourDeconverterTest, GreyOutputOfYccCopiesLumaAndDropsChroma) {
    setup(ColourSpace::ycbcr, ColourSpace::greyscale, 3, 3);
    // The chroma values 1 and 2 must leave no trace in the output.
    EXPECT_EQ(convert({{7, 8, 9}, {1}, {2}}), (std::vector<int>{7, 8, 9}));
    EXPECT_TRUE(record.components[0].needed);
    EXPECT_FALSE(record.components[1].needed);
    EXPECT_FALSE(record.components[2].needed);
    EXPECT_EQ(record.colour_component_count, 1);
}

TEST_F(ColourDeconverterTest, ColourMappedOutputHasOneSamplePerPixel) {
    setup(ColourSpace::ycbcr, ColourSpace::rgb, 3);
    // Set before initialisation, which derives the size of an output pixel from it: one map index
    // instead of three colour samples.
    record.reduce_colours = true;
    init_colour_deconverter(&record);
    EXPECT_EQ(record.colour_component_count, 3);
    EXPECT_EQ(record.pixel_component_count, 1);
}

TEST_F(ColourDeconverterTest, RefusedComponentCountsAndConversions) {
    struct Case {
        ColourSpace coded;
        ColourSpace output;
        int components;
        int message; // -1: accepted
    };
    using S = ColourSpace;
    // Code 12 answers a component count that does not fit the coded space, code 29 a pair of
    // spaces without a conversion. The rows expecting 29 have a fitting count, so only the pair
    // can be the cause.
    const Case cases[] = {
        {S::greyscale, S::greyscale, 3, 12},
        {S::rgb, S::rgb, 4, 12},
        {S::ycbcr, S::rgb, 1, 12},
        {S::cmyk, S::cmyk, 3, 12},
        {S::ycck, S::cmyk, 3, 12},
        {S::ycbcr, S::cmyk, 3, 29},
        {S::rgb, S::greyscale, 3, 29},
        {S::cmyk, S::rgb, 4, 29},
        {S::ycck, S::rgb, 4, 29},
        {S::greyscale, S::cmyk, 1, 29},
        {S::rgb, S::ycbcr, 3, 29},
        {S::unknown, S::rgb, 3, 29},
        {S::unknown, S::unknown, 1, -1},
        {S::unknown, S::unknown, 7, -1},
        {S::ycck, S::ycck, 4, -1},
        {S::greyscale, S::greyscale, 1, -1},
    };
    for (const Case& c : cases) {
        setup(c.coded, c.output, c.components);
        EXPECT_EQ(test::fatal_code([&] { init_colour_deconverter(&record); }), c.message)
            << static_cast<int>(c.coded) << " to " << static_cast<int>(c.output) << " with "
            << c.components;
    }
    // An unknown space accepts 1 or 7 components above, but not zero. The count is overwritten
    // directly on the record left by the last case.
    record.component_count = 0;
    record.coded_colour_space = record.output_colour_space = S::unknown;
    EXPECT_EQ(test::fatal_code([&] { init_colour_deconverter(&record); }), 12);
}

// Modes 2 and 3 pass every converted pixel of the hooked conversions through
// enhance_pixel; modes 0 and 1 leave the plain conversion.
TEST_F(ColourDeconverterTest, EnhancementOnDecompressionOnly) {
    struct Conversion {
        ColourSpace coded;
        ColourSpace output;
        std::vector<std::vector<int>> samples;
    };
    const std::vector<Conversion> conversions = {
        {ColourSpace::ycbcr, ColourSpace::rgb, {{100, 30, 220}, {200, 90, 128}, {50, 180, 60}}},
        {ColourSpace::greyscale, ColourSpace::rgb, {{100, 30, 220}}},
        {ColourSpace::ycck,
         ColourSpace::cmyk,
         {{100, 30, 220}, {200, 90, 128}, {50, 180, 60}, {5, 6, 7}}},
    };
    for (const Conversion& conversion : conversions) {
        // Samples per output pixel, not per input: the single grey component still produces three.
        const int n = static_cast<int>(conversion.samples.size()) == 4 ? 4 : 3;
        setup(conversion.coded, conversion.output, static_cast<int>(conversion.samples.size()), 3);
        // The baseline is taken while the extension block is still cleared by `setup`.
        const std::vector<int> plain = convert(conversion.samples);
        for (int16_t mode : {0, 1, 2, 3}) {
            setup(conversion.coded, conversion.output, static_cast<int>(conversion.samples.size()),
                  3);
            record.extension.enhance_mode = mode;
            // The gains are the same in all four modes, so the mode alone decides whether they
            // take effect.
            record.extension.gain_enable = 1;
            record.extension.gain_scale = 1.0f;
            record.extension.gain_red = 100.0f;
            record.extension.gain_green = -50.0f;
            record.extension.gain_blue = 20.0f;
            const std::vector<int> got = convert(conversion.samples);
            std::vector<int> expected = plain;
            // The expected row is built from the plain output, three samples per pixel. For CMYK
            // the stride is 4, so index 4 x + 3, the black sample, keeps its plain value.
            if (mode >= 2) {
                for (int x = 0; x < 3; ++x) {
                    const uint8_t in[3] = {uint8_t(plain[n * x]), uint8_t(plain[n * x + 1]),
                                           uint8_t(plain[n * x + 2])};
                    uint8_t out[3];
                    enhance_pixel(&record, in, out);
                    for (int i = 0; i < 3; ++i)
                        expected[n * x + i] = out[i];
                }
                // Guards against gains that happen to leave these pixels alone, which would let
                // the comparison below pass without any enhancement.
                EXPECT_NE(expected, plain) << "the stage changes nothing";
            }
            EXPECT_EQ(got, expected) << "mode " << mode;
        }
    }
}

} // namespace
} // namespace zendra::jpeg::output_test
