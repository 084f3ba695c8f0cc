// DecodeVkm: the scale and gains it takes from the MXLQ marker (or not),
// the comment and APP12 markers it skips, the BMP file it writes and the
// progress words it leaves.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "app/containers/vkm_container.h"
#include "tests/vkm/vkm_test_support.h"

namespace zendra::test {
namespace {

using Gains = std::array<uint16_t, 4>;
constexpr Gains kStoredGains = {8001, 8001, 8001, 0};
constexpr Gains kNoGains = {0, 0, 0, 0};

// A 45x29 image encoded once; each test decodes an edited copy of it.
class VkmDecoder : public VkmForm {
  protected:
    void SetUp() override {
        VkmForm::SetUp();
        WriteBmp24(dir.file("temp.bmp"), original);
        ASSERT_TRUE(EncodeVkm(form.get(), dir.file("temp.bmp").c_str(), dir.file("a.vkm").c_str()));
        encoded = ReadBytes(dir.file("a.vkm"));
        mxlq = FindSegment(encoded, 0xE9);
    }

    // Decodes `stream` through DecodeVkm and, as a reference, through the
    // engine with the scale and gains given.
    void ExpectDecodedAs(const Bytes& stream, uint32_t scale_numerator, Gains gains) {
        WriteBytes(dir.file("b.vkm"), stream);
        ASSERT_TRUE(DecodeVkm(form.get(), dir.file("b.vkm").c_str(), dir.file("org.bmp").c_str()));
        const std::optional<Image> decoded = ReadBmp24(dir.file("org.bmp"));
        ASSERT_TRUE(decoded);
        const Image reference = EngineDecode(dir.file("b.vkm"), scale_numerator, gains);
        EXPECT_EQ(decoded->width, reference.width);
        EXPECT_EQ(decoded->height, reference.height);
        EXPECT_TRUE(*decoded == reference);
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(Status(), "");
    }

    // The stream with its MXLQ segment replaced by `segments`.
    Bytes WithMxlqReplacedBy(const Bytes& segments) const {
        return Splice(encoded, mxlq.at, mxlq.size, segments);
    }
    // The MXLQ data as written, cut to `length` bytes, with scale byte `scale`.
    Bytes MxlqData(size_t length, uint8_t scale = 8) const {
        Bytes data(encoded.begin() + mxlq.at + 4, encoded.begin() + mxlq.at + mxlq.size);
        data[10] = scale;
        data.resize(length);
        return data;
    }

    const Image original = PatternImage(45, 29);
    Bytes encoded;
    Segment mxlq{};
};

TEST_F(VkmDecoder, AWrittenFileDecodesWithItsGainsCloseToTheOriginal) {
    ExpectDecodedAs(encoded, 8, kStoredGains);
    const std::optional<Image> decoded = ReadBmp24(dir.file("org.bmp"));
    ASSERT_TRUE(decoded);
    EXPECT_GT(Psnr(*decoded, original), 34.0);
}

TEST_F(VkmDecoder, AStreamStartingFFWithoutMxlqDecodesAtFullScaleWithoutGains) {
    Bytes stream = WithMxlqReplacedBy({});
    stream[0] = 0xFF;
    ExpectDecodedAs(stream, 8, kNoGains);
    EXPECT_EQ(ReadBmp24(dir.file("org.bmp"))->width, 45);
}

TEST_F(VkmDecoder, ATwelveByteMxlqSetsOnlyTheScale) {
    ExpectDecodedAs(WithMxlqReplacedBy(MakeSegment(0xE9, MxlqData(12, 4))), 4, kNoGains);
    EXPECT_EQ(ReadBmp24(dir.file("org.bmp"))->width, 23);
    EXPECT_EQ(ReadBmp24(dir.file("org.bmp"))->height, 15);
}

TEST_F(VkmDecoder, AShortMxlqGivesOnlyTheGainsItHoldsWhole) {
    ExpectDecodedAs(WithMxlqReplacedBy(MakeSegment(0xE9, MxlqData(13))), 8, kNoGains);
    ExpectDecodedAs(WithMxlqReplacedBy(MakeSegment(0xE9, MxlqData(15))), 8, {8001, 0, 0, 0});
    ExpectDecodedAs(WithMxlqReplacedBy(MakeSegment(0xE9, MxlqData(17))), 8, {8001, 8001, 0, 0});
}

TEST_F(VkmDecoder, AnMxlqAfterForeignApp9MarkersIsFound) {
    const Bytes foreign = MakeSegment(0xE9, {'O', 'T', 'H', 'E', 'R', 0, 1, 2, 3, 4, 5, 6, 7, 8});
    const Bytes mistagged = MakeSegment(0xE9, {'M', 'X', 'L', 'Q', 1, 0, 0, 1, 0, 1, 2, 0});
    const Bytes too_short = MakeSegment(0xE9, {'M', 'X', 'L', 'Q', 0, 0, 0, 1, 0, 1, 2});
    Bytes later = foreign;
    for (const Bytes& segment : {mistagged, too_short, MakeSegment(0xE9, MxlqData(18, 4))})
        later.insert(later.end(), segment.begin(), segment.end());
    ExpectDecodedAs(WithMxlqReplacedBy(later), 4, kStoredGains);
}

TEST_F(VkmDecoder, AnMxlqLongerThanTheSaveLimitIsStillRead) {
    Bytes data = MxlqData(18, 4);
    data.resize(700, 0xFF);
    ExpectDecodedAs(WithMxlqReplacedBy(MakeSegment(0xE9, data)), 4, kStoredGains);
}

TEST_F(VkmDecoder, CommentAndApp12MarkersAreSkippedWholeWhateverTheyHold) {
    // Marker-like bytes inside the payloads must not be taken as markers.
    Bytes texts = MakeSegment(0xFE, {});
    for (const Bytes& segment :
         {MakeSegment(0xEC, {'D', 'u', 'c', 'k', 'y', 0xFF, 0xD9, 0xFF}),
          MakeSegment(0xFE, {0xFF, 0xDA, 0x00, 0x08, 'x'}), MakeSegment(0xFE, Bytes(5000, 0xFF))})
        texts.insert(texts.end(), segment.begin(), segment.end());
    ExpectDecodedAs(Splice(encoded, mxlq.at + mxlq.size, 0, texts), 8, kStoredGains);
    // Also between the scans.
    const Segment sos = FindSegment(encoded, 0xDA);
    ExpectDecodedAs(Splice(encoded, sos.at, 0, texts), 8, kStoredGains);
}

TEST_F(VkmDecoder, AnExistingBmpIsOverwrittenAndTheInputStays) {
    WriteBytes(dir.file("org.bmp"), Bytes(200000, 1));
    ExpectDecodedAs(encoded, 8, kStoredGains);
    EXPECT_EQ(ReadBytes(dir.file("b.vkm")), encoded);
}

TEST_F(VkmDecoder, FilesThatDoNotOpenFailSilently) {
    EXPECT_FALSE(
        DecodeVkm(form.get(), dir.file("missing.vkm").c_str(), dir.file("org.bmp").c_str()));
    EXPECT_FALSE(DecodeVkm(form.get(), dir.file("a.vkm").c_str(), dir.file("no/org.bmp").c_str()));
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(Exists(dir.file("org.bmp")));
}

TEST_F(VkmDecoder, WorksWithoutAForm) {
    ASSERT_TRUE(DecodeVkm(nullptr, dir.file("a.vkm").c_str(), dir.file("org.bmp").c_str()));
    EXPECT_TRUE(ReadBmp24(dir.file("org.bmp")));
}

} // namespace
} // namespace zendra::test
