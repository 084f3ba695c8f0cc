// Damaged streams through the public calls: each ends in its warnings and a
// best-effort image, or in a fatal message, and never reads or writes
// outside a buffer (the sanitizer build runs these too).
#include <gtest/gtest.h>

#include <random>

#include "tests/jpeg_decompress_input/round_trip_support.h"
#include "tests/jpeg_decompress_input/stream_builder.h"

namespace zendra::jpeg::test {
namespace {

class DamagedStreamTest : public DecoderTest {
  protected:
    // Decodes `stream` fully; returns the fatal message code, or -1 when
    // the image came out.
    int decode(const Bytes& stream, uint32_t scale = 8) {
        messages = Messages{};
        use_stream(stream);
        try {
            decompress_all(&record, [&](DecompressRecord* r) {
                r->scale_numerator = scale;
                r->scale_denominator = 8;
            });
        } catch (const FatalMessage& fatal) {
            abort_decompressor(&record);
            return fatal.code;
        }
        EXPECT_EQ(record.state, state_decompress_idle);
        return -1;
    }

    static Bytes stream_of(bool progressive, uint32_t restart = 0) {
        CompressSettings s;
        s.width = 40;
        s.height = 24;
        s.progressive = progressive;
        s.restart_spacing = restart;
        return compress_picture(test_picture(s.width, s.height, 3), s);
    }
};

// A stream cut anywhere ends in a fatal message (a segment is left short:
// the end-of-image marker the source inserts does not fit it) or in an
// image with warning 124; a baseline stream cut after its scan header
// always gives the image.
TEST_F(DamagedStreamTest, TruncationAtEveryMarker) {
    for (bool progressive : {false, true}) {
        const Bytes full = stream_of(progressive, progressive ? 0 : 4);
        const std::vector<size_t> markers = marker_offsets(full);
        size_t first_scan = 0;
        for (size_t at : markers)
            if (first_scan == 0 && full[at + 1] == 0xDA)
                first_scan = at;
        for (size_t at : markers) {
            for (size_t extra : {0, 1, 2, 5}) {
                if (at + extra >= full.size())
                    continue;
                SCOPED_TRACE(testing::Message() << (progressive ? "progressive" : "baseline")
                                                << " cut at " << at + extra);
                const Bytes cut(full.begin(), full.begin() + static_cast<long>(at + extra));
                const int code = decode(cut);
                if (code == -1) {
                    EXPECT_GE(messages.count(124), 1);
                } else {
                    EXPECT_GT(code, 0);
                    if (!progressive) {
                        EXPECT_LT(at + extra, first_scan + 14);
                    }
                }
            }
        }
    }
}

TEST_F(DamagedStreamTest, CutInsideTheScanGivesEveryRowWithWarnings) {
    const Bytes full = stream_of(false);
    const Bytes sos{0xFF, 0xDA};
    const size_t scan = static_cast<size_t>(
        std::search(full.begin(), full.end(), sos.begin(), sos.end()) - full.begin());
    const Bytes cut(full.begin(), full.begin() + static_cast<long>((scan + full.size()) / 2));
    EXPECT_EQ(decode(cut), -1);
    EXPECT_GE(messages.count(124), 1);
    EXPECT_EQ(messages.count(121), 1);
}

TEST_F(DamagedStreamTest, FlippedEntropyBytes) {
    std::mt19937 rng(1234);
    for (bool progressive : {false, true}) {
        const Bytes full = stream_of(progressive, progressive ? 3 : 2);
        const std::vector<size_t> markers = marker_offsets(full);
        const size_t data_start = markers[markers.size() / 2];
        for (int trial = 0; trial < 60; ++trial) {
            Bytes damaged = full;
            std::uniform_int_distribution<size_t> where(data_start, full.size() - 3);
            for (int flips = 0; flips < 1 + trial % 4; ++flips)
                damaged[where(rng)] ^= static_cast<uint8_t>(1 + rng() % 255);
            const int code = decode(damaged, 1 + static_cast<uint32_t>(trial % 16));
            // Damage may hit a later scan header or a table segment.
            EXPECT_TRUE(code == -1 || code == 5 || code == 13 || code == 18 || code == 53 ||
                        code == 10 || code == 71 || code == 63 || code == 61 || code == 64 ||
                        code == 37 || code == 28 || code == 15 || code == 55 || code == 65 ||
                        code == 32 || code == 33)
                << "message " << code;
        }
    }
}

TEST_F(DamagedStreamTest, MissingRestartMarkers) {
    Bytes stream = stream_of(false, 2);
    // Turn every RSTn into a stuffed pair (FF 00) so it reads as data.
    for (size_t i = 0; i + 1 < stream.size(); ++i)
        if (stream[i] == 0xFF && stream[i + 1] >= 0xD0 && stream[i + 1] <= 0xD7)
            stream[i + 1] = 0x00;
    EXPECT_EQ(decode(stream), -1);
    EXPECT_GE(messages.count(125), 1);
}

TEST_F(DamagedStreamTest, ScanNamingAComponentTwice) {
    Bytes stream = stream_of(false);
    // The scan header of three components: 03 01 xx 02 xx 03 xx; name the
    // first component where the second stands.
    Bytes pattern{0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01};
    auto at = std::search(stream.begin(), stream.end(), pattern.begin(), pattern.end());
    ASSERT_NE(at, stream.end());
    at[7] = 0x01;
    EXPECT_EQ(decode(stream), 5);
}

TEST_F(DamagedStreamTest, HugeDimensionsInATinyFile) {
    // A 65500 x 65500 frame with a few bytes of data: the header reads,
    // rows come out grey after warning 121, and nothing grows past one
    // MCU row.
    use_stream(StreamBuilder().grey_baseline_header(65500, 65500).raw({0x12, 0x34}).eoi().bytes);
    ASSERT_EQ(read_header(), header_image);
    ASSERT_TRUE(begin_decompression(&record));
    std::vector<uint8_t> row(65500);
    SampleRow rows[1] = {row.data()};
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(decompress_rows(&record, rows, 1), 1u);
    EXPECT_EQ(messages.count(121), 1);
    EXPECT_EQ(row[1000], 128);
    abort_decompressor(&record);

    // Progressive with one huge side: whole-image arrays of one block row.
    for (auto [w, h] : {std::pair{65500, 8}, std::pair{8, 65500}}) {
        Bytes progressive = StreamBuilder()
                                .soi()
                                .dqt(0)
                                .standard_dht()
                                .sof(0xC2, w, h, {{1, 1, 1, 0}})
                                .sos({{1, 0, 0}}, 0, 0, 0, 0)
                                .raw({0x00})
                                .eoi()
                                .bytes;
        EXPECT_EQ(decode(progressive), -1);
        EXPECT_EQ(messages.count(121), 1);
    }
}

} // namespace
} // namespace zendra::jpeg::test
