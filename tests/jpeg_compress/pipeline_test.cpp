// Whole compressions read back with the reference decoder: coefficients
// against a direct transform, every coding of one image against the others,
// suspension, and the VKM settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "jpeg/dct/forward_dct_kernels.h"
#include "tests/jpeg_compress/coefficient_decoder.h"
#include "tests/jpeg_compress/compress_fixture.h"

namespace zendra::jpeg::test {
namespace {

struct Scale {
    uint32_t numerator, denominator;
    int block;
};

// A greyscale image's blocks are its samples (edges repeated) through the
// kernel of the block size, divided by 8 q with rounding.
TEST(Pipeline, GreyscaleCoefficientsEqualTheDirectTransform) {
    for (Scale scale : {Scale{1, 1, 8}, Scale{1, 2, 16}, Scale{2, 1, 4}, Scale{3, 4, 11}}) {
        const uint32_t width = 37, height = 21;
        TestCompressor c(ColourSpace::greyscale, 1);
        c.set_size(width, height);
        c.record.scale_numerator = scale.numerator;
        c.record.scale_denominator = scale.denominator;
        const std::vector<uint8_t> pixels = make_photo(width, height, 1);
        const DecodedStream decoded = decode_coefficients(c.compress(pixels));
        const int n = scale.block;
        const ForwardDctKernel kernel = find_forward_dct_kernel(n, n);
        ASSERT_NE(kernel, nullptr);
        const DecodedComponent& grey = decoded.components[0];
        EXPECT_EQ(grey.block_columns, (width + n - 1) / n);
        std::vector<uint8_t> block(size_t(n) * n);
        std::vector<SampleRow> rows(n);
        for (uint32_t by = 0; by < grey.block_rows; ++by) {
            for (uint32_t bx = 0; bx < grey.block_columns; ++bx) {
                for (int y = 0; y < n; ++y) {
                    rows[y] = block.data() + y * n;
                    const uint32_t sy = std::min<uint32_t>(by * n + y, height - 1);
                    for (int x = 0; x < n; ++x) {
                        const uint32_t sx = std::min<uint32_t>(bx * n + x, width - 1);
                        block[y * n + x] = pixels[sy * width + sx];
                    }
                }
                int32_t workspace[64];
                kernel(workspace, rows.data(), 0);
                const int16_t* coded = grey.block(by, bx);
                for (int i = 0; i < 64; ++i) {
                    const int d = 8 * decoded.quant_tables[0][i];
                    const int magnitude = (std::abs(workspace[i]) + d / 2) / d;
                    ASSERT_EQ(coded[i], workspace[i] < 0 ? -magnitude : magnitude)
                        << "N=" << n << " block " << by << "," << bx << " coefficient " << i;
                }
            }
        }
    }
}

struct Configuration {
    const char* name;
    std::function<void(CompressRecord&)> apply;
};

void sampling(CompressRecord& r, int h0, int v0, int h1 = 1, int v1 = 1) {
    r.components[0].h_sampling = h0;
    r.components[0].v_sampling = v0;
    r.components[1].h_sampling = h1;
    r.components[1].v_sampling = v1;
}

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
        {"float smoothed", [](CompressRecord& r) {
             r.dct_kind = DctMethod::floating_point;
             r.smoothing = 10;
         }},
        {"integer smoothed", [](CompressRecord& r) { r.smoothing = 30; }},
        {"4:2:2 smoothed float", [](CompressRecord& r) {
             sampling(r, 2, 1);
             r.smoothing = 10;
             r.dct_kind = DctMethod::floating_point;
         }},
        {"scale 1/2", [](CompressRecord& r) {
             r.scale_numerator = 1;
             r.scale_denominator = 2;
         }},
        {"scale 2/1", [](CompressRecord& r) { r.scale_numerator = 2; }},
        {"scale 5/8", [](CompressRecord& r) {
             r.scale_numerator = 5;
             r.scale_denominator = 8;
         }},
        {"gains", [](CompressRecord& r) {
             r.extension.quant_gain[0] = 8001;
             r.extension.quant_gain[1] = 30000;
         }},
        {"float gains", [](CompressRecord& r) {
             r.dct_kind = DctMethod::floating_point;
             r.extension.quant_gain[0] = 8001;
             r.extension.quant_gain[1] = 8001;
         }},
        {"quality 100", [](CompressRecord& r) { set_quality_both(&r, 100, false); }},
        {"quality 5", [](CompressRecord& r) { set_quality_both(&r, 5, false); }},
    };
    return sets;
}

struct Coding {
    const char* name;
    std::function<void(CompressRecord&)> apply;
};

const std::vector<Coding>& codings() {
    static const std::vector<Coding> list = {
        {"optimised", [](CompressRecord& r) { r.optimise_huffman = true; }},
        {"progressive", [](CompressRecord& r) { set_progressive_script(&r); }},
        {"restart every MCU", [](CompressRecord& r) { r.restart_spacing = 1; }},
        {"restart rows, optimised", [](CompressRecord& r) {
             r.restart_rows = 1;
             r.optimise_huffman = true;
         }},
        {"progressive with restarts", [](CompressRecord& r) {
             set_progressive_script(&r);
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
    if (coding) coding(c.record);
    return decode_coefficients(c.compress(make_photo(width, height, 3), 5));
}

// Every coding of the same parameters carries the same coefficients.
TEST(Pipeline, EveryCodingCarriesTheSameCoefficients) {
    for (const auto& [width, height] : {std::pair<uint32_t, uint32_t>{45, 29}, {16, 16}, {1, 1}}) {
        for (const Configuration& set : parameter_sets()) {
            SCOPED_TRACE(std::string(set.name) + " " + std::to_string(width) + "x" +
                         std::to_string(height));
            const DecodedStream plain = compress_and_decode(width, height, set.apply, nullptr);
            EXPECT_EQ(plain.frame_code == 0xC0 || plain.frame_code == 0xC1, true);
            for (const Coding& coding : codings()) {
                SCOPED_TRACE(coding.name);
                const DecodedStream other = compress_and_decode(width, height, set.apply, coding.apply);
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
        c.set_size(17, 7);
        c.record.optimise_huffman = buffered;
        const DecodedStream d = decode_coefficients(c.compress(make_photo(17, 7, 3)));
        const DecodedComponent& luma = d.components[0];
        ASSERT_EQ(luma.block_columns, 3u);
        ASSERT_EQ(luma.block_rows, 1u);
        EXPECT_EQ(luma.stride, 4u);
        EXPECT_EQ(luma.block(0, 3)[0], luma.block(0, 2)[0]);
        for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(luma.block(1, x)[0], luma.block(0, x | 1)[0]);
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
    std::vector<uint8_t> pixels = make_image(32, 8, 3, [](uint32_t x, uint32_t, int) {
        return x < 16 ? 20 : 230;
    });
    const DecodedStream d = decode_coefficients(c.compress(pixels));
    const DecodedComponent& luma = d.components[0];
    EXPECT_NE(luma.block(0, 1)[0], luma.block(0, 3)[0]);
    EXPECT_EQ(luma.block(1, 0)[0], luma.block(0, 1)[0]);
    EXPECT_EQ(luma.block(1, 2)[0], luma.block(0, 3)[0]);
}

TEST(Pipeline, RestartMarkersAreCountedAndNumbered) {
    TestCompressor c;
    c.set_size(64, 48);  // 4 x 3 MCUs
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
        begin_compression(&c.record, true);
        std::vector<uint8_t> copy = pixels;
        std::vector<SampleRow> rows = c.rows_of(copy);
        // Headers cannot suspend; refuse only within the entropy-coded data.
        int flushes = 0;
        bool refusing = true;
        c.destination.refuse = [&] {
            return refusing && c.destination.output.size() > 1024 && ++flushes % period == 0;
        };
        int short_calls = 0;
        for (int calls = 0; c.record.rows_accepted < height; ++calls) {
            ASSERT_LT(calls, 10000) << "rows " << c.record.rows_accepted;
            const uint32_t left = height - c.record.rows_accepted;
            const uint32_t given = std::min<uint32_t>(left, 9);
            const uint32_t taken = compress_rows(&c.record, rows.data() + c.record.rows_accepted, given);
            short_calls += taken < given;
        }
        refusing = false;
        finish_compression(&c.record);
        EXPECT_GT(c.destination.refusals, 0) << period;
        EXPECT_GT(short_calls, 0) << period;
        EXPECT_EQ(c.destination.output, expected) << period;
    }
}

// The settings of the VKM container: quality 100, optimised tables, the
// standard progressive script, the floating-point DCT, smoothing 10,
// sampling 2x2,1x1,1x1, gains 8001 and the 18-byte MXLQ segment.
TEST(VkmSettings, ProduceTheContainersMarkerSequence) {
    const uint32_t width = 300, height = 200;
    TestCompressor c;
    c.set_size(width, height);
    CompressRecord& r = c.record;
    r.dct_kind = DctMethod::floating_point;
    r.optimise_huffman = true;
    r.scale_numerator = 8;
    r.scale_denominator = 8;
    r.smoothing = 10;
    set_default_jpeg_colour_space(&r);
    set_quality_both(&r, 100, false);
    set_quality_luma(&r, 100, false);
    set_quality_chroma(&r, 100, false);
    sampling(r, 2, 2);
    set_progressive_script(&r);
    for (int t = 0; t < 3; ++t) r.extension.quant_gain[t] = 8001;
    const uint8_t mxlq[18] = {'M', 'X', 'L', 'Q', 0, 0, width >> 8, width & 255, height >> 8,
                              height & 255, 8, 0x30, 0x1F, 0x41, 0x1F, 0x41, 0x1F, 0x41};
    c.before_rows = [&] { write_special_marker(&r, 0xE9, mxlq, sizeof(mxlq)); };
    const std::vector<uint8_t> stream = c.compress(make_photo(width, height, 3), 16);
    const std::vector<Segment> segments = walk_markers(stream);

    const std::vector<int> expected = {
        0xD8, 0xE0, 0xE9,                    // SOI, JFIF, MXLQ
        0xDB, 0xDB, 0xC2, 0xC4, 0xC4, 0xDA,  // tables, frame, DC tables of scan 1, SOS
        0xC4, 0xDA, 0xC4, 0xDA, 0xC4, 0xDA, 0xC4, 0xDA, 0xC4, 0xDA,
        0xDA,                                // the DC refinement: no table
        0xC4, 0xDA, 0xC4, 0xDA, 0xC4, 0xDA,
        0xD9};
    EXPECT_EQ(marker_codes(segments), expected);
    EXPECT_EQ(segments[2].data, std::vector<uint8_t>(mxlq, mxlq + 18));
    EXPECT_EQ((stream[segments[2].offset + 2] << 8) | stream[segments[2].offset + 3], 20);
    for (int i : {3, 4}) {
        EXPECT_EQ(segments[i].data.size(), 65u);  // 8-bit tables of ones
        EXPECT_EQ(segments[i].data[0], i - 3);
        for (int k = 1; k < 65; ++k) EXPECT_EQ(segments[i].data[k], 1);
    }
    EXPECT_EQ(segments[5].data, (std::vector<uint8_t>{8, 0, 200, 1, 44, 3, 1, 0x22, 0, 2, 0x11, 1,
                                                      3, 0x11, 1}));
    EXPECT_EQ(segments[6].data[0], 0x00);  // DC 0, then DC 1
    EXPECT_EQ(segments[7].data[0], 0x01);
    const std::vector<int> ac_tables = {0x10, 0x11, 0x11, 0x10, 0x10, 0x11, 0x11, 0x10};
    std::vector<int> seen;
    for (size_t i = 9; i < segments.size(); ++i)
        if (segments[i].code == 0xC4) seen.push_back(segments[i].data[0]);
    EXPECT_EQ(seen, ac_tables);
    // It decodes as a complete progressive stream.
    const DecodedStream d = decode_coefficients(stream);
    EXPECT_EQ(d.scans, 10);
    EXPECT_EQ(d.frame_code, 0xC2);
}

}  // namespace
}  // namespace zendra::jpeg::test
