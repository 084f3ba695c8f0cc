// The colour quantisers driven directly on a hand-made record: the levels
// per component the one-pass map gets for a count, the limits of both
// quantisers, the ordered-dither matrix as it shows through flat grey
// input, and the two-pass median cut on pictures of few colours.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "jpeg/decompress/colour_quantizers.h"
#include "tests/jpeg_decompress_output/output_fixture.h"

namespace zendra::jpeg::output_test {
namespace {

using test::fatal_code;
using test::fatal_text;

class QuantizerTest : public OutputTest {
  protected:
    // An output of `width` pixels of `components` samples.
    void setup_output(ColourSpace space, int components, uint32_t width, int colours,
                      DitherMode dither) {
        record.output_colour_space = space;
        record.colour_component_count = components;
        record.out_width = width;
        record.out_height = 16;
        record.desired_colour_count = colours;
        record.dithering = dither;
        record.reduce_colours = true;
        record.clamp_table = fill_clamp_table(allocate<Sample>(clamp_table_size));
    }

    // Levels per component: the distinct values of each map row.
    std::vector<int> map_levels() {
        std::vector<int> levels;
        for (int c = 0; c < record.colour_component_count; ++c) {
            std::set<int> values;
            for (int e = 0; e < record.actual_colour_count; ++e)
                values.insert(record.colour_map[c][e]);
            levels.push_back(static_cast<int>(values.size()));
        }
        return levels;
    }

    // Quantises `rows` rows of the same interleaved pixels.
    std::vector<uint8_t> quantize(const std::vector<uint8_t>& pixels, int rows,
                                  bool prescan = false) {
        SampleArray in = sample_rows(static_cast<uint32_t>(pixels.size()), rows);
        SampleArray out = sample_rows(record.out_width, rows);
        for (int r = 0; r < rows; ++r)
            std::copy(pixels.begin(), pixels.end(), in[r]);
        record.colour_quantizer->quantize_rows(&record, in, prescan ? nullptr : out, rows);
        std::vector<uint8_t> result;
        if (!prescan)
            for (int r = 0; r < rows; ++r)
                result.insert(result.end(), out[r], out[r] + record.out_width);
        return result;
    }
};

struct LevelCase {
    ColourSpace space;
    int components;
    int colours;
    std::vector<int> levels;
};

class OnePassLevels : public QuantizerTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(OnePassLevels, SplitTheCountOverTheComponents) {
    const LevelCase& c = GetParam();
    setup_output(c.space, c.components, 4, c.colours, DitherMode::none);
    init_one_pass_quantizer(&record);
    record.colour_quantizer->begin_pass(&record, false);
    EXPECT_EQ(map_levels(), c.levels);
    int total = 1;
    for (int n : c.levels)
        total *= n;
    EXPECT_EQ(record.actual_colour_count, total);
    // 0 and 255 are always levels; the last component changes fastest.
    for (int k = 0; k < c.components; ++k) {
        EXPECT_EQ(record.colour_map[k][0], 0);
        EXPECT_EQ(record.colour_map[k][total - 1], 255);
    }
    const int last = c.levels.back();
    EXPECT_EQ(record.colour_map[c.components - 1][1], (255 + (last - 1) / 2) / (last - 1));
}

INSTANTIATE_TEST_SUITE_P(Counts, OnePassLevels,
                         ::testing::Values(LevelCase{ColourSpace::rgb, 3, 256, {6, 7, 6}},
                                           LevelCase{ColourSpace::rgb, 3, 8, {2, 2, 2}},
                                           LevelCase{ColourSpace::rgb, 3, 16, {2, 4, 2}},
                                           LevelCase{ColourSpace::ycbcr, 3, 16, {4, 2, 2}},
                                           LevelCase{ColourSpace::cmyk, 4, 256, {4, 4, 4, 4}},
                                           LevelCase{ColourSpace::cmyk, 4, 100, {3, 3, 3, 3}},
                                           LevelCase{ColourSpace::greyscale, 1, 256, {256}},
                                           LevelCase{ColourSpace::greyscale, 1, 2, {2}}));

TEST_F(QuantizerTest, RgbMapOf256IsRowMajorRedGreenBlue) {
    setup_output(ColourSpace::rgb, 3, 4, 256, DitherMode::none);
    init_one_pass_quantizer(&record);
    record.colour_quantizer->begin_pass(&record, false);
    ASSERT_EQ(record.actual_colour_count, 252);
    // Entry 7 x 6 + 6 + 1 = 49: red level 1, green level 1, blue level 1.
    EXPECT_EQ(record.colour_map[0][49], 51);
    EXPECT_EQ(record.colour_map[1][49], 43);
    EXPECT_EQ(record.colour_map[2][49], 51);
    // Without dither every input value maps to its nearest level: 25 to
    // red 0, 26 to red 51.
    const std::vector<uint8_t> codes =
        quantize({0, 0, 0, 25, 21, 25, 26, 22, 26, 255, 255, 255}, 1);
    EXPECT_EQ(codes, (std::vector<uint8_t>{0, 0, 49, 251}));
}

TEST_F(QuantizerTest, GreyMapOf256IsTheIdentity) {
    setup_output(ColourSpace::greyscale, 1, 256, 256, DitherMode::none);
    init_one_pass_quantizer(&record);
    record.colour_quantizer->begin_pass(&record, false);
    std::vector<uint8_t> ramp(256);
    for (int v = 0; v < 256; ++v) {
        ramp[v] = static_cast<uint8_t>(v);
        EXPECT_EQ(record.colour_map[0][v], v);
    }
    EXPECT_EQ(quantize(ramp, 1), ramp);
}

struct LimitCase {
    bool two_pass;
    int components;
    int colours;
    std::string message;
};

class QuantizerLimits : public QuantizerTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(QuantizerLimits, EndInTheirMessage) {
    const LimitCase& c = GetParam();
    setup_output(c.components == 3 ? ColourSpace::rgb : ColourSpace::unknown, c.components, 3,
                 c.colours, DitherMode::error_diffusion);
    record.allow_two_pass_quantizer = c.two_pass;
    EXPECT_EQ(fatal_text([&] {
                  c.two_pass ? init_two_pass_quantizer(&record) : init_one_pass_quantizer(&record);
              }),
              c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, QuantizerLimits,
    ::testing::Values(LimitCase{false, 3, 7, "Cannot quantize to fewer than 8 colors"},
                      LimitCase{false, 3, 0, "Cannot quantize to fewer than 8 colors"},
                      LimitCase{false, 3, -5, "Cannot quantize to fewer than 8 colors"},
                      LimitCase{false, 1, 1, "Cannot quantize to fewer than 2 colors"},
                      LimitCase{false, 3, 257, "Cannot quantize to more than 256 colors"},
                      LimitCase{false, 3, 2147483647, "Cannot quantize to more than 256 colors"},
                      LimitCase{false, 5, 256, "Cannot quantize more than 4 color components"},
                      LimitCase{true, 3, 7, "Cannot quantize to fewer than 8 colors"},
                      LimitCase{true, 3, -1, "Cannot quantize to fewer than 8 colors"},
                      LimitCase{true, 3, 300, "Cannot quantize to more than 256 colors"},
                      LimitCase{true, 4, 256, "Not implemented yet"}));

TEST_F(QuantizerTest, OnePassRefusesANewColourMapAndOtherDitherModes) {
    setup_output(ColourSpace::rgb, 3, 3, 27, DitherMode::none);
    init_one_pass_quantizer(&record);
    EXPECT_EQ(fatal_code([&] { record.colour_quantizer->adopt_colourmap(&record); }), 48);
    record.dithering = static_cast<DitherMode>(3);
    EXPECT_EQ(fatal_code([&] { record.colour_quantizer->begin_pass(&record, false); }), 50);
}

// Two grey levels split at 127: a flat input v stays 0 where
// v + dither <= 127, so the largest such v shows the dither value
// (255 - 2 m) x 255 / 512 of the matrix entry m at each position.
TEST_F(QuantizerTest, OrderedDitherFollowsTheBayerMatrix) {
    setup_output(ColourSpace::greyscale, 1, 16, 2, DitherMode::ordered);
    init_one_pass_quantizer(&record);
    int threshold[16][16] = {};
    for (int v = 0; v < 256; ++v) {
        record.colour_quantizer->begin_pass(&record, false);
        const std::vector<uint8_t> codes = quantize(std::vector<uint8_t>(16, uint8_t(v)), 16);
        for (int i = 0; i < 256; ++i)
            if (codes[i] == 0)
                threshold[i / 16][i % 16] = v;
    }
    auto dither = [](int m) { return (255 - 2 * m) * 255 / 512; };
    const int first_row[16] = {0, 192, 48, 240, 12, 204, 60, 252,
                               3, 195, 51, 243, 15, 207, 63, 255};
    const int first_column[16] = {0, 128, 32, 160, 8,  136, 40, 168,
                                  2, 130, 34, 162, 10, 138, 42, 170};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(127 - threshold[0][i], dither(first_row[i])) << "column " << i;
        EXPECT_EQ(127 - threshold[i][0], dither(first_column[i])) << "row " << i;
    }
    EXPECT_EQ(127 - threshold[0][0], 127);
    EXPECT_EQ(127 - threshold[0][15], -127);
    EXPECT_EQ(127 - threshold[15][15], dither(85));
}

// A later pass with ordered dither after a start without it: the index
// rows are rebuilt with room for dithered values below 0 and above 255.
TEST_F(QuantizerTest, OrderedDitherAfterAnUnditheredPassExtendsTheIndexRows) {
    setup_output(ColourSpace::rgb, 3, 5, 8, DitherMode::none);
    init_one_pass_quantizer(&record);
    record.colour_quantizer->begin_pass(&record, false);
    const std::vector<uint8_t> pixels = {0, 0, 0, 255, 255, 255, 1, 254, 3, 250, 2, 255, 128, 0, 9};
    EXPECT_EQ(quantize(pixels, 1), (std::vector<uint8_t>{0, 7, 2, 5, 4}));
    record.dithering = DitherMode::ordered;
    record.colour_quantizer->begin_pass(&record, false);
    // Dither values of the first row 127, -64, 79, -112, 115: green 254 + 79
    // and 2 - 112 fall outside 0..255.
    EXPECT_EQ(quantize(pixels, 1), (std::vector<uint8_t>{0, 7, 2, 5, 4}));
}

// Worked by hand for two grey levels and a flat 64: the first row leaves
// 596 and 524 sixteenths below its two pixels; the second row, right to
// left, ends at its first pixel with (7 x 97 + 596 + 8) >> 4 = 80, so that
// pixel turns white (left to right it would be the second).
TEST_F(QuantizerTest, ErrorDiffusionRunsRightToLeftOnOddRows) {
    setup_output(ColourSpace::greyscale, 1, 2, 2, DitherMode::error_diffusion);
    init_one_pass_quantizer(&record);
    record.colour_quantizer->begin_pass(&record, false);
    EXPECT_EQ(quantize({64, 64}, 2), (std::vector<uint8_t>{0, 0, 1, 0}));
}

// Error diffusion keeps its errors and its direction from call to call:
// rows quantised one call each equal the same rows in one call, and a new
// pass starts afresh, left to right.
TEST_F(QuantizerTest, ErrorDiffusionCarriesOverCallsAndRestartsEachPass) {
    for (bool two_pass : {false, true}) {
        setup_output(ColourSpace::rgb, 3, 5, 8, DitherMode::error_diffusion);
        SampleRow map_rows[3];
        std::vector<uint8_t> map[3];
        if (two_pass) {
            for (int c = 0; c < 3; ++c) {
                map[c] = {0, 255, 0, 255};
                map_rows[c] = map[c].data();
            }
            map[1] = {0, 255, 255, 0};
            map_rows[1] = map[1].data();
            record.colour_map = map_rows;
            record.actual_colour_count = 4;
            init_two_pass_quantizer(&record);
        } else {
            init_one_pass_quantizer(&record);
        }
        std::vector<uint8_t> rows;
        for (int r = 0; r < 6; ++r)
            for (int x = 0; x < 5; ++x)
                for (int c = 0; c < 3; ++c)
                    rows.push_back(static_cast<uint8_t>(40 * r + 30 * x + 50 * c));
        const size_t stride = 15;
        auto quantize_all = [&](int rows_per_call) {
            record.colour_quantizer->begin_pass(&record, false);
            std::vector<uint8_t> codes;
            SampleArray in = sample_rows(stride, 6), out = sample_rows(5, 6);
            for (int r = 0; r < 6; ++r)
                std::copy(rows.begin() + r * stride, rows.begin() + (r + 1) * stride, in[r]);
            for (int r = 0; r < 6; r += rows_per_call)
                record.colour_quantizer->quantize_rows(&record, in + r, out + r, rows_per_call);
            for (int r = 0; r < 6; ++r)
                codes.insert(codes.end(), out[r], out[r] + 5);
            return codes;
        };
        const std::vector<uint8_t> at_once = quantize_all(6);
        EXPECT_EQ(quantize_all(1), at_once) << two_pass;
        EXPECT_EQ(quantize_all(2), at_once) << two_pass;
        EXPECT_EQ(quantize_all(6), at_once) << two_pass;
    }
}

// Pixels at histogram cell centres (8 j + 4, 4 j + 2, 8 j + 4).
std::vector<uint8_t> centred_pixels(const std::vector<std::array<int, 3>>& cells, int repeat) {
    std::vector<uint8_t> pixels;
    for (int r = 0; r < repeat; ++r)
        for (const auto& cell : cells) {
            pixels.push_back(static_cast<uint8_t>(8 * cell[0] + 4));
            pixels.push_back(static_cast<uint8_t>(4 * cell[1] + 2));
            pixels.push_back(static_cast<uint8_t>(8 * cell[2] + 4));
        }
    return pixels;
}

class TwoPassFewColours : public QuantizerTest, public ::testing::WithParamInterface<DitherMode> {
  protected:
    // Prescan of 16 rows, median cut, then the final pass of 16 rows.
    std::vector<uint8_t> run_both_passes(const std::vector<uint8_t>& pixels, int colours) {
        setup_output(ColourSpace::rgb, 3, static_cast<uint32_t>(pixels.size() / 3), colours,
                     GetParam());
        record.allow_two_pass_quantizer = true;
        init_two_pass_quantizer(&record);
        record.colour_quantizer->begin_pass(&record, true);
        quantize(pixels, 16, true);
        record.colour_quantizer->end_pass(&record);
        record.colour_quantizer->begin_pass(&record, false);
        return quantize(pixels, 16);
    }
    std::vector<uint8_t> expanded(const std::vector<uint8_t>& codes) {
        std::vector<uint8_t> pixels;
        for (size_t i = 0; i < record.out_width; ++i)
            for (int c = 0; c < 3; ++c)
                pixels.push_back(record.colour_map[c][codes[i]]);
        return pixels;
    }
};

TEST_P(TwoPassFewColours, GetsThemExactly) {
    const std::vector<uint8_t> pixels =
        centred_pixels({{0, 0, 0}, {31, 63, 31}, {10, 40, 3}, {10, 41, 3}, {20, 5, 30}}, 3);
    const std::vector<uint8_t> codes = run_both_passes(pixels, 16);
    EXPECT_EQ(record.actual_colour_count, 5);
    EXPECT_EQ(expanded(codes), pixels);
}

TEST_P(TwoPassFewColours, FlatPictureGetsOneColour) {
    const std::vector<uint8_t> pixels(3 * 7, 77);
    const std::vector<uint8_t> codes = run_both_passes(pixels, 256);
    EXPECT_EQ(record.actual_colour_count, 1);
    EXPECT_EQ(codes, std::vector<uint8_t>(7 * 16, 0));
}

TEST_P(TwoPassFewColours, OrderedDitherBecomesErrorDiffusion) {
    run_both_passes(centred_pixels({{1, 2, 3}}, 2), 8);
    EXPECT_EQ(record.dithering,
              GetParam() == DitherMode::none ? DitherMode::none : DitherMode::error_diffusion);
}

INSTANTIATE_TEST_SUITE_P(Dithers, TwoPassFewColours,
                         ::testing::Values(DitherMode::none, DitherMode::ordered,
                                           DitherMode::error_diffusion));

// A map the caller installs: its size is checked at the start of the final
// pass, and the cache is rebuilt when a new one is adopted.
TEST_F(QuantizerTest, TwoPassMapsToTheCallersMap) {
    setup_output(ColourSpace::rgb, 3, 2, 256, DitherMode::none);
    init_two_pass_quantizer(&record);
    uint8_t red[2] = {0, 255}, green[2] = {0, 255}, blue[2] = {0, 255};
    SampleRow map[3] = {red, green, blue};
    record.colour_map = map;
    record.actual_colour_count = 0;
    EXPECT_EQ(fatal_text([&] { record.colour_quantizer->begin_pass(&record, false); }),
              "Cannot quantize to fewer than 1 colors");
    record.actual_colour_count = 257;
    EXPECT_EQ(fatal_text([&] { record.colour_quantizer->begin_pass(&record, false); }),
              "Cannot quantize to more than 256 colors");
    record.actual_colour_count = 2;
    record.colour_quantizer->begin_pass(&record, false);
    const std::vector<uint8_t> pixels = {30, 40, 20, 200, 220, 250};
    EXPECT_EQ(quantize(pixels, 1), (std::vector<uint8_t>{0, 1}));
    // The same map reversed: without adopting it the cache would still
    // answer for the old order.
    std::swap(red[0], red[1]);
    std::swap(green[0], green[1]);
    std::swap(blue[0], blue[1]);
    record.colour_quantizer->adopt_colourmap(&record);
    record.colour_quantizer->begin_pass(&record, false);
    EXPECT_EQ(quantize(pixels, 1), (std::vector<uint8_t>{1, 0}));
}

} // namespace
} // namespace zendra::jpeg::output_test
