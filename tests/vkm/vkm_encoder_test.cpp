// EncodeVkm: the bytes it writes, its settings as they reach the stream,
// the files it leaves and the ways it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/containers/vkm_container.h"
#include "app/containers/vkm_settings.h"
#include "tests/vkm/vkm_test_support.h"

namespace zendra::test {
namespace {

// Drives EncodeVkm with small generated images and checks the file it leaves byte by byte. A test
// changes the global Vkm settings, calls Encode, which writes temp.bmp and turns it into out.vkm,
// and then looks up segments in that file or decodes it again. The settings are globals that
// outlive the fixture, so a test sets them before Encode and TearDown puts them back. Refusals
// show in the return value, in the recorded message boxes and in the files left in the directory.
class VkmEncoder : public VkmForm {
  protected:
    void TearDown() override {
        // Back to the program's settings for the next test.
        VkmProgressive = true;
        VkmGrayscale = false;
        VkmStoreGains = true;
        VkmScaleDenominator = 8;
        VkmFloatDct = true;
        VkmIntegerDct = false;
        InitMainModuleGlobals();
        VkmForm::TearDown();
    }

    // Writes a BMP of `image` and encodes it to out.vkm.
    bool Encode(const Image& image) {
        WriteBmp24(Bmp(), image);
        return EncodeVkm(form.get(), Bmp().c_str(), Out().c_str());
    }
    std::string Bmp() const { return dir.file("temp.bmp"); }
    std::string Out() const { return dir.file("out.vkm"); }
    // Sampling bytes (h x 16 + v) of the frame's components.
    Bytes FrameSampling() const {
        const Bytes stream = ReadBytes(Out());
        // The marker looked for follows the current VkmProgressive, so this must run before that
        // setting changes again after an encode. Offsets count from the marker's 0xFF: the
        // component count is at 9, and from 10 on each component takes three bytes (id, sampling,
        // table), which puts the second component's sampling at 14.
        const Segment sof = FindSegment(stream, VkmProgressive ? 0xC2 : 0xC0);
        Bytes sampling;
        for (int i = 0; i < stream[sof.at + 9]; ++i)
            sampling.push_back(stream[sof.at + 11 + 3 * i]);
        return sampling;
    }
};

TEST_F(VkmEncoder, WritesDThenJfifThenTheEighteenByteMxlqMarker) {
    ASSERT_TRUE(Encode(PatternImage(300, 17)));
    const Bytes stream = ReadBytes(Out());
    ASSERT_GE(stream.size(), 4u);
    // A JPEG stream starts with 0xFF 0xD8. With stored gains the first byte is 'D' (0x44) instead,
    // and the second stays as it is.
    EXPECT_EQ(stream[0], 0x44);
    EXPECT_EQ(stream[1], 0xD8);
    EXPECT_EQ(stream[stream.size() - 2], 0xFF);
    EXPECT_EQ(stream[stream.size() - 1], 0xD9);

    const std::vector<Segment> segments = HeaderSegments(stream);
    ASSERT_GE(segments.size(), 3u);
    EXPECT_EQ(segments[0].code, 0xE0);
    EXPECT_EQ(Bytes(stream.begin() + segments[0].at + 4, stream.begin() + segments[0].at + 9),
              (Bytes{'J', 'F', 'I', 'F', 0}));
    const Segment app9 = segments[1];
    ASSERT_EQ(app9.code, 0xE9);
    // The length 0x0014 is 20: its own two bytes and 18 of data. The width 300 is 0x012C, the
    // height 17 is 0x0011 and each gain 0x1F41 is 8001.
    const Bytes expected = {0xFF, 0xE9, 0x00, 0x14, 'M',  'X',  'L',  'Q',  0x00, 0x00, 0x01,
                            0x2C, 0x00, 0x11, 0x08, 0x30, 0x1F, 0x41, 0x1F, 0x41, 0x1F, 0x41};
    EXPECT_EQ(Bytes(stream.begin() + app9.at, stream.begin() + app9.at + app9.size), expected);
    // Progressive frame, then the scans.
    FindSegment(stream, 0xC2);
    EXPECT_EQ(FrameSampling(), (Bytes{0x22, 0x11, 0x11}));
    // The whole directory is compared, so a leftover temporary file would fail here too.
    EXPECT_EQ(Files(), (std::vector<std::string>{"out.vkm", "temp.bmp"}));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(VkmEncoder, TheTablesAreAllOnesAndTheGainsCarryTheQuantisation) {
    ASSERT_TRUE(Encode(PatternImage(64, 48)));
    const Bytes stream = ReadBytes(Out());
    int tables = 0;
    for (const Segment& s : HeaderSegments(stream)) {
        if (s.code != 0xDB)
            continue;
        // Each table: a slot byte (8-bit precision) and 64 ones.
        for (size_t at = s.at + 4; at < s.at + s.size; at += 65, ++tables) {
            // The step of 65 holds only for 8-bit entries, which a high nibble of 0 stands for; a
            // table of 16-bit entries would take 129 bytes.
            EXPECT_EQ(stream[at] >> 4, 0);
            for (size_t i = 1; i <= 64; ++i)
                ASSERT_EQ(stream[at + i], 1);
        }
    }
    EXPECT_EQ(tables, 2);
    // Decoded with the stored gains the image is close; without them every
    // coefficient is about eight times too small.
    const Image original = PatternImage(64, 48);
    // Both decodes read the same file and differ only in the gains passed, so the drop from above
    // 35 to below 20 comes from the gains alone.
    EXPECT_GT(Psnr(EngineDecode(Out(), 8, {8001, 8001, 8001, 0}), original), 35.0);
    EXPECT_LT(Psnr(EngineDecode(Out(), 8, {0, 0, 0, 0}), original), 20.0);
}

TEST_F(VkmEncoder, WithoutStoredGainsKeepsFFAndATwelveByteMarkerWithCountZero) {
    VkmStoreGains = false;
    ASSERT_TRUE(Encode(PatternImage(9, 9)));
    const Bytes stream = ReadBytes(Out());
    EXPECT_EQ(stream[0], 0xFF);
    const Segment app9 = FindSegment(stream, 0xE9);
    // The length 0x000E is 14: its own two bytes and the 12 of data, which end at the count.
    EXPECT_EQ(Bytes(stream.begin() + app9.at, stream.begin() + app9.at + app9.size),
              (Bytes{0xFF, 0xE9, 0x00, 0x0E, 'M', 'X', 'L', 'Q', 0, 0, 0, 9, 0, 9, 0x08, 0x00}));
}

TEST_F(VkmEncoder, AScaleDenominatorShrinksTheFrameAndTheDecoderScalesItBack) {
    // Scaled blocks have only the accurate integer transform.
    VkmFloatDct = false;
    VkmIntegerDct = true;
    VkmScaleDenominator = 16;
    ASSERT_TRUE(Encode(PatternImage(64, 40)));
    const Bytes stream = ReadBytes(Out());
    const Segment sof = FindSegment(stream, 0xC2);
    // The frame is 8/16 of the image, so 64 x 40 becomes 32 x 20. The marker keeps the image's own
    // size, and the decoder's scale of 16/8 brings the frame back to 64 x 40.
    EXPECT_EQ(stream[sof.at + 5] << 8 | stream[sof.at + 6], 20); // height
    EXPECT_EQ(stream[sof.at + 7] << 8 | stream[sof.at + 8], 32); // width
    const Segment app9 = FindSegment(stream, 0xE9);
    EXPECT_EQ(stream[app9.at + 4 + 6] << 8 | stream[app9.at + 4 + 7], 64); // the image's width
    EXPECT_EQ(stream[app9.at + 4 + 10], 16);
    ASSERT_TRUE(DecodeVkm(form.get(), Out().c_str(), dir.file("org.bmp").c_str()));
    const std::optional<Image> decoded = ReadBmp24(dir.file("org.bmp"));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 64);
    EXPECT_EQ(decoded->height, 40);
}

TEST_F(VkmEncoder, SettingsTheEngineRefusesEndInAnErrorBox) {
    VkmScaleDenominator = 16; // with the floating-point transform, which is 8x8 only
    EXPECT_FALSE(Encode(PatternImage(64, 40)));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].what, ErrorBox("Requested feature was omitted at compile time"));
    EXPECT_FALSE(Exists(Out()));
}

TEST_F(VkmEncoder, GreyscaleAndSequentialSettingsReachTheFrame) {
    VkmGrayscale = true;
    ASSERT_TRUE(Encode(PatternImage(16, 16)));
    EXPECT_EQ(FrameSampling().size(), 1u);
    VkmGrayscale = false;
    VkmProgressive = false;
    // This encode overwrites out.vkm, so the checks below see only the sequential file.
    ASSERT_TRUE(Encode(PatternImage(16, 16)));
    for (const Segment& s : HeaderSegments(ReadBytes(Out())))
        EXPECT_NE(s.code, 0xC2);
    EXPECT_TRUE(DecodeVkm(form.get(), Out().c_str(), dir.file("org.bmp").c_str()));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(VkmEncoder, TheSamplingTextIsTrimmedAndCutToElevenCharacters) {
    // Trimming comes before cutting: cut first, "  1x1,1x1,1x1,4x4" would shrink to "  1x1,1x1,1"
    // and lose half of its third pair. Components the text does not reach come out as 1x1, as
    // "1x2,2x1" shows for the third.
    const std::vector<std::pair<std::string, Bytes>> cases = {
        {"2x2,1x1,1x1", {0x22, 0x11, 0x11}},
        {"   2x1   ", {0x21, 0x11, 0x11}},
        {"1x2,2x1", {0x12, 0x21, 0x11}},
        {"1x1,1x1,1x14", {0x11, 0x11, 0x11}}, // cut before the 4 of "14"
        {"  1x1,1x1,1x1,4x4", {0x11, 0x11, 0x11}},
        {"", {0x11, 0x11, 0x11}},
        {"     ", {0x11, 0x11, 0x11}},
    };
    for (const auto& [text, sampling] : cases) {
        VkmSamplingFactors = text;
        ASSERT_TRUE(Encode(PatternImage(20, 20))) << text;
        EXPECT_EQ(FrameSampling(), sampling) << '"' << text << '"';
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(VkmEncoder, ASamplingTextThatDoesNotParseFailsWithABoxAndWritesNothing) {
    // One text has a wrong separator between pairs, one a wrong separator inside a pair, and one a
    // factor above 4, the largest that JPEG allows.
    for (const std::string text : {"2x2;1x1,1x1", "2*2", "5x1"}) {
        VkmSamplingFactors = text;
        boxes.clear();
        EXPECT_FALSE(Encode(PatternImage(8, 8)));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].what, ErrorBox("Invalid VKM sampling factors: " + text));
        EXPECT_EQ(Files(), std::vector<std::string>{"temp.bmp"});
    }
}

TEST_F(VkmEncoder, AnExistingOutputIsReplacedWhole) {
    // The old file is far larger than the new stream, so writing over it without truncating would
    // leave its tail and keep the size at 100000.
    WriteBytes(Out(), Bytes(100000, 0x55));
    ASSERT_TRUE(Encode(PatternImage(16, 16)));
    const Bytes stream = ReadBytes(Out());
    EXPECT_LT(stream.size(), 100000u);
    EXPECT_EQ(stream[0], 0x44);
}

TEST_F(VkmEncoder, FilesThatDoNotOpenFailSilently) {
    EXPECT_FALSE(EncodeVkm(form.get(), dir.file("missing.bmp").c_str(), Out().c_str()));
    // The input must exist now, so that the missing output folder is the only reason left to fail.
    WriteBmp24(Bmp(), PatternImage(4, 4));
    EXPECT_FALSE(EncodeVkm(form.get(), Bmp().c_str(), dir.file("no/folder/out.vkm").c_str()));
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(Exists(Out()));
}

} // namespace
} // namespace zendra::test
