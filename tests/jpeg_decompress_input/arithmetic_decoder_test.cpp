// The arithmetic decoder: arithmetic streams of many settings decode to
// exactly the pixels of their optimised-Huffman twins (the same quantised
// coefficients) and are smaller; damaged arithmetic data ends in warnings
// or a message and never reads or writes outside a buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>

#include "jpeg/compress/arithmetic_coder.h"
#include "tests/jpeg_decompress_input/round_trip_support.h"
#include "tests/support/arithmetic_decision.h"

namespace zendra::jpeg::test {
namespace {

using Bytes = std::vector<uint8_t>;

using CS = ColourSpace;
using DM = DctMethod;

// Checks arithmetic decoding from two sides. The twin test compresses one picture with optimised
// Huffman and with arithmetic coding, decodes both and compares pixels and stream sizes. The
// damage tests cut, flip, remove or replace bytes of an arithmetic stream and look at the fatal
// code, the warnings and the pixels that must survive. Both sides reuse the fixture's single
// record, which has to be destroyed and created again between decodes.
struct Twin {
    const char* name;
    CompressSettings settings;
};

// At 96x72 with 2x2 luma sampling the picture is 6 MCUs wide and 4.5 high, so the fifth MCU row is
// half padding. With 1x1 sampling it is exactly 12 by 9 MCUs.
CompressSettings picture(CS input, int h, int v, int quality = 75) {
    CompressSettings s;
    s.width = 96;
    s.height = 72;
    s.input = input;
    s.luma_h = h;
    s.luma_v = v;
    s.quality = quality;
    return s;
}
CompressSettings with_dct(CompressSettings s, DM dct) {
    s.dct = dct;
    return s;
}
// The test passes none of these values to the decoder, which must take them from the stream. Other
// values would send its decisions to different bins than the encoder used, and the pixels would
// drift from the Huffman twin's.
CompressSettings conditioned(CompressSettings s, int lower, int upper, int threshold) {
    s.dc_lower = lower;
    s.dc_upper = upper;
    s.ac_threshold = threshold;
    return s;
}
// With 2x2 sampling this makes 4 by 3 MCUs, the last ones holding just 5 columns (53 - 48) and 9
// rows (41 - 32) of picture.
CompressSettings odd_size(CompressSettings s) {
    s.width = 53;
    s.height = 41;
    return s;
}

// Rows leave the entropy coder open, since the test applies both to each. An interval of 7 does
// not divide the 12 MCUs of a 4:4:4 row, so restarts fall in mid-row: 108 MCUs make 15 full
// intervals and one of 3.
const Twin twins[] = {
    {"Sequential420", picture(CS::rgb, 2, 2)},
    {"Sequential422", picture(CS::rgb, 2, 1)},
    {"Sequential444", picture(CS::rgb, 1, 1)},
    {"SequentialGrey", picture(CS::greyscale, 1, 1)},
    {"Quality10", picture(CS::rgb, 2, 2, 10)},
    {"Quality95", picture(CS::rgb, 2, 2, 95)},
    {"FastDct", with_dct(picture(CS::rgb, 2, 2), DM::fast_integer)},
    {"FloatDct", with_dct(picture(CS::rgb, 2, 1), DM::floating_point)},
    {"Restart1", restarts(picture(CS::rgb, 2, 2), 1)},
    {"Restart7", restarts(picture(CS::rgb, 1, 1), 7)},
    {"Conditioning", conditioned(picture(CS::rgb, 2, 2), 2, 4, 12)},
    {"ConditioningWide", conditioned(picture(CS::greyscale, 1, 1), 0, 0, 1)},
    {"Cmyk", picture(CS::cmyk, 1, 1)},
    {"OddSize", odd_size(picture(CS::rgb, 2, 2))},
    {"Progressive420", progressive(picture(CS::rgb, 2, 2))},
    {"Progressive444", progressive(picture(CS::rgb, 1, 1))},
    {"ProgressiveGrey", progressive(picture(CS::greyscale, 1, 1))},
    {"ProgressiveQuality10", progressive(picture(CS::rgb, 2, 2, 10))},
    {"ProgressiveQuality95", progressive(picture(CS::rgb, 2, 1, 95))},
    {"ProgressiveFloat", progressive(with_dct(picture(CS::rgb, 2, 2), DM::floating_point))},
    {"ProgressiveFast", progressive(with_dct(picture(CS::rgb, 1, 1), DM::fast_integer))},
    {"ProgressiveRestart1", restarts(progressive(picture(CS::rgb, 2, 2)), 1)},
    {"ProgressiveRestart7", restarts(progressive(picture(CS::rgb, 2, 1)), 7)},
    {"ProgressiveConditioning", conditioned(progressive(picture(CS::rgb, 1, 1)), 1, 3, 2)},
    {"ProgressiveOddSize", odd_size(progressive(picture(CS::rgb, 2, 2)))},
};

class ArithmeticTwinTest : public DecoderTest, public ::testing::WithParamInterface<Twin> {
  protected:
    // Sets no decoder options, so both twins are decoded under the same defaults and a difference
    // in pixels comes from the coefficients.
    DecodedImage decode(const Bytes& stream) {
        use_stream(stream);
        return decompress_all(&record, [](DecompressRecord*) {});
    }
};

TEST_P(ArithmeticTwinTest, DecodesToTheHuffmanTwinsPixelsAndIsSmaller) {
    const CompressSettings& s = GetParam().settings;
    const std::vector<uint8_t> pixels = test_picture(s.width, s.height, components_of(s.input));
    const Bytes huffman = compress_picture(pixels, optimised(s));
    const Bytes coded = compress_picture(pixels, arithmetic(s));
    const DecodedImage expected = decode(huffman);
    // A fresh record keeps tables and state of the Huffman decode from reaching the arithmetic
    // one. The messages are not reset here, so the later check for warnings covers both decodes.
    destroy_decompressor(&record);
    create_decompressor(&record, engine_api_version, sizeof(record));
    const DecodedImage image = decode(coded);
    EXPECT_TRUE(messages.warnings.empty()) << messages.warnings.size() << " warnings";
    ASSERT_EQ(image.width, expected.width);
    ASSERT_EQ(image.height, expected.height);
    EXPECT_TRUE(image.pixels == expected.pixels);
    // Whole streams are compared, headers included, and equal sizes fail too.
    EXPECT_LT(coded.size(), huffman.size());
}

INSTANTIATE_TEST_SUITE_P(Settings, ArithmeticTwinTest, ::testing::ValuesIn(twins),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

class DamagedArithmeticTest : public DecoderTest {
  protected:
    // Decodes fully; the fatal message code, or -1 when the image came out.
    int decode(const Bytes& stream, DecodedImage* image = nullptr) {
        // Clearing the messages and recreating the record makes each call independent, so a test
        // can decode many streams and count only the warnings of the last.
        messages = Messages{};
        destroy_decompressor(&record);
        create_decompressor(&record, engine_api_version, sizeof(record));
        use_stream(stream);
        try {
            // The result is moved out only after a full decode; on a fatal message the caller's
            // image keeps what it held.
            DecodedImage decoded = decompress_all(&record, [](DecompressRecord*) {});
            if (image != nullptr)
                *image = std::move(decoded);
        } catch (const FatalMessage& fatal) {
            // The exception leaves the decode half done, so it is abandoned here before the record
            // is used again.
            abort_decompressor(&record);
            return fatal.code;
        }
        EXPECT_EQ(record.state, state_decompress_idle);
        return -1;
    }

    static CompressSettings settings(bool progressive_scans, uint32_t restart) {
        CompressSettings s = arithmetic(picture(CS::rgb, 2, 2));
        s.progressive = progressive_scans;
        s.restart_spacing = restart;
        return s;
    }
    static Bytes stream_of(const CompressSettings& s) {
        return compress_picture(test_picture(s.width, s.height, components_of(s.input)), s);
    }
};

TEST_F(DamagedArithmeticTest, TruncationsEndInWarningsOrAMessage) {
    for (bool progressive_scans : {false, true}) {
        const Bytes full = stream_of(settings(progressive_scans, 5));
        // The step is at least 1, so the loop ends for any size. A stream of 9700 bytes is cut at
        // 1212, 1313 and so on, 85 times, each time losing at least one byte.
        for (size_t cut = full.size() / 8; cut < full.size(); cut += 1 + full.size() / 97) {
            SCOPED_TRACE(testing::Message() << progressive_scans << " cut at " << cut);
            const int code = decode(Bytes(full.begin(), full.begin() + static_cast<long>(cut)));
            // A fatal message is an accepted end, but an image that comes out without warning 124
            // is not.
            if (code == -1) {
                EXPECT_GE(messages.count(124), 1);
            }
        }
    }
}

TEST_F(DamagedArithmeticTest, FlippedBytesDecodeOrEndInAMessage) {
    // The generator is shared by all trials of both streams, so adding or dropping a draw changes
    // the damage of every later trial.
    std::mt19937 rng(4321);
    for (bool progressive_scans : {false, true}) {
        const Bytes full = stream_of(settings(progressive_scans, progressive_scans ? 0 : 4));
        const std::vector<size_t> markers = marker_offsets(full);
        // Starting at the middle marker leaves the earlier headers intact, so trials get past them
        // into later segments and coded data.
        const size_t data_start = markers[markers.size() / 2];
        for (int trial = 0; trial < 80; ++trial) {
            Bytes damaged = full;
            // Both bounds are inclusive: in 1000 bytes the last index drawn is 997, which spares
            // the two bytes of the end marker.
            std::uniform_int_distribution<size_t> where(data_start, full.size() - 3);
            // A trial makes 1 to 5 flips. The mask lies in 1..255, never 0, so each flip changes
            // its byte, though two on the same byte can cancel.
            for (int flips = 0; flips < 1 + trial % 5; ++flips)
                damaged[where(rng)] ^= static_cast<uint8_t>(1 + rng() % 255);
            const int code = decode(damaged);
            EXPECT_NE(code, 26) << "trial " << trial;
        }
    }
}

TEST_F(DamagedArithmeticTest, MissingRestartMarkerIsWarnedAndTheRestDecodes) {
    const CompressSettings s = settings(false, 2);
    const Bytes full = stream_of(s);
    DecodedImage expected;
    ASSERT_EQ(decode(full, &expected), -1);
    // Drop the second restart marker.
    Bytes damaged = full;
    int seen = 0;
    // Coded data follows an FF byte with a stuffed 00, so FF D0 to FF D7 there can only be a
    // restart marker. The counter comes last in the condition and advances only on a match.
    for (size_t i = 0; i + 1 < damaged.size(); ++i)
        if (damaged[i] == 0xFF && damaged[i + 1] >= 0xD0 && damaged[i + 1] <= 0xD7 && ++seen == 2) {
            damaged.erase(damaged.begin() + static_cast<long>(i),
                          damaged.begin() + static_cast<long>(i) + 2);
            break;
        }
    ASSERT_EQ(seen, 2);
    DecodedImage image;
    EXPECT_EQ(decode(damaged, &image), -1);
    EXPECT_GE(messages.count(125), 1);
    // The last MCU row lies past the damage and decodes as before.
    const size_t row = size_t{image.width} * 3;
    // Equal sizes are needed first, because the ranges below are measured back from both ends.
    // They cover rows 56 to 71, while the second marker stood after MCU 4 of the 6 in the top MCU
    // row.
    ASSERT_EQ(image.pixels.size(), expected.pixels.size());
    EXPECT_TRUE(std::equal(image.pixels.end() - static_cast<long>(16 * row), image.pixels.end(),
                           expected.pixels.end() - static_cast<long>(16 * row)));
}

// Code bytes for a chosen path through the decoder's bins, made with the
// encoder's coder: corrupt data as a decoder of these models sees it.
struct CorruptPath {
    const char* name;
    std::vector<std::pair<int, int>> dc, ac; // (bin, decision) in order; DC first
};

// Fills in by hand the parts of a compress record used here: error manager and destination. The
// destination is opened before the first decision, and the coder is terminated before it is
// closed, so that the code bytes still held back reach the output.
Bytes coded_path(const CorruptPath& path) {
    ErrorManager errors;
    CompressRecord record{};
    record.error_manager = init_error_manager(&errors);
    StreamDestination destination{};
    destination.manager.flush_full_buffer = StreamDestination::flush;
    record.destination = &destination.manager;
    StreamDestination::open(&record);
    ArithmeticCoder coder{};
    reset_arithmetic_coder(&coder);
    // Zeroed bins match the state in which a decoder begins an interval. They adapt with each
    // decision, so the path must be coded in exactly the order it will be decoded.
    uint8_t dc[arith_dc_area_size] = {};
    uint8_t ac[arith_ac_area_size] = {};
    for (auto [bin, value] : path.dc)
        code_decision(&coder, &record, &dc[bin], value);
    for (auto [bin, value] : path.ac)
        code_decision(&coder, &record, &ac[bin], value);
    terminate_arithmetic_code(&coder, &record);
    StreamDestination::close(&record);
    return destination.output;
}

std::vector<CorruptPath> corrupt_paths() {
    // A DC difference whose category bins 20.. all say "larger" reaches
    // magnitude 0x8000.
    CorruptPath category{"DcCategoryPast15", {{0, 1}, {1, 0}, {2, 1}}, {}};
    // Fifteen "larger" decisions double a magnitude of 1 up to 2^15 = 0x8000; fourteen would stop
    // at 0x4000.
    for (int bin = arith_dc_category_bins; bin < arith_dc_category_bins + 15; ++bin)
        category.dc.push_back({bin, 1});
    // A block whose zero / non-zero decisions run past position 63.
    CorruptPath run{"AcZerosPast63", {{0, 0}}, {{0, 0}}};
    // Each position has three bins, and the second takes the zero decision: bin 1 for k = 1, bin
    // 187 for k = 63. The 63rd zero moves the position to 64. The end-of-block bin is coded just
    // once, before the run.
    for (int k = 1; k <= 63; ++k)
        run.ac.push_back({3 * (k - 1) + 1, 0});
    return {category, run};
}

// The path as the data of the first restart interval of a greyscale stream
// with one interval per MCU row: one warning 118, the rows of every later
// interval exactly as in the undamaged stream.
TEST_F(DamagedArithmeticTest, CorruptIntervalStopsUntilTheNextRestart) {
    CompressSettings s = arithmetic(picture(CS::greyscale, 1, 1));
    // A greyscale MCU is one 8x8 block, so 96 / 8 = 12 MCUs fill a row and the 72 lines give 9
    // intervals.
    s.restart_spacing = s.width / 8;
    const Bytes full = stream_of(s);
    DecodedImage expected;
    ASSERT_EQ(decode(full, &expected), -1);
    const Bytes sos{0xFF, 0xDA};
    const size_t scan = static_cast<size_t>(
        std::search(full.begin(), full.end(), sos.begin(), sos.end()) - full.begin());
    // The big-endian length counts its own two bytes but not the marker, so data starts at scan +
    // 2 + length; for one component the length is 8 and data is scan + 10.
    const size_t data = scan + 2 + (size_t{full[scan + 2]} << 8 | full[scan + 3]);
    size_t rst = data;
    // Has no end check: it relies on the first restart marker, which nine intervals guarantee.
    while (!(full[rst] == 0xFF && full[rst + 1] == 0xD0))
        ++rst;
    for (const CorruptPath& path : corrupt_paths()) {
        SCOPED_TRACE(path.name);
        Bytes damaged(full.begin(), full.begin() + static_cast<long>(data));
        const Bytes coded = coded_path(path);
        damaged.insert(damaged.end(), coded.begin(), coded.end());
        // Resuming at the restart marker replaces the first interval alone; everything from the
        // marker on is byte for byte the undamaged stream.
        damaged.insert(damaged.end(), full.begin() + static_cast<long>(rst), full.end());
        DecodedImage image;
        ASSERT_EQ(decode(damaged, &image), -1);
        // Exact equality means one warning for the whole interval, not one for each block left in
        // it.
        EXPECT_EQ(messages.codes(), std::vector<int>{118});
        // Greyscale has one sample per pixel, so 8 * 96 = 768 samples skip the rows of the damaged
        // interval.
        const long first_interval = static_cast<long>(8 * image.width);
        EXPECT_TRUE(std::equal(image.pixels.begin() + first_interval, image.pixels.end(),
                               expected.pixels.begin() + first_interval));
    }
}

// Zeros in place of Se = 63 of a sequential scan header: warning 126, and
// the scan still decodes as the sequential scan it is.
TEST_F(DamagedArithmeticTest, SequentialScanWithZeroSpectralEndWarnsAndDecodes) {
    const Bytes full = stream_of(settings(false, 0));
    DecodedImage expected;
    ASSERT_EQ(decode(full, &expected), -1);
    Bytes patched = full;
    const Bytes sos{0xFF, 0xDA};
    const size_t scan = static_cast<size_t>(
        std::search(patched.begin(), patched.end(), sos.begin(), sos.end()) - patched.begin());
    const size_t length = size_t{patched[scan + 2]} << 8 | patched[scan + 3];
    // Se is the last byte but one of the header. With three components the length is 12, which
    // puts it at scan + 12; the check confirms the position before it is overwritten.
    ASSERT_EQ(patched[scan + 2 + length - 2], 63);
    patched[scan + 2 + length - 2] = 0;
    DecodedImage image;
    EXPECT_EQ(decode(patched, &image), -1);
    EXPECT_EQ(messages.codes(), std::vector<int>{126});
    EXPECT_TRUE(image.pixels == expected.pixels);
}

} // namespace
} // namespace zendra::jpeg::test
