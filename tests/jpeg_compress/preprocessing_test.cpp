// Colour conversion and downsampling, driven through the modules' records.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "jpeg/compress/compress_init.h"
#include "tests/jpeg_compress/compress_fixture.h"

namespace zendra::jpeg::test {
namespace {

// Sample planes of `rows` rows of `width` samples with `context` spare rows
// above and below, reachable through negative row indexes.
class Planes {
  public:
    // Pointers into a plane stay valid while the outer vectors grow or the whole object is moved,
    // because a moved vector keeps its heap buffer. A copy would still point into the samples of
    // its source. All samples start at 0, so a test sets just the ones it needs.
    Planes(int count, uint32_t width, int rows, int context = 0) {
        for (int c = 0; c < count; ++c) {
            storage_.emplace_back(size_t{width} * static_cast<size_t>(rows + 2 * context), 0);
            pointers_.emplace_back();
            for (int r = 0; r < rows + 2 * context; ++r)
                pointers_.back().push_back(storage_.back().data() + size_t{width} * r);
        }
        // Index 0 of each array is the first real row, so rows from -context to rows + context - 1
        // can be addressed. This loop runs once the row lists are complete, since a push_back
        // could still move a list and leave its pointer dangling.
        for (auto& p : pointers_)
            arrays_.push_back(p.data() + context);
    }
    SampleImage image() { return arrays_.data(); }
    uint8_t& at(int c, int row, uint32_t col) { return arrays_[c][row][col]; }

  private:
    std::vector<std::vector<uint8_t>> storage_;
    std::vector<std::vector<SampleRow>> pointers_;
    std::vector<SampleArray> arrays_;
};

struct Converted {
    int y, cb, cr;
};

// Converts one row of pixels with the record's conversion.
Planes convert_row(TestCompressor& c, std::vector<uint8_t> pixels) {
    // The width follows from the byte count: 15 bytes at 3 input components are 5 pixels. The
    // record's input component count must therefore be set before the call.
    const uint32_t width = static_cast<uint32_t>(pixels.size()) /
                           static_cast<uint32_t>(c.record.input_component_count);
    // The order matters: the size feeds the geometry, the converter is chosen from the finished
    // record, and begin_pass comes before the first row.
    c.set_size(width, 1);
    setup_compress_geometry(&c.record);
    init_colour_converter(&c.record);
    c.record.colour_converter->begin_pass(&c.record);
    SampleRow rows[1] = {pixels.data()};
    // One plane for each coded component, not each input one: YCbCr input coded as greyscale fills
    // a single plane. The planes are exactly as wide as the image, so the converter must write no
    // padding here.
    Planes out(c.record.component_count, width, 1);
    c.record.colour_converter->convert_rows(&c.record, rows, out.image(), 0, 1);
    return out;
}

TEST(ColourConverter, RgbToYccOfThePrimaries) {
    TestCompressor c;
    Planes out = convert_row(c, {255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255});
    // White, black, red, green and blue in that order. Red, for example, has luminance (19595 *
    // 255 + 32768) >> 16 = 76, and its Cr reaches the top of the range at 255.
    const Converted expected[5] = {
        {255, 128, 128}, {0, 128, 128}, {76, 85, 255}, {150, 44, 21}, {29, 255, 107}};
    for (uint32_t x = 0; x < 5; ++x) {
        EXPECT_EQ(out.at(0, 0, x), expected[x].y) << x;
        EXPECT_EQ(out.at(1, 0, x), expected[x].cb) << x;
        EXPECT_EQ(out.at(2, 0, x), expected[x].cr) << x;
    }
}

// Ink amounts are inverted before the RGB formula applies: C, M and Y of 0 become 255 each, which
// gives Y 255 and neutral chroma 128. The fourth sample bypasses the formula and arrives as 77.
TEST(ColourConverter, CmykWithoutInkConvertsLikeWhiteAndKeepsBlack) {
    TestCompressor c(ColourSpace::cmyk, 4);
    set_jpeg_colour_space(&c.record, ColourSpace::ycck);
    Planes out = convert_row(c, {0, 0, 0, 77});
    EXPECT_EQ(out.at(0, 0, 0), 255);
    EXPECT_EQ(out.at(1, 0, 0), 128);
    EXPECT_EQ(out.at(2, 0, 0), 128);
    EXPECT_EQ(out.at(3, 0, 0), 77);
}

// The first byte of each three-byte pixel is copied as it stands, so the two pixels yield 10 and
// 40, and their chroma is dropped.
TEST(ColourConverter, GreyStreamOfYccInputKeepsTheLuminance) {
    TestCompressor c(ColourSpace::ycbcr, 3);
    set_jpeg_colour_space(&c.record, ColourSpace::greyscale);
    Planes out = convert_row(c, {10, 20, 30, 40, 50, 60});
    EXPECT_EQ(out.at(0, 0, 0), 10);
    EXPECT_EQ(out.at(0, 0, 1), 40);
}

// With no known colour space, samples are only sorted into planes: pixels (1, 2) and (3, 4) become
// the planes 1, 3 and 2, 4.
TEST(ColourConverter, UnknownSpacesDeinterleave) {
    TestCompressor c(ColourSpace::unknown, 2);
    Planes out = convert_row(c, {1, 2, 3, 4});
    EXPECT_EQ(out.at(0, 0, 1), 3);
    EXPECT_EQ(out.at(1, 0, 0), 2);
}

// One combination of input and coded format with the number of the fatal message it must raise.
struct ConversionCase {
    ColourSpace input;
    int input_components;
    ColourSpace coded;
    int components;
    int fatal;
};

// The cases write the record's fields directly, so that a colour space and its component count can
// disagree. Message 11 reports an input count that does not fit its space, 12 a coded count that
// does not, and 29 a pair with no conversion between them, including unknown spaces whose counts
// differ.
TEST(ColourConverter, RefusesImpossibleConversions) {
    for (ConversionCase test :
         {ConversionCase{ColourSpace::rgb, 3, ColourSpace::cmyk, 4, 29},
          ConversionCase{ColourSpace::rgb, 3, ColourSpace::greyscale, 3, 12},
          ConversionCase{ColourSpace::rgb, 4, ColourSpace::ycbcr, 3, 11},
          ConversionCase{ColourSpace::greyscale, 1, ColourSpace::ycbcr, 3, 29},
          ConversionCase{ColourSpace::unknown, 2, ColourSpace::unknown, 3, 29}}) {
        TestCompressor c;
        c.record.input_colour_space = test.input;
        c.record.input_component_count = test.input_components;
        c.record.coded_colour_space = test.coded;
        c.record.component_count = test.components;
        EXPECT_EQ(fatal_code([&] { init_colour_converter(&c.record); }), test.fatal);
    }
}

TEST(ColourConverter, EnhancementOnlyOnCompressionModes) {
    // A grey stage that replaces every pixel by its green value.
    for (int16_t mode : {0, 1, 2, 3}) {
        TestCompressor c;
        c.record.extension.enhance_mode = mode;
        c.record.extension.grey_enable = 1;
        c.record.extension.grey_mode = 2;
        Planes out = convert_row(c, {100, 50, 20});
        // Modes 1 and 3 apply the enhancement, while 0 and 2 leave the pixel alone even though the
        // grey stage is enabled. Unenhanced, (100, 50, 20) has a Cb of 105, so comparing with 128
        // tells the two results apart.
        const bool enhanced = mode == 1 || mode == 3;
        // Grey (50, 50, 50) has chroma 128; the plain pixel has not.
        EXPECT_EQ(out.at(1, 0, 0) == 128, enhanced) << mode;
    }
}

// Geometry of a record with the given luminance sampling (chroma 1x1).
void prepare(TestCompressor& c, uint32_t width, int h, int v, DctMethod method, int smoothing) {
    // Every setting is stored before the geometry is computed, since the block counts depend on
    // the sampling factors, and the downsampler is set up last because it picks a method for each
    // component from the result.
    c.set_size(width, 16);
    c.record.dct_kind = method;
    c.record.smoothing = smoothing;
    c.record.components[0].h_sampling = h;
    c.record.components[0].v_sampling = v;
    setup_compress_geometry(&c.record);
    init_downsampler(&c.record);
}

// At smoothing 10 a sample weighs 65536 - 512 * 10 = 60416 and each of its eight neighbours 640.
// The bright sample keeps (255 * 60416 + 32768) >> 16 = 235 and gives each neighbour (255 * 640 +
// 32768) >> 16 = 2. Column 3 does not touch it and stays 0.
TEST(Downsampler, SmoothingTenSpreadsASingleBrightSample) {
    TestCompressor c(ColourSpace::greyscale, 1);
    prepare(c, 3, 1, 1, DctMethod::accurate_integer, 10);
    ASSERT_TRUE(c.record.downsampler->needs_context_rows);
    // One context row on each side is required: filtering row 0 reads row -1, and filtering row 2
    // reads row 3.
    Planes in(1, 8, 3, 1);
    in.at(0, 1, 1) = 255;
    Planes out(1, 8, 3);
    for (uint32_t row = 0; row < 3; ++row)
        c.record.downsampler->downsample_rows(&c.record, in.image(), row, out.image(), row);
    const int expected[3][4] = {{2, 2, 2, 0}, {2, 235, 2, 0}, {2, 2, 2, 0}};
    for (int r = 0; r < 3; ++r)
        for (uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(out.at(0, r, x), expected[r][x]) << r << x;
}

// The weights of each filter add up to 65536, so a constant area must come out unchanged. At 100,
// full size has 14336 + 8 * 6400, and 2:1 both ways has 4 * 8384 for the members plus 20 * 1600
// for the surroundings.
TEST(Downsampler, SmoothingLeavesAFlatAreaFlat) {
    TestCompressor c;
    prepare(c, 16, 2, 2, DctMethod::floating_point, 100);
    Planes in(3, 16, 2, 1);
    // The context rows -1 and 2 are filled as well; left at 0 they would darken the rows next to
    // them.
    for (int comp = 0; comp < 3; ++comp)
        for (int r = -1; r < 3; ++r)
            for (uint32_t x = 0; x < 16; ++x)
                in.at(comp, r, x) = 173;
    Planes out(3, 16, 2);
    c.record.downsampler->downsample_rows(&c.record, in.image(), 0, out.image(), 0);
    for (uint32_t x = 0; x < 16; ++x)
        EXPECT_EQ(out.at(0, 1, x), 173);
    for (uint32_t x = 0; x < 8; ++x)
        EXPECT_EQ(out.at(1, 0, x), 173);
}

TEST(Downsampler, TwoToOneAlternatesItsRoundingBias) {
    {
        TestCompressor c;
        prepare(c, 16, 2, 1, DctMethod::floating_point, 0);
        Planes in(3, 16, 1);
        // Each pair adds up to 21, an exact half once divided by two. The bias alternates 0, 1
        // along the row, so (21 + 0) >> 1 = 10 is followed by (21 + 1) >> 1 = 11, and the rounding
        // does not drift in one direction.
        for (uint32_t x = 0; x < 16; x += 2) {
            in.at(1, 0, x) = 10;
            in.at(1, 0, x + 1) = 11;
        }
        Planes out(3, 16, 1);
        c.record.downsampler->downsample_rows(&c.record, in.image(), 0, out.image(), 0);
        EXPECT_EQ(out.at(1, 0, 0), 10);
        EXPECT_EQ(out.at(1, 0, 1), 11);
    }
    {
        TestCompressor c;
        prepare(c, 16, 2, 2, DctMethod::floating_point, 0);
        Planes in(3, 16, 2);
        // A checkerboard: every 2x2 group holds two 10s and two 11s, 42 in total, so only the bias
        // of 1 or 2 decides between neighbouring results.
        for (int r = 0; r < 2; ++r)
            for (uint32_t x = 0; x < 16; ++x)
                in.at(2, r, x) = static_cast<uint8_t>(10 + (x + r) % 2);
        Planes out(3, 16, 2);
        c.record.downsampler->downsample_rows(&c.record, in.image(), 0, out.image(), 0);
        EXPECT_EQ(out.at(2, 0, 0), 10); // (42 + 1) >> 2
        EXPECT_EQ(out.at(2, 0, 1), 11); // (42 + 2) >> 2
    }
}

// The ratio 3:1 has no method of its own and uses the general average, rounded by adding half the
// group size, here 1. Nine columns give three chroma samples, but a whole block of 8 is produced,
// which needs 3 * 8 = 24 input columns. Hence the buffer is wider than the image.
TEST(Downsampler, OtherIntegralRatiosTakeTheBoxAverage) {
    TestCompressor c;
    prepare(c, 9, 3, 1, DctMethod::floating_point, 0);
    Planes in(3, 24, 1);
    for (uint32_t x = 0; x < 9; ++x)
        in.at(1, 0, x) = static_cast<uint8_t>(x);
    Planes out(3, 24, 1);
    c.record.downsampler->downsample_rows(&c.record, in.image(), 0, out.image(), 0);
    EXPECT_EQ(out.at(1, 0, 0), 1); // (0 + 1 + 2 + 1) / 3
    EXPECT_EQ(out.at(1, 0, 2), 7); // (6 + 7 + 8 + 1) / 3
    EXPECT_EQ(out.at(1, 0, 3), 8); // padded with the last sample
}

// The geometry step accepts both records, and just the downsampler setup runs inside fatal_code.
// With luminance at 3 and one chroma component at 2, the ratio 3:2 is not a whole number and
// raises message 40. Cosited sampling raises message 27 whatever the ratio.
TEST(Downsampler, RefusesFractionalRatiosAndCositedSampling) {
    {
        TestCompressor c;
        c.set_size(9, 9);
        c.record.dct_kind = DctMethod::floating_point;
        c.record.components[0].h_sampling = 3;
        c.record.components[0].v_sampling = 1;
        c.record.components[1].h_sampling = 2;
        setup_compress_geometry(&c.record);
        EXPECT_EQ(fatal_code([&] { init_downsampler(&c.record); }), 40);
    }
    {
        TestCompressor c;
        c.set_size(9, 9);
        c.record.ccir601_cosited = true;
        setup_compress_geometry(&c.record);
        EXPECT_EQ(fatal_code([&] { init_downsampler(&c.record); }), 27);
    }
}

// The smoothed methods cover full size and 2:1 in both directions. Chroma at 2:1 across only falls
// back to the plain average and leaves trace message 102, while 2x2 sampling has a smoothed method
// for each component and leaves no trace.
TEST(Downsampler, SmoothingWithoutASmoothedMethodIsTraced) {
    TestCompressor c;
    prepare(c, 16, 2, 1, DctMethod::floating_point, 10);
    EXPECT_TRUE(c.errors.traced(102));
    EXPECT_TRUE(c.record.downsampler->needs_context_rows); // luminance still smoothed

    TestCompressor plain;
    prepare(plain, 16, 2, 2, DctMethod::floating_point, 10);
    EXPECT_FALSE(plain.errors.traced(102));
}

TEST(Downsampler, PadsANarrowRowByRepeatingItsLastSample) {
    TestCompressor c;
    prepare(c, 13, 2, 2, DctMethod::floating_point, 0);
    EXPECT_EQ(c.record.components[1].block_columns, 1u);
    Planes in(3, 16, 2);
    // Columns 13 to 15 stay 0 here and must be overwritten with column 12, which holds 120, before
    // averaging. Without that step output column 6 would be (120 + 0 + 120 + 0 + 1) >> 2 = 60.
    for (int r = 0; r < 2; ++r)
        for (uint32_t x = 0; x < 13; ++x)
            in.at(1, r, x) = static_cast<uint8_t>(x * 10);
    Planes out(3, 16, 2);
    c.record.downsampler->downsample_rows(&c.record, in.image(), 0, out.image(), 0);
    EXPECT_EQ(out.at(1, 0, 6), (120 + 120 + 120 + 120 + 1) >> 2); // columns 12 and 13
    EXPECT_EQ(out.at(1, 0, 7), (120 * 4 + 2) >> 2);
}

// Smoothing is out of range: kept within 0..100, so the filter weights stay
// positive and every result within 0..255.
TEST(Downsampler, SmoothingIsKeptWithinItsRange) {
    // The value -50 acts as 0, so no context rows are requested and the samples are copied: 255
    // stays 255 and its neighbour stays 0. The value 1000 acts as 100 and gives 56 and 25;
    // unclamped, the member weight would be 65536 - 512000, which is negative.
    for (int smoothing : {-50, 1000}) {
        TestCompressor c(ColourSpace::greyscale, 1);
        prepare(c, 3, 1, 1, DctMethod::accurate_integer, smoothing);
        EXPECT_EQ(c.record.downsampler->needs_context_rows, smoothing > 0);
        Planes in(1, 8, 1, 1);
        in.at(0, 0, 1) = 255;
        Planes out(1, 8, 1);
        c.record.downsampler->downsample_rows(&c.record, in.image(), 0, out.image(), 0);
        // 100: member weight 14336, each neighbour 6400.
        EXPECT_EQ(out.at(0, 0, 1), smoothing > 0 ? (255 * 14336 + 32768) >> 16 : 255);
        EXPECT_EQ(out.at(0, 0, 0), smoothing > 0 ? (255 * 6400 + 32768) >> 16 : 0);
    }
}

} // namespace
} // namespace zendra::jpeg::test

namespace zendra::jpeg::test {
namespace {

// Both smoothing filters on random samples against their formulas written
// out with the edge columns standing in for the missing neighbours.
TEST(Downsampler, SmoothingFiltersMatchTheirFormulas) {
    // Width 16 fills its blocks exactly, while 17 and 45 need columns added on the right.
    for (uint32_t width : {16u, 17u, 45u}) {
        TestCompressor c;
        prepare(c, width, 2, 2, DctMethod::floating_point, 37);
        const uint32_t padded = c.record.components[0].block_columns * 8;
        const uint32_t chroma_out = c.record.components[1].block_columns * 8;
        // Chroma can need more input columns than luminance. At width 17 luminance pads to 24, but
        // two chroma blocks read 2 * 16 = 32.
        const uint32_t buffer = std::max(padded, 2 * chroma_out);
        Planes in(3, buffer, 2, 1);
        // A fixed seed makes a failure repeatable. The top byte is used because the low bits of
        // such a generator repeat after short periods.
        uint32_t seed = 12345;
        for (int comp = 0; comp < 3; ++comp)
            for (int r = -1; r < 3; ++r)
                for (uint32_t x = 0; x < width; ++x) {
                    seed = seed * 1103515245u + 12345u;
                    in.at(comp, r, x) = static_cast<uint8_t>(seed >> 24);
                }
        Planes out(3, buffer, 2);
        c.record.downsampler->downsample_rows(&c.record, in.image(), 0, out.image(), 0);
        const int sf = 37;
        // The expected values are read from the input after the call, so they include the columns
        // beyond the image width that the downsampler filled in place. The column is a signed
        // 64-bit value so that j - 1 at column 0 becomes -1 and clamps to 0 instead of wrapping.
        auto sample = [&](int comp, int r, int64_t x, uint32_t limit) {
            return static_cast<int32_t>(
                in.at(comp, r, static_cast<uint32_t>(std::clamp<int64_t>(x, 0, limit - 1))));
        };
        // Luminance: full size.
        for (int r = 0; r < 2; ++r) {
            for (uint32_t j = 0; j < padded; ++j) {
                int32_t neighbours = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        if (dy != 0 || dx != 0)
                            neighbours += sample(0, r + dy, int64_t{j} + dx, padded);
                // With 37 the weights are 46592 for the sample and 2368 for each neighbour, and
                // 46592 + 8 * 2368 = 65536. Adding 32768 rounds to nearest.
                const int32_t expected =
                    (sample(0, r, j, padded) * (65536 - 512 * sf) + neighbours * 64 * sf + 32768) >>
                    16;
                ASSERT_EQ(out.at(0, r, j), expected) << width << " " << r << " " << j;
            }
        }
        // Chrominance: 2:1 both ways.
        for (uint32_t j = 0; j < chroma_out; ++j) {
            const int64_t c0 = 2 * int64_t{j}, c1 = c0 + 1;
            const int64_t left = j == 0 ? c0 : c0 - 1;
            const int64_t right = j + 1 == chroma_out ? c1 : c1 + 1;
            const uint32_t limit = 2 * chroma_out;
            auto s = [&](int r, int64_t x) { return sample(1, r, x, limit); };
            // The four members are the samples being merged. The eight samples sharing a side with
            // them count twice as much as the four corners: 4 * 13424 + 16 * 592 + 4 * 592 =
            // 65536.
            const int32_t member = s(0, c0) + s(0, c1) + s(1, c0) + s(1, c1);
            const int32_t edge = s(-1, c0) + s(-1, c1) + s(2, c0) + s(2, c1) + s(0, left) +
                                 s(0, right) + s(1, left) + s(1, right);
            const int32_t corner = s(-1, left) + s(-1, right) + s(2, left) + s(2, right);
            const int32_t expected =
                (member * (16384 - 80 * sf) + (2 * edge + corner) * 16 * sf + 32768) >> 16;
            ASSERT_EQ(out.at(1, 0, j), expected) << width << " " << j;
        }
    }
}

} // namespace
} // namespace zendra::jpeg::test

namespace zendra::jpeg::test {
namespace {

// Every RGB colour converts as the sum of the three table entries would.
TEST(ColourConverter, EveryColourMatchesTheTableFormula) {
    // 4096 rows of 4096 pixels cover all 2^24 colours, with p holding red, green and blue from its
    // high byte to its low one. Greyscale takes 512 rows and steps by 8, so it spans the same
    // range with blue at multiples of 8.
    const uint32_t width = 4096;
    for (bool grey : {false, true}) {
        TestCompressor c;
        if (grey)
            set_jpeg_colour_space(&c.record, ColourSpace::greyscale);
        c.set_size(width, 4096);
        setup_compress_geometry(&c.record);
        init_colour_converter(&c.record);
        c.record.colour_converter->begin_pass(&c.record);
        std::vector<uint8_t> pixels(width * 3);
        Planes out(c.record.component_count, width, 1);
        const int rows = grey ? 512 : 4096; // greyscale: every eighth colour
        for (int row = 0; row < rows; ++row) {
            for (uint32_t i = 0; i < width; ++i) {
                const uint32_t p = (grey ? 8u : 1u) * (uint32_t(row) * width + i);
                pixels[3 * i] = static_cast<uint8_t>(p >> 16);
                pixels[3 * i + 1] = static_cast<uint8_t>(p >> 8);
                pixels[3 * i + 2] = static_cast<uint8_t>(p);
            }
            SampleRow rows_in[1] = {pixels.data()};
            c.record.colour_converter->convert_rows(&c.record, rows_in, out.image(), 0, 1);
            for (uint32_t i = 0; i < width; ++i) {
                const int r = pixels[3 * i], g = pixels[3 * i + 1], b = pixels[3 * i + 2];
                const int y = (19595 * r + 38470 * g + (7471 * b + 32768)) >> 16;
                // The offset 8421375 is 128 * 65536 + 32767, one short of a true half. Pure blue
                // then gives 16777215 >> 16 = 255, where a full half would give 256 and not fit a
                // byte. At the other end, yellow gives 65535 >> 16 = 0.
                const int cb = (-11059 * r + -21709 * g + (32768 * b + 8421375)) >> 16;
                const int cr = ((32768 * r + 8421375) + -27439 * g + -5329 * b) >> 16;
                ASSERT_EQ(out.at(0, 0, i), y) << r << " " << g << " " << b;
                // A greyscale record has one output plane, so planes 1 and 2 do not exist.
                if (grey)
                    continue;
                ASSERT_EQ(out.at(1, 0, i), cb) << r << " " << g << " " << b;
                ASSERT_EQ(out.at(2, 0, i), cr) << r << " " << g << " " << b;
            }
        }
    }
}

} // namespace
} // namespace zendra::jpeg::test
