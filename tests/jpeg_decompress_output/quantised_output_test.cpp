// Round trips through the compressor and the public decompression calls
// for colour-mapped, raw and buffered output: every quantiser and dither
// at several colour counts against the full decode, the caller's colour
// map and a new one installed between buffered passes, pictures one to
// three pixels wide, raw planes against the normal decode, and the last
// buffered pass against the normal decode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "jpeg/decompress/decompress_master.h"
#include "jpeg/decompress/raw_row_buffers.h"
#include "tests/jpeg_decompress_input/round_trip_support.h"

namespace zendra::jpeg::test {
namespace {

struct MappedImage {
    DecodedImage image; // expanded through the colour map
    std::set<int> indexes;
    int actual_colour_count = 0;
};

// The rows of the current output pass, indexes expanded through the map
// published for the pass.
MappedImage read_mapped_rows(DecompressRecord* record) {
    MappedImage out;
    DecodedImage& image = out.image;
    image.width = record->out_width;
    image.height = record->out_height;
    image.channels = record->colour_component_count;
    out.actual_colour_count = record->actual_colour_count;
    std::vector<uint8_t> row(record->out_width);
    SampleRow rows[1] = {row.data()};
    while (record->output_row < record->out_height) {
        if (decompress_rows(record, rows, 1) != 1)
            continue;
        for (uint8_t index : row) {
            out.indexes.insert(index);
            for (int c = 0; c < image.channels; ++c)
                image.pixels.push_back(record->colour_map[c][index]);
        }
    }
    return out;
}

template <class Setup> MappedImage decompress_mapped(DecompressRecord* record, Setup&& setup) {
    while (read_stream_header(record, true) == header_suspended) {
    }
    record->reduce_colours = true;
    setup(record);
    while (!begin_decompression(record)) {
    }
    MappedImage out = read_mapped_rows(record);
    while (!finish_decompression(record)) {
    }
    return out;
}

// Means of 4 x 4 blocks: what the eye sees of a dithered picture.
std::vector<uint8_t> block_means(const DecodedImage& image) {
    std::vector<uint8_t> means;
    for (uint32_t y = 0; y + 4 <= image.height; y += 4)
        for (uint32_t x = 0; x + 4 <= image.width; x += 4)
            for (int c = 0; c < image.channels; ++c) {
                int sum = 0;
                for (uint32_t dy = 0; dy < 4; ++dy)
                    for (uint32_t dx = 0; dx < 4; ++dx)
                        sum += image.pixels[((y + dy) * image.width + x + dx) * image.channels + c];
                means.push_back(static_cast<uint8_t>((sum + 8) / 16));
            }
    return means;
}

struct QuantiseCase {
    ColourSpace output;
    int colours;
    bool two_pass;
    DitherMode dither;
    double floor_db;      // PSNR against the full decode
    double mean_floor_db; // the same of the 4 x 4 block means
};

class QuantisedOutputTest : public DecoderTest,
                            public ::testing::WithParamInterface<QuantiseCase> {};

// A smooth picture with edges at quality 90, 4:2:0.
std::vector<uint8_t> picture_stream() {
    CompressSettings s;
    s.width = 96;
    s.height = 72;
    return compress_picture(test_picture(s.width, s.height, 3), s);
}

TEST_P(QuantisedOutputTest, StaysWithinTheColourCountAndItsFloor) {
    const QuantiseCase& c = GetParam();
    const std::vector<uint8_t> stream = picture_stream();
    use_stream(stream);
    const DecodedImage full =
        decompress_all(&record, [&](DecompressRecord* r) { r->output_colour_space = c.output; });
    use_stream(stream);
    const MappedImage mapped = decompress_mapped(&record, [&](DecompressRecord* r) {
        r->output_colour_space = c.output;
        r->desired_colour_count = c.colours;
        r->two_pass_quantizing = c.two_pass;
        r->dithering = c.dither;
    });
    EXPECT_LE(mapped.actual_colour_count, c.colours);
    EXPECT_LT(*mapped.indexes.rbegin(), mapped.actual_colour_count);
    std::set<std::vector<uint8_t>> colours;
    for (size_t i = 0; i < mapped.image.pixels.size(); i += full.channels)
        colours.insert(std::vector<uint8_t>(mapped.image.pixels.begin() + i,
                                            mapped.image.pixels.begin() + i + full.channels));
    EXPECT_LE(colours.size(), size_t(c.colours));
    ASSERT_EQ(mapped.image.pixels.size(), full.pixels.size());
    EXPECT_GE(psnr(mapped.image.pixels, full.pixels), c.floor_db);
    EXPECT_GE(psnr(block_means(mapped.image), block_means(full)), c.mean_floor_db);
}

// Floors about 1 dB below the PSNR measured for each case (pixels, 4 x 4
// means). Dither costs pixel PSNR and wins back more in the means; 256
// grey levels are the decode itself.
std::vector<QuantiseCase> quantise_cases() {
    using D = DitherMode;
    const ColourSpace rgb = ColourSpace::rgb, grey = ColourSpace::greyscale;
    return {
        {rgb, 8, false, D::none, 7, 8},
        {rgb, 8, false, D::ordered, 5, 28},
        {rgb, 8, false, D::error_diffusion, 5, 27},
        {rgb, 8, true, D::none, 24, 26},
        {rgb, 8, true, D::error_diffusion, 23, 28},
        {rgb, 16, false, D::none, 9, 10},
        {rgb, 16, false, D::ordered, 7, 30},
        {rgb, 16, false, D::error_diffusion, 7, 28},
        {rgb, 16, true, D::none, 27, 29},
        {rgb, 16, true, D::error_diffusion, 25, 30},
        {rgb, 256, false, D::none, 24, 27},
        {rgb, 256, false, D::ordered, 21, 39},
        {rgb, 256, false, D::error_diffusion, 21, 40},
        {rgb, 256, true, D::none, 36, 42},
        {rgb, 256, true, D::ordered, 34, 45}, // diffused instead
        {rgb, 256, true, D::error_diffusion, 34, 45},
        {grey, 2, false, D::none, 7, 8},
        {grey, 2, false, D::ordered, 5, 28},
        {grey, 2, true, D::error_diffusion, 5, 27}, // one channel: one pass
        {grey, 8, false, D::ordered, 23, 40},
        {grey, 16, false, D::error_diffusion, 31, 48},
        {grey, 256, true, D::none, 99, 99},
        {grey, 256, false, D::ordered, 99, 99},
        {grey, 256, false, D::error_diffusion, 99, 99},
    };
}

std::string quantise_name(const ::testing::TestParamInfo<QuantiseCase>& info) {
    const QuantiseCase& c = info.param;
    const char* dithers[] = {"none", "ordered", "fs"};
    return std::string(c.output == ColourSpace::rgb ? "rgb" : "grey") + std::to_string(c.colours) +
           (c.two_pass ? "_two_pass_" : "_one_pass_") + dithers[int(c.dither)];
}

INSTANTIATE_TEST_SUITE_P(Counts, QuantisedOutputTest, ::testing::ValuesIn(quantise_cases()),
                         quantise_name);

// Output passes of a buffered decompression, one per scan, each passed to
// `each_pass` before its rows are read; returns the last pass.
template <class EachPass>
MappedImage buffered_passes(DecompressRecord* record, int* pass_count, EachPass&& each_pass) {
    MappedImage last;
    *pass_count = 0;
    for (;;) {
        each_pass(record, *pass_count);
        EXPECT_TRUE(begin_output_pass(record, record->input_scan_index));
        if (record->reduce_colours) {
            last = read_mapped_rows(record);
        } else {
            last.image = DecodedImage{
                record->out_width, record->out_height, record->colour_component_count, {}};
            last.image.pixels.resize(size_t{record->out_width} * record->out_height *
                                     record->colour_component_count);
            const size_t stride = size_t{record->out_width} * record->colour_component_count;
            while (record->output_row < record->out_height) {
                SampleRow row = last.image.pixels.data() + record->output_row * stride;
                decompress_rows(record, &row, 1);
            }
        }
        ++*pass_count;
        EXPECT_TRUE(end_output_pass(record));
        if (is_input_complete(record) && record->output_scan_index == record->input_scan_index)
            return last;
    }
}

std::vector<uint8_t> progressive_stream(uint32_t width = 96, uint32_t height = 72) {
    CompressSettings s;
    s.width = width;
    s.height = height;
    return compress_picture(test_picture(width, height, 3), progressive(s));
}

class BufferedOutputTest : public DecoderTest, public ::testing::WithParamInterface<bool> {};

// With colours the map is chosen anew for every pass; the last pass, made
// from every scan, equals the normal decode.
TEST_P(BufferedOutputTest, LastPassEqualsTheNormalDecode) {
    const bool colours = GetParam();
    const std::vector<uint8_t> stream = progressive_stream();
    use_stream(stream);
    MappedImage normal;
    if (colours)
        normal = decompress_mapped(&record, [](DecompressRecord*) {});
    else
        normal.image = decompress_all(&record, [](DecompressRecord*) {});

    use_stream(stream);
    ASSERT_EQ(read_header(), header_image);
    record.buffered_mode = true;
    record.reduce_colours = colours;
    ASSERT_TRUE(begin_decompression(&record));
    int passes = 0;
    const MappedImage last = buffered_passes(&record, &passes, [](DecompressRecord* r, int) {
        r->colour_map = nullptr; // re-quantise every pass
    });
    EXPECT_GT(passes, 5);
    EXPECT_EQ(last.image.pixels, normal.image.pixels);
    EXPECT_TRUE(finish_decompression(&record));
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutColours, BufferedOutputTest, ::testing::Bool());

// The caller's map for the first passes, then a new one installed between
// passes: every pixel takes a colour of the map of its pass.
TEST_F(DecoderTest, CallersMapAndANewOneInstalledBetweenPasses) {
    use_stream(progressive_stream());
    ASSERT_EQ(read_header(), header_image);
    uint8_t first[3][8], second[3][2] = {{0, 250}, {10, 240}, {20, 230}};
    for (int e = 0; e < 8; ++e)
        for (int c = 0; c < 3; ++c)
            first[c][e] = (e >> (2 - c)) & 1 ? 200 : 40;
    SampleRow first_rows[3] = {first[0], first[1], first[2]};
    SampleRow second_rows[3] = {second[0], second[1], second[2]};
    record.buffered_mode = true;
    record.reduce_colours = true;
    record.colour_map = first_rows;
    record.actual_colour_count = 8;
    ASSERT_TRUE(begin_decompression(&record));
    int passes = 0;
    const MappedImage last = buffered_passes(&record, &passes, [&](DecompressRecord* r, int pass) {
        if (pass != 3)
            return;
        r->colour_map = second_rows;
        r->actual_colour_count = 2;
        install_new_colourmap(r);
    });
    EXPECT_EQ(*last.indexes.rbegin(), 1);
    for (size_t i = 0; i < last.image.pixels.size(); i += 3) {
        const bool dark = last.image.pixels[i] == 0;
        EXPECT_EQ(last.image.pixels[i + 1], dark ? 10 : 240);
    }
    EXPECT_TRUE(finish_decompression(&record));
}

TEST_F(DecoderTest, NewColourMapNeedsTheCallersMapAllowed) {
    use_stream(progressive_stream());
    ASSERT_EQ(read_header(), header_image);
    record.buffered_mode = true;
    record.reduce_colours = true;
    ASSERT_TRUE(begin_decompression(&record));
    EXPECT_EQ(fatal_code([&] { install_new_colourmap(&record); }), 48);
}

// The caller's map of no colours or more than 256 ends in the message of
// the final pass's check.
TEST_F(DecoderTest, CallersMapOutOfRangeIsRefused) {
    const std::vector<uint8_t> stream = picture_stream();
    std::vector<uint8_t> samples(300, 128);
    SampleRow rows[3] = {samples.data(), samples.data(), samples.data()};
    for (auto [count, code] : {std::pair{0, 59}, std::pair{257, 60}}) {
        use_stream(stream);
        ASSERT_EQ(read_header(), header_image);
        record.reduce_colours = true;
        record.colour_map = rows;
        record.actual_colour_count = count;
        EXPECT_EQ(fatal_code([&] { begin_decompression(&record); }), code);
        abort_decompressor(&record);
    }
}

// Every quantiser and dither on pictures one, two and three pixels wide.
TEST_F(DecoderTest, NarrowPicturesQuantiseInEveryMode) {
    for (uint32_t width = 1; width <= 3; ++width) {
        CompressSettings s;
        s.width = width;
        s.height = 19;
        const std::vector<uint8_t> stream = compress_picture(test_picture(width, 19, 3), s);
        for (ColourSpace space : {ColourSpace::rgb, ColourSpace::greyscale})
            for (bool two_pass : {false, true})
                for (DitherMode dither :
                     {DitherMode::none, DitherMode::ordered, DitherMode::error_diffusion}) {
                    use_stream(stream);
                    const MappedImage mapped = decompress_mapped(&record, [&](DecompressRecord* r) {
                        r->output_colour_space = space;
                        r->two_pass_quantizing = two_pass;
                        r->dithering = dither;
                        r->desired_colour_count = 8;
                    });
                    EXPECT_EQ(mapped.image.pixels.size(),
                              size_t{width} * 19 * (space == ColourSpace::rgb ? 3 : 1));
                    EXPECT_LT(*mapped.indexes.rbegin(), mapped.actual_colour_count);
                }
    }
}

// Raw planes, one MCU row a call, at each component's own sampled size,
// turned into RGB in double precision: within 1 of the normal decode.
TEST_F(DecoderTest, RawPlanesConvertBackToTheNormalDecode) {
    CompressSettings s;
    s.width = 75;
    s.height = 53;
    const std::vector<uint8_t> stream = compress_picture(test_picture(75, 53, 3), s);
    use_stream(stream);
    const DecodedImage normal = decompress_all(&record, [](DecompressRecord*) {});

    use_stream(stream);
    ASSERT_EQ(read_header(), header_image);
    record.raw_output = true;
    ASSERT_TRUE(begin_decompression(&record));
    RawRowBuffers buffers(&record);
    std::vector<std::vector<uint8_t>> planes(3);
    for (int c = 0; c < 3; ++c)
        ASSERT_EQ(record.components[c].sample_width, record.out_width);
    SampleImage arrays = buffers.arrays.data();
    const uint32_t mcu_height = buffers.mcu_height;
    EXPECT_EQ(fatal_code([&] { decompress_raw_rows(&record, arrays, mcu_height - 1); }), 25);
    while (record.output_row < record.out_height) {
        ASSERT_EQ(decompress_raw_rows(&record, arrays, mcu_height), mcu_height);
        for (int c = 0; c < 3; ++c)
            for (const SampleRow row : buffers.rows[c])
                if (planes[c].size() < size_t{record.out_width} * record.out_height)
                    planes[c].insert(planes[c].end(), row, row + record.out_width);
    }
    EXPECT_TRUE(finish_decompression(&record));
    for (size_t i = 0; i < planes[0].size(); ++i) {
        const double y = planes[0][i], cb = planes[1][i] - 128.0, cr = planes[2][i] - 128.0;
        const double rgb[3] = {y + 1.402 * cr, y - 0.344136 * cb - 0.714136 * cr, y + 1.772 * cb};
        for (int c = 0; c < 3; ++c)
            ASSERT_NEAR(std::clamp(rgb[c], 0.0, 255.0), normal.pixels[3 * i + c], 1.0)
                << "pixel " << i << " component " << c;
    }
}

} // namespace
} // namespace zendra::jpeg::test
