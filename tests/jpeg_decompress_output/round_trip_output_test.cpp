// Round trips through the compressor and the public decompression calls for
// what the output side decides: every scale with and without triangle
// upsampling (IDCT-internal upsampling up to 8/8, the separate, triangle or
// merged upsamplers above it) against the picture resampled to the output
// size, greyscale output of a colour stream, block smoothing in buffered
// passes of a progressive stream, and the VKM container's settings with
// their gains, through the kernels the master selects for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/containers/vkm_settings.h"
#include "jpeg/dct/inverse_dct_kernels.h"
#include "tests/jpeg_compress/compress_fixture.h"
#include "tests/jpeg_decompress_input/round_trip_support.h"

namespace zendra::jpeg::test {
namespace {

// The picture resampled to `out_w` x `out_h`: the mean of each output
// pixel's footprint when shrinking, bilinear interpolation when enlarging.
std::vector<uint8_t> resample(const std::vector<uint8_t>& picture, uint32_t w, uint32_t h,
                              int channels, uint32_t out_w, uint32_t out_h) {
    std::vector<uint8_t> out(size_t{out_w} * out_h * channels);
    auto at = [&](int x, int y, int c) {
        x = std::clamp(x, 0, int(w) - 1);
        y = std::clamp(y, 0, int(h) - 1);
        return double(picture[(size_t(y) * w + x) * channels + c]);
    };
    for (uint32_t y = 0; y < out_h; ++y)
        for (uint32_t x = 0; x < out_w; ++x)
            for (int c = 0; c < channels; ++c) {
                double v;
                if (out_w <= w) {
                    const int x0 = int(x * w / out_w),
                              x1 = std::max(x0 + 1, int((x + 1) * w / out_w));
                    const int y0 = int(y * h / out_h),
                              y1 = std::max(y0 + 1, int((y + 1) * h / out_h));
                    double sum = 0;
                    for (int yy = y0; yy < y1; ++yy)
                        for (int xx = x0; xx < x1; ++xx)
                            sum += at(xx, yy, c);
                    v = sum / ((x1 - x0) * (y1 - y0));
                } else {
                    const double sx = (x + 0.5) * w / out_w - 0.5, sy = (y + 0.5) * h / out_h - 0.5;
                    const int ix = int(std::floor(sx)), iy = int(std::floor(sy));
                    const double fx = sx - ix, fy = sy - iy;
                    v = (1 - fy) * ((1 - fx) * at(ix, iy, c) + fx * at(ix + 1, iy, c)) +
                        fy * ((1 - fx) * at(ix, iy + 1, c) + fx * at(ix + 1, iy + 1, c));
                }
                out[(size_t{y} * out_w + x) * channels + c] = uint8_t(std::lround(v));
            }
    return out;
}

struct ScaleCase {
    int numerator; // of 8
    int luma_h, luma_v;
};

// PSNR floors per scale against the resampled picture (a crude reference
// for shrinking, a closer one for enlarging).
double scale_floor_db(int numerator) {
    if (numerator == 1)
        return 24;
    if (numerator < 4)
        return 27;
    if (numerator < 8)
        return 30;
    return numerator == 8 ? 42 : 37;
}

class ScaledOutputTest : public DecoderTest, public ::testing::WithParamInterface<ScaleCase> {
  protected:
    DecodedImage decode(int numerator, bool triangle) {
        return decompress_all(
            &record,
            [&](DecompressRecord* r) {
                r->scale_numerator = uint32_t(numerator);
                r->scale_denominator = 8;
                r->triangle_upsampling = triangle;
            },
            5);
    }
};

// Up to 8/8 subsampled chroma is enlarged inside its inverse DCT, so the
// triangle filter changes nothing; above it the upsamplers work, and for
// chroma halved across the triangle filter comes closer to the picture than
// replication (chroma halved only down is always replicated).
TEST_P(ScaledOutputTest, MatchesThePictureResampledToTheOutputSize) {
    const ScaleCase& c = GetParam();
    CompressSettings s;
    s.width = 75;
    s.height = 53;
    s.luma_h = c.luma_h;
    s.luma_v = c.luma_v;
    const std::vector<uint8_t> picture = test_picture(s.width, s.height, 3);
    const std::vector<uint8_t> stream = compress_picture(picture, s);
    use_stream(stream);
    const DecodedImage triangle = decode(c.numerator, true);
    use_stream(stream);
    const DecodedImage plain = decode(c.numerator, false);
    ASSERT_EQ(triangle.width, (75u * c.numerator + 7) / 8);
    ASSERT_EQ(triangle.height, (53u * c.numerator + 7) / 8);
    const std::vector<uint8_t> reference =
        resample(picture, 75, 53, 3, triangle.width, triangle.height);
    const double triangle_db = psnr(triangle.pixels, reference);
    const double plain_db = psnr(plain.pixels, reference);
    EXPECT_GE(triangle_db, scale_floor_db(c.numerator));
    EXPECT_GE(plain_db, scale_floor_db(c.numerator));
    const bool filtered = c.numerator > 8 && c.luma_h == 2;
    if (filtered)
        EXPECT_GT(triangle_db, plain_db);
    else
        EXPECT_EQ(triangle.pixels, plain.pixels);
    EXPECT_TRUE(messages.warnings.empty());
}

std::vector<ScaleCase> scale_cases() {
    std::vector<ScaleCase> cases;
    for (int n = 1; n <= 16; ++n)
        for (auto [h, v] : {std::pair{2, 2}, std::pair{2, 1}, std::pair{1, 2}, std::pair{1, 1}})
            cases.push_back({n, h, v});
    return cases;
}

std::string scale_name(const ::testing::TestParamInfo<ScaleCase>& info) {
    const ScaleCase& c = info.param;
    return "scale" + std::to_string(c.numerator) + "_" + std::to_string(c.luma_h) + "x" +
           std::to_string(c.luma_v);
}

INSTANTIATE_TEST_SUITE_P(Scales, ScaledOutputTest, ::testing::ValuesIn(scale_cases()), scale_name);

// A colour stream shown in grey: the luma of the picture, with the chroma
// components neither transformed nor upsampled.
TEST_F(DecoderTest, GreyOutputOfAColourStreamIsItsLuma) {
    for (bool progressive_stream : {false, true}) {
        CompressSettings s;
        s.progressive = progressive_stream;
        const std::vector<uint8_t> picture = test_picture(s.width, s.height, 3);
        use_stream(compress_picture(picture, s));
        const DecodedImage image = decompress_all(
            &record, [](DecompressRecord* r) { r->output_colour_space = ColourSpace::greyscale; });
        ASSERT_EQ(image.channels, 1);
        std::vector<uint8_t> luma(size_t{s.width} * s.height);
        for (size_t i = 0; i < luma.size(); ++i)
            luma[i] = uint8_t(std::lround(0.299 * picture[3 * i] + 0.587 * picture[3 * i + 1] +
                                          0.114 * picture[3 * i + 2]));
        EXPECT_GE(psnr(image.pixels, luma), 40);
    }
}

// Every scan of a progressive stream shown in buffered-image mode; the
// images of the passes, in order.
std::vector<DecodedImage> decompress_each_scan(DecompressRecord* record, bool smoothing) {
    std::vector<DecodedImage> passes;
    while (read_stream_header(record, true) == header_suspended) {
    }
    record->buffered_mode = true;
    record->interblock_smoothing = smoothing;
    while (!begin_decompression(record)) {
    }
    for (int scan = 1; passes.size() < 64; scan = record->input_scan_index) {
        while (!begin_output_pass(record, scan)) {
        }
        DecodedImage image;
        image.width = record->out_width;
        image.height = record->out_height;
        image.channels = record->colour_component_count;
        const size_t stride = size_t{image.width} * image.channels;
        image.pixels.assign(stride * image.height, 0);
        while (record->output_row < record->out_height) {
            SampleRow row = image.pixels.data() + record->output_row * stride;
            decompress_rows(record, &row, 1);
        }
        while (!end_output_pass(record)) {
        }
        passes.push_back(std::move(image));
        if (is_input_complete(record) && scan >= record->input_scan_index)
            break;
    }
    while (!finish_decompression(record)) {
    }
    return passes;
}

// Smoothing fills in the low frequencies that early scans have not brought:
// it brings a pass showing only DC values closer to the picture, and it
// leaves the final pass, whose coefficients are all exact, as without it.
TEST_F(DecoderTest, BufferedPassesWithBlockSmoothing) {
    CompressSettings s;
    s.progressive = true;
    s.width = 96;
    s.height = 80;
    const std::vector<uint8_t> picture = test_picture(s.width, s.height, 3);
    const std::vector<uint8_t> stream = compress_picture(picture, s);
    use_stream(stream);
    const std::vector<DecodedImage> smoothed = decompress_each_scan(&record, true);
    use_stream(stream);
    const std::vector<DecodedImage> plain = decompress_each_scan(&record, false);
    use_stream(stream);
    const DecodedImage whole = decompress_all(&record, [](DecompressRecord*) {});
    ASSERT_EQ(smoothed.size(), plain.size());
    ASSERT_GE(smoothed.size(), 3u);
    EXPECT_EQ(smoothed.back().pixels, whole.pixels);
    EXPECT_EQ(plain.back().pixels, whole.pixels);
    const double smoothed_db = psnr(smoothed[0].pixels, picture);
    const double plain_db = psnr(plain[0].pixels, picture);
    EXPECT_GT(smoothed_db, plain_db + 3); // about 6.5 dB on this picture
    EXPECT_TRUE(messages.warnings.empty());
}

// The VKM container's stream, from its own settings code: progressive with
// optimised tables, quality 100 (every step 1) with gain 8001 on every
// table, floating-point DCT, input smoothing 10, luma sampled 2x2, 'D' as
// first byte.
std::vector<uint8_t> compress_vkm(const std::vector<uint8_t>& pixels, uint32_t width,
                                  uint32_t height) {
    TestCompressor compressor;
    CompressRecord& r = compressor.record;
    compressor.set_size(width, height);
    EXPECT_TRUE(SetVkmCompression(&r));
    std::vector<uint8_t> stream = compressor.compress(pixels);
    stream[0] = 'D';
    return stream;
}

// Decoded as the VKM container does (float DCT, 8/8, the gains from its
// marker), luma goes through the float 8x8 kernel and the chroma through the
// 16x16 integer kernel, whose steps 8.19 become 8; without the gains the
// picture is lost.
TEST_F(DecoderTest, VkmStreamWithGainsThroughTheKernelsTheMasterSelects) {
    const uint32_t width = 77, height = 45;
    const std::vector<uint8_t> picture = test_picture(width, height, 3);
    const std::vector<uint8_t> stream = compress_vkm(picture, width, height);
    for (uint16_t gain : {uint16_t{8001}, uint16_t{0}}) {
        use_stream(stream);
        ASSERT_EQ(read_header(), header_image);
        ApplyVkmDecodeSettings(&record);
        for (int slot = 0; slot < 3; ++slot)
            record.extension.quant_gain[slot] = gain;
        ASSERT_TRUE(begin_decompression(&record));
        EXPECT_EQ(record.inverse_dct->kernels[0], inverse_dct_8x8_float);
        EXPECT_EQ(record.inverse_dct->kernels[1], inverse_dct_16x16);
        EXPECT_EQ(record.inverse_dct->kernels[2], inverse_dct_16x16);
        EXPECT_EQ(static_cast<const int32_t*>(record.components[1].dct_multipliers)[0],
                  gain ? 8 : 1);
        std::vector<uint8_t> pixels(size_t{width} * height * 3);
        while (record.output_row < record.out_height) {
            SampleRow row = pixels.data() + size_t{record.output_row} * width * 3;
            decompress_rows(&record, &row, 1);
        }
        ASSERT_TRUE(finish_decompression(&record));
        if (gain)
            EXPECT_GE(psnr(pixels, picture), 38); // 42.4 dB on this picture
        else
            EXPECT_LT(psnr(pixels, picture), 20);
        EXPECT_TRUE(messages.warnings.empty());
    }
}

} // namespace
} // namespace zendra::jpeg::test
