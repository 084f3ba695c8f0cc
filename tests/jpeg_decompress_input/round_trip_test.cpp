// Round trips: streams written by the compressor decode through the public
// calls to the picture they came from, within a PSNR floor per setting, and
// the same with the stream's first byte replaced by 'D'.
#include <gtest/gtest.h>

#include <string>

#include "tests/jpeg_decompress_input/round_trip_support.h"

namespace zendra::jpeg::test {
namespace {

// Compresses generated pictures, loads the bytes with use_stream, decodes them with decompress_all
// on the fixture's record and then judges the image and the warnings collected in messages.
// Parameters drive three of the suites: settings with a PSNR floor, scales in eighths, and cut
// streams with a stored digest. The suspended decodes are held against a decode of the same bytes
// in one piece. Within a test the same record serves one decode after another, with use_stream
// called before each.
struct RoundTrip {
    const char* name;
    CompressSettings settings;
    DctMethod decode_dct;
    double floor_db;
};

CompressSettings settings(ColourSpace input, int h, int v) {
    CompressSettings s;
    s.input = input;
    s.luma_h = h;
    s.luma_v = v;
    return s;
}
CompressSettings with_coded(CompressSettings s, ColourSpace coded) {
    s.coded = coded;
    return s;
}
CompressSettings sized(CompressSettings s, uint32_t w, uint32_t h) {
    s.width = w;
    s.height = h;
    return s;
}

using CS = ColourSpace;
using DM = DctMethod;
// The odd sizes leave partly filled blocks at the edges: with 2x2 luma an MCU covers 16 x 16
// pixels, so 33 x 17 leaves one pixel column and one pixel row for the last MCUs. Names become
// parts of test names, so they must be unique and hold only letters and digits.
const RoundTrip round_trips[] = {
    {"BaselineRgb420", settings(CS::rgb, 2, 2), DM::accurate_integer, 30},
    {"BaselineRgb422", settings(CS::rgb, 2, 1), DM::accurate_integer, 30},
    {"BaselineRgb440", settings(CS::rgb, 1, 2), DM::accurate_integer, 30},
    {"BaselineRgb444", settings(CS::rgb, 1, 1), DM::accurate_integer, 30},
    {"BaselineRgb411", settings(CS::rgb, 4, 1), DM::accurate_integer, 28},
    {"BaselineGrey", settings(CS::greyscale, 1, 1), DM::accurate_integer, 34},
    {"FastDct", settings(CS::rgb, 2, 2), DM::fast_integer, 29},
    {"FloatDct", settings(CS::rgb, 2, 2), DM::floating_point, 30},
    {"Optimised", optimised(settings(CS::rgb, 2, 2)), DM::accurate_integer, 30},
    {"Progressive420", progressive(settings(CS::rgb, 2, 2)), DM::accurate_integer, 30},
    {"ProgressiveGrey", progressive(settings(CS::greyscale, 1, 1)), DM::accurate_integer, 34},
    {"Progressive444OddSize", progressive(sized(settings(CS::rgb, 1, 1), 37, 29)),
     DM::accurate_integer, 30},
    {"RgbColourSpace", with_coded(settings(CS::rgb, 1, 1), CS::rgb), DM::accurate_integer, 30},
    {"Cmyk", settings(CS::cmyk, 1, 1), DM::accurate_integer, 30},
    {"Ycck", with_coded(settings(CS::cmyk, 2, 2), CS::ycck), DM::accurate_integer, 28},
    {"Restarts", restarts(settings(CS::rgb, 2, 2), 3), DM::accurate_integer, 30},
    {"ProgressiveRestarts", restarts(progressive(settings(CS::rgb, 2, 1)), 2), DM::accurate_integer,
     30},
    {"OddSize", sized(settings(CS::rgb, 2, 2), 33, 17), DM::accurate_integer, 29},
};

class RoundTripTest : public DecoderTest, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(RoundTripTest, DecodesWithinThePsnrFloor) {
    const RoundTrip& c = GetParam();
    const int channels = components_of(c.settings.input);
    const std::vector<uint8_t> picture =
        test_picture(c.settings.width, c.settings.height, channels);
    std::vector<uint8_t> stream = compress_picture(picture, c.settings);
    // The second round overwrites the first byte of the same vector and never restores it, so the
    // unchanged stream has to be decoded first.
    for (bool d_first : {false, true}) {
        SCOPED_TRACE(d_first ? "first byte D" : "first byte FF");
        if (d_first)
            stream[0] = 0x44;
        use_stream(stream);
        DecodedImage image =
            decompress_all(&record, [&](DecompressRecord* r) { r->dct_kind = c.decode_dct; });
        ASSERT_EQ(image.width, c.settings.width);
        ASSERT_EQ(image.height, c.settings.height);
        ASSERT_EQ(image.channels, channels);
        EXPECT_GE(psnr(image.pixels, picture), c.floor_db);
        // The streamed part is evaluated only when the expectation fails, so warnings[0] is not
        // read from an empty list.
        EXPECT_TRUE(messages.warnings.empty()) << messages.warnings[0].code;
        EXPECT_EQ(record.state, state_decompress_idle);
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, RoundTripTest, ::testing::ValuesIn(round_trips),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

class ScaledRoundTripTest : public DecoderTest, public ::testing::WithParamInterface<int> {};

TEST_P(ScaledRoundTripTest, EveryScaleGivesItsSize) {
    const int n = GetParam();
    CompressSettings s = settings(CS::rgb, 2, 2);
    s.width = 61;
    s.height = 35;
    const std::vector<uint8_t> picture = test_picture(s.width, s.height, 3);
    for (bool progressive_stream : {false, true}) {
        s.progressive = progressive_stream;
        use_stream(compress_picture(picture, s));
        DecodedImage image = decompress_all(&record, [&](DecompressRecord* r) {
            r->scale_numerator = static_cast<uint32_t>(n);
            r->scale_denominator = 8;
        });
        // Sizes round up: for n = 3 the width is (183 + 7) / 8 = 23 for an exact 22.875, and the
        // height is (105 + 7) / 8 = 14 for 13.125.
        EXPECT_EQ(image.width, (61u * n + 7) / 8);
        EXPECT_EQ(image.height, (35u * n + 7) / 8);
        EXPECT_TRUE(messages.warnings.empty());
    }
}

// Range leaves out its end, so n runs from 1 to 16, from one eighth to double size.
INSTANTIATE_TEST_SUITE_P(Scales, ScaledRoundTripTest, ::testing::Range(1, 17));

TEST_F(DecoderTest, SuspendedRoundTripEqualsUnsuspended) {
    for (bool progressive_stream : {false, true}) {
        CompressSettings s = settings(CS::rgb, 2, 2);
        s.progressive = progressive_stream;
        s.restart_spacing = progressive_stream ? 0 : 2;
        const std::vector<uint8_t> picture = test_picture(s.width, s.height, 3);
        const std::vector<uint8_t> stream = compress_picture(picture, s);
        use_stream(stream);
        DecodedImage plain = decompress_all(&record, [](DecompressRecord*) {});
        use_stream(stream, 5, true);
        DecodedImage pieces = decompress_all(&record, [](DecompressRecord*) {});
        // Proves that the five-byte pieces made the decoder stop and resume; equal pixels alone
        // could come from a decode that was never suspended.
        EXPECT_GT(source.suspensions, 50);
        EXPECT_EQ(pieces.pixels, plain.pixels);
        EXPECT_TRUE(messages.warnings.empty());
    }
}

// FNV-1a over the decoded pixels and the warnings (code and parameters).
uint64_t outcome_digest(const DecodedImage& image, const Messages& messages) {
    uint64_t h = 14695981039346656037ull;
    // Folds in each value whole, not byte by byte, and relies on unsigned multiplication wrapping
    // modulo 2^64. The stored digests depend on this and on the order of the values.
    auto add = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    for (uint8_t p : image.pixels)
        add(p);
    for (const Message& m : messages.warnings) {
        add(static_cast<uint64_t>(m.code));
        // Going through uint32_t keeps a negative parameter to 32 bits: -1 adds 0xFFFFFFFF, not 64
        // set bits.
        for (int p : m.params)
            add(static_cast<uint64_t>(static_cast<uint32_t>(p)));
    }
    return h;
}

struct CutStream {
    uint32_t restart_spacing;
    int cut_percent; // of the bytes after the last scan header; 100 = whole
    uint64_t digest; // as decoded before scans of one-block MCUs were taken a row at a time
};

class CutStreamTest : public DecoderTest, public ::testing::WithParamInterface<CutStream> {};

// Progressive streams whose restart intervals end inside the block rows of
// the one-component scans, whole and cut inside the last refinement scan,
// decode to the same pixels and warnings in one piece and suspended every
// few bytes, and to the same as before.
TEST_P(CutStreamTest, DecodesAsBeforeWholeAndInPieces) {
    // An MCU of a one-component scan is one block, so a luma row has 120 / 8 = 15 of them and a
    // restart spacing of 3 or 5 ends intervals within the row.
    CompressSettings s = sized(progressive(settings(CS::rgb, 2, 2)), 120, 40);
    s.optimise = true;
    s.restart_spacing = GetParam().restart_spacing;
    std::vector<uint8_t> stream = compress_picture(test_picture(s.width, s.height, 3), s);
    size_t last_scan = 0;
    for (size_t at : marker_offsets(stream))
        if (stream[at + 1] == 0xDA)
            last_scan = at;
    // Everything before the last scan stays whole. With that scan at byte 4000 of 5000, 40 percent
    // keeps 4000 + 1000 * 40 / 100 = 4400 bytes; dividing first would turn 40 / 100 into 0.
    stream.resize(last_scan + (stream.size() - last_scan) * GetParam().cut_percent / 100);
    use_stream(stream);
    const DecodedImage plain = decompress_all(&record, [](DecompressRecord*) {});
    const uint64_t digest = outcome_digest(plain, messages);
    EXPECT_EQ(digest, GetParam().digest);
    for (size_t piece : {1, 7, 64}) {
        // The digest covers the warnings too, so those of the previous decode must be dropped
        // before the next one is compared.
        messages = Messages{};
        use_stream(stream, piece, true);
        const DecodedImage pieces = decompress_all(&record, [](DecompressRecord*) {});
        EXPECT_EQ(outcome_digest(pieces, messages), digest) << "pieces of " << piece;
    }
}

// The whole streams with spacing 0 and 3 share one digest, because restart markers change how
// coefficients are coded and not their values.
const CutStream cut_streams[] = {
    {0, 100, 1012239622570632625ull}, {0, 40, 18242743124763363360ull},
    {3, 100, 1012239622570632625ull}, {3, 55, 8949307441417288671ull},
    {5, 30, 3805403636091813681ull},  {5, 85, 6714868798032679473ull},
    {1, 60, 13355579950759772570ull},
};

INSTANTIATE_TEST_SUITE_P(Streams, CutStreamTest, ::testing::ValuesIn(cut_streams));

} // namespace
} // namespace zendra::jpeg::test
