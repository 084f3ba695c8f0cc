// Whole compressions read back with the reference decoder: coefficients
// against a direct transform, every coding of one image against the others,
// suspension, and the VKM settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "app/containers/vkm_settings.h"
#include "jpeg/dct/forward_dct_kernels.h"
#include "tests/jpeg_compress/coefficient_decoder.h"
#include "tests/jpeg_compress/compress_fixture.h"

namespace zendra::jpeg::test {
namespace {

// Compresses generated images, decodes the coefficients back and compares them with values worked
// out independently, with other codings of the same image, or with a stream made under different
// conditions. The direct tests rebuild each block's samples, edge repetition and smoothing
// included, run the same forward DCT kernel and quantise by hand. The coding tests apply a
// parameter set and then a coding to a fresh record and demand equal coefficients. Others check
// dummy blocks, restart markers, refused flushes and the container settings, and a seeded random
// sweep closes the set.
struct Scale {
    uint32_t numerator, denominator;
    int block;
};

// Samples of block (by, bx) of size n, the image's edges repeated.
std::vector<uint8_t> block_samples(const std::vector<uint8_t>& pixels, uint32_t width,
                                   uint32_t height, uint32_t by, uint32_t bx, int n) {
    std::vector<uint8_t> block(size_t(n) * n);
    // Coordinates are clamped to the last row and column. With width 37 and n = 8, block column 4
    // covers x = 32 to 39, and x = 37 to 39 all read column 36.
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            block[y * n + x] = pixels[std::min<uint32_t>(by * n + y, height - 1) * width +
                                      std::min<uint32_t>(bx * n + x, width - 1)];
    return block;
}

// A greyscale image's blocks are its samples (edges repeated) through the
// kernel of the block size, divided by 8 q with rounding, or with a gain g
// by 65536 x 8 q / g with the rounding term before the gain.
TEST(Pipeline, GreyscaleCoefficientsEqualTheDirectTransform) {
    // Gain 0 means no gain at all, not a factor of zero; 65535 is the largest value the 16-bit
    // field holds.
    for (uint16_t gain : {0, 8001, 65535}) {
        // The block size is 8 * denominator / numerator rounded up: 1/2 gives 16, 2/1 gives 4, and
        // 3/4 gives 10.67, so 11.
        for (Scale scale : {Scale{1, 1, 8}, Scale{1, 2, 16}, Scale{2, 1, 4}, Scale{3, 4, 11}}) {
            const uint32_t width = 37, height = 21;
            TestCompressor c(ColourSpace::greyscale, 1);
            c.set_size(width, height);
            c.record.scale_numerator = scale.numerator;
            c.record.scale_denominator = scale.denominator;
            c.record.extension.quant_gain[0] = gain;
            const std::vector<uint8_t> pixels = make_photo(width, height, 1);
            const DecodedStream decoded = decode_coefficients(c.compress(pixels));
            const int n = scale.block;
            const ForwardDctKernel kernel = find_forward_dct_kernel(n, n);
            ASSERT_NE(kernel, nullptr);
            const DecodedComponent& grey = decoded.components[0];
            // A partly filled block counts as a whole one: 37 samples make 5 blocks at n = 8 and 4
            // blocks at n = 11.
            EXPECT_EQ(grey.block_columns, (width + n - 1) / n);
            std::vector<SampleRow> rows(n);
            for (uint32_t by = 0; by < grey.block_rows; ++by) {
                for (uint32_t bx = 0; bx < grey.block_columns; ++bx) {
                    std::vector<uint8_t> block = block_samples(pixels, width, height, by, bx, n);
                    for (int y = 0; y < n; ++y)
                        rows[y] = block.data() + y * n;
                    // The workspace has 64 entries for every block size, because a stream block
                    // stores 64 coefficients even when it was made from 16x16 samples.
                    int32_t workspace[64];
                    kernel(workspace, rows.data(), 0);
                    const int16_t* coded = grey.block(by, bx);
                    for (int i = 0; i < 64; ++i) {
                        // The arithmetic is 64-bit because t * gain can pass the 32-bit range once
                        // t exceeds 32768 with a gain of 65535.
                        const int64_t d = 8 * decoded.quant_tables[0][i];
                        const int64_t t = std::abs(workspace[i]) + d / 2;
                        // Magnitudes are rounded and the sign put back later, so halves round away
                        // from zero. For a workspace value of -1000 and q = 16, d is 128 and t is
                        // 1064: without gain 1064 / 128 gives 8, coded as -8. With gain 8001, 1064
                        // * 8001 / 128 is 66508, and the shift by 16 leaves 1, coded as -1. The
                        // division binds tighter than the shift and must come first, as each step
                        // truncates.
                        const int64_t magnitude = gain == 0 ? t / d : t * gain / d >> 16;
                        ASSERT_EQ(coded[i], workspace[i] < 0 ? -magnitude : magnitude)
                            << "gain " << gain << " N=" << n << " block " << by << "," << bx
                            << " coefficient " << i;
                    }
                }
            }
        }
    }
}

// The floating-point method: x v + 16384.5 truncated, less 16384, with
// v = 1 / (8 q s(u) s(v)) (times g / 65536) rounded once to single precision.
TEST(Pipeline, FloatingPointCoefficientsEqualTheDirectTransform) {
    // These are the scale factors of the AAN fast DCT: 1 for index 0, otherwise sqrt(2) * cos(k *
    // pi / 16). The float kernel leaves them, and a factor of 8, in its output, so they are
    // divided out together with the quantiser.
    const double s[8] = {1.0, 1.387039845, 1.306562965, 1.175875602,
                         1.0, 0.785694958, 0.541196100, 0.275899379};
    for (uint16_t gain : {0, 8001}) {
        const uint32_t width = 29, height = 19;
        TestCompressor c(ColourSpace::greyscale, 1);
        c.set_size(width, height);
        c.record.dct_kind = DctMethod::floating_point;
        c.record.extension.quant_gain[0] = gain;
        const std::vector<uint8_t> pixels = make_photo(width, height, 1);
        const DecodedStream decoded = decode_coefficients(c.compress(pixels));
        const DecodedComponent& grey = decoded.components[0];
        SampleRow rows[8];
        for (uint32_t by = 0; by < grey.block_rows; ++by) {
            for (uint32_t bx = 0; bx < grey.block_columns; ++bx) {
                std::vector<uint8_t> block = block_samples(pixels, width, height, by, bx, 8);
                for (int y = 0; y < 8; ++y)
                    rows[y] = block.data() + y * 8;
                float workspace[64];
                forward_dct_8x8_float(workspace, rows, 0);
                for (int i = 0; i < 64; ++i) {
                    double v =
                        1.0 / (double(decoded.quant_tables[0][i]) * s[i / 8] * s[i % 8] * 8.0);
                    // The gain is applied while v is still a double. Rounding to float before this
                    // product as well as after it could change the last bit and tip a coefficient
                    // to its neighbour.
                    if (gain != 0)
                        v = v * (gain / 65536.0);
                    // The offset keeps the sum positive, so the truncating cast acts as a floor
                    // and the result is rounded to nearest. For -2.7 the sum is 16381.8, which
                    // truncates to 16381 and gives -3. A tie goes upward: -2.5 gives -2, where the
                    // integer method would give -3.
                    const double y = double(workspace[i]) * double(float(v)) + 16384.5;
                    ASSERT_EQ(grey.block(by, bx)[i], static_cast<int>(y) - 16384)
                        << gain << " " << by << "," << bx << " " << i;
                }
            }
        }
    }
}

// Smoothing through the context buffer: the rows above the image are copies
// of its first row, those below of its last, the columns right of it of its
// last column; every block is then the transform of the smoothed samples.
TEST(Pipeline, SmoothedGreyscaleEqualsTheFilterThenTheTransform) {
    // The heights cover a last block row that is partly filled (21), exactly one row of blocks
    // (8), a single line that is its own neighbour above and below (1) and several full rows (40).
    for (uint32_t height : {21u, 8u, 1u, 40u}) {
        const uint32_t width = 37;
        const int sf = 10;
        TestCompressor c(ColourSpace::greyscale, 1);
        c.set_size(width, height);
        c.record.smoothing = sf;
        const std::vector<uint8_t> pixels = make_photo(width, height, 1);
        const DecodedStream decoded = decode_coefficients(c.compress(pixels, 3));
        const DecodedComponent& grey = decoded.components[0];
        // p does the edge repetition for any coordinate, so the filter may ask for row -1 or for
        // rows below the image.
        auto p = [&](int64_t x, int64_t y) {
            return int32_t{pixels[std::clamp<int64_t>(y, 0, height - 1) * width +
                                  std::clamp<int64_t>(x, 0, width - 1)]};
        };
        const uint32_t out = grey.block_columns * 8;
        auto smoothed = [&](int64_t x, int64_t y) {
            int32_t neighbours = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (dx != 0 || dy != 0)
                        neighbours += p(std::clamp<int64_t>(x + dx, 0, out - 1), y + dy);
            // The weights add up to 65536, so flat areas keep their value: for sf = 10 the centre
            // has 60416 and the eight neighbours 640 each. A sample of 200 among neighbours of 100
            // becomes (12083200 + 512000 + 32768) >> 16 = 192.
            return (p(x, y) * (65536 - 512 * sf) + neighbours * 64 * sf + 32768) >> 16;
        };
        SampleRow rows[8];
        for (uint32_t by = 0; by < grey.block_rows; ++by) {
            for (uint32_t bx = 0; bx < grey.block_columns; ++bx) {
                uint8_t block[64];
                for (int y = 0; y < 8; ++y) {
                    rows[y] = block + 8 * y;
                    // Narrowing to a byte loses nothing: with non-negative weights that add up to
                    // one, the filtered value stays between 0 and 255.
                    for (int x = 0; x < 8; ++x)
                        block[8 * y + x] = static_cast<uint8_t>(smoothed(bx * 8 + x, by * 8 + y));
                }
                int32_t workspace[64];
                forward_dct_8x8_integer(workspace, rows, 0);
                for (int i = 0; i < 64; ++i) {
                    const int d = 8 * decoded.quant_tables[0][i];
                    const int magnitude = (std::abs(workspace[i]) + d / 2) / d;
                    ASSERT_EQ(grey.block(by, bx)[i], workspace[i] < 0 ? -magnitude : magnitude)
                        << height << " " << by << "," << bx << " " << i;
                }
            }
        }
    }
}

// The VKM settings on a colour image against every step written out:
// colour conversion, smoothing (luminance full size, chrominance 2:1 both
// ways) with the image's edges repeated, the floating-point transform and
// quantisation with the gain, read back from the progressive stream.
TEST(Pipeline, VkmSettingsEqualEveryStepWrittenOut) {
    const uint32_t width = 45, height = 27;
    const int sf = 10;
    const uint16_t gain = 8001;
    TestCompressor c;
    c.set_size(width, height);
    CompressRecord& r = c.record;
    r.dct_kind = DctMethod::floating_point;
    r.smoothing = sf;
    // At quality 100 every quantiser entry is 1, which is why the expected value further down
    // divides by 1.0 and not by a decoded table entry.
    set_quality_both(&r, 100, false);
    set_progressive_script(&r);
    for (int t = 0; t < 3; ++t)
        r.extension.quant_gain[t] = gain;
    const std::vector<uint8_t> pixels = make_photo(width, height, 3);
    const DecodedStream decoded = decode_coefficients(c.compress(pixels, 4));

    // Y, Cb, Cr of every pixel, read with the edges repeated.
    std::vector<int32_t> planes[3];
    for (auto& plane : planes)
        plane.resize(size_t{width} * height);
    for (size_t i = 0; i < size_t{width} * height; ++i) {
        const int red = pixels[3 * i], green = pixels[3 * i + 1], blue = pixels[3 * i + 2];
        // The luminance weights add up to 65536, so a grey pixel keeps its value; 32768 rounds to
        // nearest.
        planes[0][i] = (19595 * red + 38470 * green + 7471 * blue + 32768) >> 16;
        // The chrominance weights add up to 0, so grey gives 8421375 >> 16 = 128. That offset is
        // 128 * 65536 + 32767, one short of a full half: pure blue then gives 16777215 >> 16 =
        // 255, where a full half would reach 256.
        planes[1][i] = (-11059 * red - 21709 * green + 32768 * blue + 8421375) >> 16;
        planes[2][i] = (32768 * red - 27439 * green - 5329 * blue + 8421375) >> 16;
    }
    auto p = [&](int plane, int64_t x, int64_t y) {
        return planes[plane][std::clamp<int64_t>(y, 0, height - 1) * width +
                             std::clamp<int64_t>(x, 0, width - 1)];
    };
    const int64_t luma_out = decoded.components[0].block_columns * 8;
    auto luma = [&](int64_t x, int64_t y) {
        int32_t neighbours = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (dx != 0 || dy != 0)
                    neighbours += p(0, std::clamp<int64_t>(x + dx, 0, luma_out - 1), y + dy);
        return (p(0, x, y) * (65536 - 512 * sf) + neighbours * 64 * sf + 32768) >> 16;
    };
    // Chrominance has its own padded width. At width 45 it has 23 real samples, hence 3 blocks and
    // 24 columns, against 48 columns of luminance.
    const int64_t chroma_out = decoded.components[1].block_columns * 8;
    auto chroma = [&](int plane, int64_t j, int64_t i) {
        // Output sample (j, i) averages source columns 2j and 2j + 1 of rows 2i and 2i + 1. In the
        // first and last output columns the outer neighbour is the pixel pair's own edge column;
        // above and below, p clamps the row.
        const int64_t c0 = 2 * j, c1 = c0 + 1;
        const int64_t left = j == 0 ? c0 : c0 - 1;
        const int64_t right = j + 1 == chroma_out ? c1 : c1 + 1;
        const int64_t r0 = 2 * i, r1 = r0 + 1, above = r0 - 1, below = r1 + 1;
        // member holds the four averaged pixels, edge the eight that touch their sides and corner
        // the four diagonal ones; an edge pixel counts twice as much as a corner.
        const int32_t member =
            p(plane, c0, r0) + p(plane, c1, r0) + p(plane, c0, r1) + p(plane, c1, r1);
        const int32_t edge = p(plane, c0, above) + p(plane, c1, above) + p(plane, c0, below) +
                             p(plane, c1, below) + p(plane, left, r0) + p(plane, right, r0) +
                             p(plane, left, r1) + p(plane, right, r1);
        const int32_t corner = p(plane, left, above) + p(plane, right, above) +
                               p(plane, left, below) + p(plane, right, below);
        // The weights again add up to 65536. For sf = 10 they are 4 * 15584 for the members, 8 *
        // 320 for the edges and 4 * 160 for the corners: 62336 + 2560 + 640.
        return (member * (16384 - 80 * sf) + (2 * edge + corner) * 16 * sf + 32768) >> 16;
    };

    const double s[8] = {1.0, 1.387039845, 1.306562965, 1.175875602,
                         1.0, 0.785694958, 0.541196100, 0.275899379};
    for (int comp = 0; comp < 3; ++comp) {
        const DecodedComponent& component = decoded.components[comp];
        for (uint32_t by = 0; by < component.block_rows; ++by) {
            for (uint32_t bx = 0; bx < component.block_columns; ++bx) {
                uint8_t block[64];
                SampleRow rows[8];
                for (int y = 0; y < 8; ++y) {
                    rows[y] = block + 8 * y;
                    for (int x = 0; x < 8; ++x)
                        block[8 * y + x] =
                            static_cast<uint8_t>(comp == 0 ? luma(bx * 8 + x, by * 8 + y)
                                                           : chroma(comp, bx * 8 + x, by * 8 + y));
                }
                float workspace[64];
                forward_dct_8x8_float(workspace, rows, 0);
                for (int i = 0; i < 64; ++i) {
                    const double v = 1.0 / (1.0 * s[i / 8] * s[i % 8] * 8.0) * (gain / 65536.0);
                    const double y = double(workspace[i]) * double(float(v)) + 16384.5;
                    ASSERT_EQ(component.block(by, bx)[i], static_cast<int>(y) - 16384)
                        << comp << " " << by << "," << bx << " " << i;
                }
            }
        }
    }
}

// An 8x8 block of 128 codes as DC category 0 and EOB: 00 1010 and two fill
// bits with the standard tables; one 0 bit each with optimised ones.
TEST(Pipeline, GreyBlockEntropyBytes) {
    for (bool optimised : {false, true}) {
        TestCompressor c(ColourSpace::greyscale, 1);
        c.set_size(8, 8);
        c.record.optimise_huffman = optimised;
        // 128 is the level shift of 8-bit samples, so the block becomes all zeros before the
        // transform and has neither a DC difference nor AC values.
        const auto segments = walk_markers(c.compress(std::vector<uint8_t>(64, 128)));
        // The last segment is EOI, so the only scan is the one before it; its entropy field holds
        // the coded bytes that follow the SOS header.
        const Segment& scan = segments[segments.size() - 2];
        ASSERT_EQ(scan.code, 0xDA);
        EXPECT_EQ(scan.entropy,
                  std::vector<uint8_t>{static_cast<uint8_t>(optimised ? 0x3F : 0x2B)});
    }
}

// A parameter set may change the coefficients, since it touches sampling, transform, scale,
// smoothing, gain or quality; its name labels a failure.
struct Configuration {
    const char* name;
    std::function<void(CompressRecord&)> apply;
};

// Only components 0 and 1 are set. Component 2 keeps its default 1x1, so a set that gives
// component 1 other factors leaves the two chrominance planes with different sampling.
void sampling(CompressRecord& r, int h0, int v0, int h1 = 1, int v1 = 1) {
    r.components[0].h_sampling = h0;
    r.components[0].v_sampling = v0;
    r.components[1].h_sampling = h1;
    r.components[1].v_sampling = v1;
}

// The list is a function-local static, built on the first call, so the returned reference stays
// valid and the tests share one copy. The first entry changes nothing and stands for the default
// record.
const std::vector<Configuration>& parameter_sets() {
    static const std::vector<Configuration> sets = {
        {"4:2:0 integer", [](CompressRecord&) {}},
        {"4:4:4", [](CompressRecord& r) { sampling(r, 1, 1); }},
        {"4:2:2", [](CompressRecord& r) { sampling(r, 2, 1); }},
        {"1x2", [](CompressRecord& r) { sampling(r, 1, 2); }},
        {"4x1", [](CompressRecord& r) { sampling(r, 4, 1); }},
        {"3x1 box", [](CompressRecord& r) { sampling(r, 3, 1); }},
        {"2x2 chroma 2x1", [](CompressRecord& r) { sampling(r, 2, 2, 2, 1); }},
        {"float", [](CompressRecord& r) { r.dct_kind = DctMethod::floating_point; }},
        {"fast", [](CompressRecord& r) { r.dct_kind = DctMethod::fast_integer; }},
        {"float smoothed",
         [](CompressRecord& r) {
             r.dct_kind = DctMethod::floating_point;
             r.smoothing = 10;
         }},
        {"integer smoothed", [](CompressRecord& r) { r.smoothing = 30; }},
        {"4:2:2 smoothed float",
         [](CompressRecord& r) {
             sampling(r, 2, 1);
             r.smoothing = 10;
             r.dct_kind = DctMethod::floating_point;
         }},
        {"scale 1/2",
         [](CompressRecord& r) {
             r.scale_numerator = 1;
             r.scale_denominator = 2;
         }},
        {"scale 2/1", [](CompressRecord& r) { r.scale_numerator = 2; }},
        {"scale 5/8",
         [](CompressRecord& r) {
             r.scale_numerator = 5;
             r.scale_denominator = 8;
         }},
        {"gains",
         [](CompressRecord& r) {
             r.extension.quant_gain[0] = 8001;
             r.extension.quant_gain[1] = 30000;
         }},
        {"float gains",
         [](CompressRecord& r) {
             r.dct_kind = DctMethod::floating_point;
             r.extension.quant_gain[0] = 8001;
             r.extension.quant_gain[1] = 8001;
         }},
        {"quality 100", [](CompressRecord& r) { set_quality_both(&r, 100, false); }},
        {"quality 5", [](CompressRecord& r) { set_quality_both(&r, 5, false); }},
    };
    return sets;
}

// A coding may change only how coefficients are written: Huffman tables, scans or restart markers.
// An entry that altered sampling or quantisation would make the comparison with the plain stream
// fail.
struct Coding {
    const char* name;
    std::function<void(CompressRecord&)> apply;
};

// The default sequential coding is left out because it is the reference the entries are compared
// with.
const std::vector<Coding>& codings() {
    static const std::vector<Coding> list = {
        {"optimised", [](CompressRecord& r) { r.optimise_huffman = true; }},
        {"progressive", [](CompressRecord& r) { set_progressive_script(&r); }},
        {"restart every MCU", [](CompressRecord& r) { r.restart_spacing = 1; }},
        {"restart rows, optimised",
         [](CompressRecord& r) {
             r.restart_rows = 1;
             r.optimise_huffman = true;
         }},
        {"progressive with restarts",
         [](CompressRecord& r) {
             set_progressive_script(&r);
             // The interval counts MCUs of the current scan, and in a scan of one component an MCU
             // is a single block. The same 3 therefore spans less of the image in the AC scans
             // than in the interleaved DC scans.
             r.restart_spacing = 3;
         }},
    };
    return list;
}

DecodedStream compress_and_decode(uint32_t width, uint32_t height,
                                  const std::function<void(CompressRecord&)>& parameters,
                                  const std::function<void(CompressRecord&)>& coding) {
    TestCompressor c;
    c.set_size(width, height);
    parameters(c.record);
    // An empty function selects the default coding; calling it without this check would throw
    // std::bad_function_call.
    if (coding)
        coding(c.record);
    return decode_coefficients(c.compress(make_photo(width, height, 3), 5));
}

// Every coding of the same parameters carries the same coefficients.
TEST(Pipeline, EveryCodingCarriesTheSameCoefficients) {
    // With 16x16 MCUs, 45x29 leaves partial MCUs on both edges, 16x16 fills exactly one, and 1x1
    // is almost all padding.
    for (const auto& [width, height] : {std::pair<uint32_t, uint32_t>{45, 29}, {16, 16}, {1, 1}}) {
        for (const Configuration& set : parameter_sets()) {
            SCOPED_TRACE(std::string(set.name) + " " + std::to_string(width) + "x" +
                         std::to_string(height));
            const DecodedStream plain = compress_and_decode(width, height, set.apply, nullptr);
            // Both sequential frame codes are accepted because the quality 5 set has table entries
            // above 255, which turn the frame into SOF1.
            EXPECT_EQ(plain.frame_code == 0xC0 || plain.frame_code == 0xC1, true);
            for (const Coding& coding : codings()) {
                SCOPED_TRACE(coding.name);
                const DecodedStream other =
                    compress_and_decode(width, height, set.apply, coding.apply);
                ASSERT_EQ(other.components.size(), plain.components.size());
                for (size_t i = 0; i < plain.components.size(); ++i)
                    EXPECT_EQ(other.components[i].coefficients, plain.components[i].coefficients)
                        << "component " << i;
            }
        }
    }
}

// Right and bottom dummy blocks carry only a DC: a right dummy that of the
// real block before it, a bottom dummy that of the last block of the MCU's
// row above.
TEST(Pipeline, DummyBlocksCopyTheDcOfTheirNeighbours) {
    for (bool buffered : {false, true}) {
        TestCompressor c;
        // At 2x2 sampling, 17x7 needs two MCUs. Luminance has 3 real blocks in one row, while the
        // MCUs hold 4 columns and 2 rows, so column 3 and the whole second row are dummies.
        c.set_size(17, 7);
        c.record.optimise_huffman = buffered;
        const DecodedStream d = decode_coefficients(c.compress(make_photo(17, 7, 3)));
        const DecodedComponent& luma = d.components[0];
        ASSERT_EQ(luma.block_columns, 3u);
        ASSERT_EQ(luma.block_rows, 1u);
        EXPECT_EQ(luma.stride, 4u);
        EXPECT_EQ(luma.block(0, 3)[0], luma.block(0, 2)[0]);
        // x | 1 is the right-hand block of the MCU that x belongs to: 0 and 1 give 1, 2 and 3 give
        // 3. Block (0, 3) is itself a dummy, so the second MCU's bottom blocks end up with the DC
        // of block (0, 2).
        for (uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(luma.block(1, x)[0], luma.block(0, x | 1)[0]);
        for (int i = 1; i < 64; ++i) {
            EXPECT_EQ(luma.block(0, 3)[i], 0);
            EXPECT_EQ(luma.block(1, 0)[i], 0);
        }
    }
}

// The bottom dummy rows follow each MCU's own last block above, not one
// value for the whole row.
TEST(Pipeline, BottomDummiesFollowEachMcu) {
    TestCompressor c;
    c.set_size(32, 8);
    c.record.optimise_huffman = true;
    // Each MCU is 16 pixels wide, so the first is dark and the second bright. The width fills
    // both; only the lower block row is made of dummies.
    std::vector<uint8_t> pixels =
        make_image(32, 8, 3, [](uint32_t x, uint32_t, int) { return x < 16 ? 20 : 230; });
    const DecodedStream d = decode_coefficients(c.compress(pixels));
    const DecodedComponent& luma = d.components[0];
    // The two source values must differ, or the checks below would also pass if one value filled
    // the whole row.
    EXPECT_NE(luma.block(0, 1)[0], luma.block(0, 3)[0]);
    EXPECT_EQ(luma.block(1, 0)[0], luma.block(0, 1)[0]);
    EXPECT_EQ(luma.block(1, 2)[0], luma.block(0, 3)[0]);
}

TEST(Pipeline, RestartMarkersAreCountedAndNumbered) {
    TestCompressor c;
    c.set_size(64, 48); // 4 x 3 MCUs
    // One restart per MCU row gives an interval of 4 MCUs. Markers stand between intervals and not
    // after the last, so three rows give two.
    c.record.restart_rows = 1;
    const DecodedStream d = decode_coefficients(c.compress(make_photo(64, 48, 3)));
    EXPECT_EQ(d.restart_markers, 2);
}

// A destination that refuses flushes now and then, with the caller calling
// again as it must: the stream is the same as without refusals. (A refused
// MCU is coded again from its start, so a suspending destination's buffer
// must hold a whole MCU.)
TEST(Suspension, RefusedFlushesLeaveTheStreamUnchanged) {
    const uint32_t width = 203, height = 121;
    const std::vector<uint8_t> pixels = make_photo(width, height, 3);
    TestCompressor reference(ColourSpace::rgb, 3, 1024);
    reference.set_size(width, height);
    reference.record.restart_rows = 2;
    const std::vector<uint8_t> expected = reference.compress(pixels);

    for (int period : {2, 3, 7}) {
        TestCompressor c(ColourSpace::rgb, 3, 1024);
        c.set_size(width, height);
        c.record.restart_rows = 2;
        // The compressor is driven call by call here because the caller has to see short counts
        // and offer the remaining rows again.
        begin_compression(&c.record, true);
        std::vector<uint8_t> copy = pixels;
        std::vector<SampleRow> rows = c.rows_of(copy);
        // Headers cannot suspend; refuse only within the entropy-coded data.
        int flushes = 0;
        bool refusing = true;
        // Only flushes past the first 1024 output bytes are counted, and each period-th one is
        // refused. The periods are above 1, so the flush after a refusal goes through and the loop
        // can advance.
        c.destination.refuse = [&] {
            return refusing && c.destination.output.size() > 1024 && ++flushes % period == 0;
        };
        int short_calls = 0;
        for (int calls = 0; c.record.rows_accepted < height; ++calls) {
            // The cap turns a compressor that stops advancing into a test failure instead of an
            // endless loop.
            ASSERT_LT(calls, 10000) << "rows " << c.record.rows_accepted;
            const uint32_t left = height - c.record.rows_accepted;
            const uint32_t given = std::min<uint32_t>(left, 9);
            // The offer starts at rows_accepted, so rows left over from a short call are offered
            // again and none is skipped or sent twice.
            const uint32_t taken =
                compress_rows(&c.record, rows.data() + c.record.rows_accepted, given);
            short_calls += taken < given;
        }
        // finish_compression is called once, with no retry loop around it, so refusals have to end
        // first.
        refusing = false;
        finish_compression(&c.record);
        // Without at least one refusal and one short call, equal output would prove nothing about
        // suspension.
        EXPECT_GT(c.destination.refusals, 0) << period;
        EXPECT_GT(short_calls, 0) << period;
        EXPECT_EQ(c.destination.output, expected) << period;
    }
}

// The settings of the VKM container, from its own settings code: quality
// 100, optimised tables, the standard progressive script, the floating-point
// DCT, smoothing 10, sampling 2x2,1x1,1x1, gains 8001 and the 18-byte MXLQ
// segment.
TEST(VkmSettings, ProduceTheContainersMarkerSequence) {
    const uint32_t width = 300, height = 200;
    TestCompressor c;
    c.set_size(width, height);
    CompressRecord& r = c.record;
    ASSERT_TRUE(SetVkmCompression(&r));
    // Width and height are two bytes each, high byte first: 300 is 1, 44 and 200 is 0, 200. The
    // three pairs 0x1F, 0x41 are the gain 8001. Both sizes must stay compile-time constants, since
    // a braced list rejects narrowing to uint8_t otherwise.
    const uint8_t mxlq[18] = {'M',        'X',         'L',         'Q',          0,    0,
                              width >> 8, width & 255, height >> 8, height & 255, 8,    0x30,
                              0x1F,       0x41,        0x1F,        0x41,         0x1F, 0x41};
    // The hook must be set before compress is called; the expected sequence has the segment right
    // after JFIF and ahead of the first table.
    c.before_rows = [&] { WriteVkmMarker(&r); };
    const std::vector<uint8_t> stream = c.compress(make_photo(width, height, 3), 16);
    const std::vector<Segment> segments = walk_markers(stream);

    const std::vector<int> expected = {
        0xD8, 0xE0, 0xE9,                   // SOI, JFIF, MXLQ
        0xDB, 0xDB, 0xC2, 0xC4, 0xC4, 0xDA, // tables, frame, DC tables of scan 1, SOS
        0xC4, 0xDA, 0xC4, 0xDA, 0xC4, 0xDA, 0xC4, 0xDA, 0xC4, 0xDA,
        0xDA, // the DC refinement: no table
        0xC4, 0xDA, 0xC4, 0xDA, 0xC4, 0xDA, 0xD9};
    EXPECT_EQ(marker_codes(segments), expected);
    EXPECT_EQ(segments[2].data, std::vector<uint8_t>(mxlq, mxlq + 18));
    // The offset points at the marker's 0xFF byte, so the length follows two bytes later. It
    // counts itself: 18 + 2 = 20.
    EXPECT_EQ((stream[segments[2].offset + 2] << 8) | stream[segments[2].offset + 3], 20);
    for (int i : {3, 4}) {
        EXPECT_EQ(segments[i].data.size(), 65u); // 8-bit tables of ones
        EXPECT_EQ(segments[i].data[0], i - 3);
        for (int k = 1; k < 65; ++k)
            EXPECT_EQ(segments[i].data[k], 1);
    }
    EXPECT_EQ(segments[5].data,
              (std::vector<uint8_t>{8, 0, 200, 1, 44, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1}));
    EXPECT_EQ(segments[6].data[0], 0x00); // DC 0, then DC 1
    EXPECT_EQ(segments[7].data[0], 0x01);
    // The high digit 1 marks an AC table, the low digit its slot: 0 for luminance, 1 for
    // chrominance. Slots come back because each AC scan brings its own optimised table.
    const std::vector<int> ac_tables = {0x10, 0x11, 0x11, 0x10, 0x10, 0x11, 0x11, 0x10};
    std::vector<int> seen;
    // Index 9 is the first segment after the opening scan's SOS, which skips the two DC tables at
    // 6 and 7.
    for (size_t i = 9; i < segments.size(); ++i)
        if (segments[i].code == 0xC4)
            seen.push_back(segments[i].data[0]);
    EXPECT_EQ(seen, ac_tables);
    // It decodes as a complete progressive stream.
    const DecodedStream d = decode_coefficients(stream);
    EXPECT_EQ(d.scans, 10);
    EXPECT_EQ(d.frame_code, 0xC2);
}

} // namespace
} // namespace zendra::jpeg::test

namespace zendra::jpeg::test {
namespace {

// Random parameter sets (sampling, DCT method, scale, smoothing, restarts,
// sizes): a sequential stream with standard tables and a progressive one
// with restarts carry the same coefficients, or both refuse the parameters
// with the same message.
TEST(Pipeline, RandomParameterSetsCodeConsistently) {
    // The seed is fixed, so each run of the test sees the same cases. Adding, removing or
    // reordering a call of next changes all cases after it.
    uint32_t seed = 20261221;
    auto next = [&](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        // In a generator modulo 2^32 the low bits repeat after short periods, the lowest one
        // simply alternating, so eight are dropped before the remainder. n must not be 0.
        return (seed >> 8) % n;
    };
    int coded = 0;
    for (int round = 0; round < 300; ++round) {
        const uint32_t width = 1 + next(70), height = 1 + next(50);
        // Luminance any factors, chrominance factors that divide them (and
        // now and then any factors at all).
        int sampling[3][2];
        // Component 0 has to be drawn first, as the others are fitted to its factors.
        for (int i = 0; i < 3; ++i) {
            for (int axis = 0; axis < 2; ++axis) {
                int& f = sampling[i][axis];
                f = 1 + static_cast<int>(next(4));
                // Seven times in eight the factor is lowered until it divides luminance's: with 4
                // there, a drawn 3 becomes 2. The loop ends at 1 at the latest.
                if (i > 0 && next(8) != 0)
                    while (sampling[0][axis] % f != 0)
                        --f;
            }
        }
        const DctMethod method = static_cast<DctMethod>(next(3));
        // Scaled block sizes have the integer method only: scale now and then.
        const bool scaled = next(3) == 0;
        const uint32_t numerator = scaled ? 1 + next(16) : 1;
        const uint32_t denominator = scaled ? 1 + next(8) : 1;
        const int smoothing = next(3) == 0 ? static_cast<int>(next(101)) : 0;
        const std::vector<uint8_t> pixels = make_photo(width, height, 3);
        // run draws from the shared generator too, so two runs of one round may get different
        // values for compress's second argument; the coefficients must not depend on it.
        auto run = [&](bool progressive) {
            TestCompressor c;
            c.set_size(width, height);
            for (int i = 0; i < 3; ++i) {
                c.record.components[i].h_sampling = sampling[i][0];
                c.record.components[i].v_sampling = sampling[i][1];
            }
            c.record.dct_kind = method;
            c.record.scale_numerator = numerator;
            c.record.scale_denominator = denominator;
            c.record.smoothing = smoothing;
            if (progressive) {
                set_progressive_script(&c.record);
                c.record.restart_spacing = 1 + next(5);
            }
            return decode_coefficients(c.compress(pixels, 1 + next(9)));
        };
        SCOPED_TRACE(::testing::Message()
                     << width << "x" << height << " sampling " << sampling[0][0] << "x"
                     << sampling[0][1] << "," << sampling[1][0] << "x" << sampling[1][1] << ","
                     << sampling[2][0] << "x" << sampling[2][1] << " method "
                     << static_cast<int>(method) << " scale " << numerator << "/" << denominator
                     << " smoothing " << smoothing);
        // -1 stands for no refusal and works because it lies below the error codes tested for.
        int refused = -1;
        DecodedStream sequential;
        try {
            sequential = run(false);
        } catch (const EngineError& e) {
            refused = e.code();
        }
        if (refused >= 0) {
            // Fractional sampling, too many blocks per MCU, or a block size
            // without a kernel for the method.
            EXPECT_TRUE(refused == 40 || refused == 15 || refused == 50) << refused;
            // The progressive run must fail with the same number, so a refusal depends on the
            // parameters and not on the coding.
            EXPECT_EQ(fatal_code([&] { run(true); }), refused);
            continue;
        }
        const DecodedStream progressive = run(true);
        ASSERT_EQ(progressive.components.size(), 3u);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(progressive.components[i].coefficients, sequential.components[i].coefficients)
                << "component " << i;
        ++coded;
    }
    // Refused rounds skip the comparison, so this floor keeps the test from passing when nearly
    // all 300 are refused.
    EXPECT_GT(coded, 60);
}

} // namespace
} // namespace zendra::jpeg::test
