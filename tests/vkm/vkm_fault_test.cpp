// Failures that must not end the program: damaged and hostile VKM files, a
// BMP file the reader refuses, a full disk. Each ends the call with one
// "Error" box, leaves no partial output and leaves the form ready for the
// next call.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <random>
#include <string>
#include <vector>

#include "app/containers/vkm_container.h"
#include "tests/vkm/vkm_test_support.h"

namespace zendra::test {
namespace {

// Feeds damaged input to DecodeVkm and EncodeVkm and checks how each call ends. SetUp encodes one
// 40 x 24 image and keeps its bytes in good; the decoder tests cut or overwrite copies of it, or
// make up random bytes, and pass them to Decode or ExpectRefused. ExpectStillWorking then decodes
// the intact file with the same form, which shows that a failure left nothing behind to upset the
// next call. The disk tests run the same calls under a file size limit. Message boxes pile up in a
// shared list, so it is cleared before a call whose boxes are counted.
class VkmFaults : public VkmForm {
  protected:
    void SetUp() override {
        VkmForm::SetUp();
        WriteBmp24(Bmp(), PatternImage(40, 24));
        // A fatal failure here makes GoogleTest skip the test body, so no test runs with good left
        // empty.
        ASSERT_TRUE(EncodeVkm(form.get(), Bmp().c_str(), dir.file("good.vkm").c_str()));
        good = ReadBytes(dir.file("good.vkm"));
    }

    std::string Bmp() const { return dir.file("temp.bmp"); }
    std::string Org() const { return dir.file("org.bmp"); }

    // Decodes `stream`; true when it decoded.
    bool Decode(const Bytes& stream) {
        WriteBytes(dir.file("bad.vkm"), stream);
        return DecodeVkm(form.get(), dir.file("bad.vkm").c_str(), Org().c_str());
    }

    // The stream failed with exactly one "Error" box and left no BMP file.
    void ExpectRefused(const Bytes& stream, const std::string& what) {
        boxes.clear();
        EXPECT_FALSE(Decode(stream)) << what;
        // Must come before boxes[0] is read. On failure it returns from this helper only; the
        // calling test goes on.
        ASSERT_EQ(boxes.size(), 1u) << what;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(boxes[0].what.rfind("message box \"Error\" \"", 0), 0u) << boxes[0].what;
        EXPECT_FALSE(Exists(Org())) << what;
        EXPECT_EQ(Status(), "") << what;
    }

    // After any failure the same form decodes a good file again.
    void ExpectStillWorking() {
        boxes.clear();
        ASSERT_TRUE(DecodeVkm(form.get(), dir.file("good.vkm").c_str(), Org().c_str()));
        EXPECT_TRUE(ReadBmp24(Org()));
        EXPECT_TRUE(boxes.empty());
        // ExpectRefused demands that org.bmp be absent, so a good decode must not leave it for a
        // later check.
        std::remove(Org().c_str());
    }

    Bytes good;
};

TEST_F(VkmFaults, TheEngineMessageIsTheBoxText) {
    ExpectRefused({}, "empty");
    EXPECT_EQ(boxes[0].what, ErrorBox("Empty input file"));
    // The file holds 'D', yet the message names 0xff: the first byte is already replaced when the
    // engine looks at it. 0x58 is the 'X'.
    ExpectRefused({'D', 'X', 0, 0}, "D then X");
    EXPECT_EQ(boxes[0].what, ErrorBox("Not a JPEG file: starts with 0xff 0x58"));
    ExpectStillWorking();
}

TEST_F(VkmFaults, AFileCutAtAnyHeaderMarkerIsRefused) {
    // The byte at segment.at is left out, so each cut ends just before a marker; the cut at the
    // first segment keeps only the two starting bytes.
    for (const Segment& segment : HeaderSegments(good))
        ExpectRefused(Bytes(good.begin(), good.begin() + segment.at),
                      "cut at " + std::to_string(segment.at));
    // Cut inside the first segments too.
    for (size_t at : {size_t(1), size_t(2), size_t(3), size_t(7)})
        ExpectRefused(Bytes(good.begin(), good.begin() + at), "cut at " + std::to_string(at));
    ExpectStillWorking();
}

TEST_F(VkmFaults, AFileCutInsideTheScansGivesTheImageDecodedSoFar) {
    // Damaged entropy-coded data is only warned about: the rows are all
    // returned, the missing detail left out.
    const Segment first_scan = FindSegment(good, 0xDA);
    // Inside scan data 0xFF 0x00 stands for a plain 0xFF byte and a repeated 0xFF is filler, so
    // neither counts as a marker. The search starts after the first scan's header, so even the
    // earliest cut keeps the data of that scan.
    std::vector<size_t> markers;
    for (size_t at = first_scan.at + first_scan.size; at + 1 < good.size(); ++at)
        if (good[at] == 0xFF && good[at + 1] != 0 && good[at + 1] != 0xFF)
            markers.push_back(at);
    // Makes sure the loop below has real work; with no markers found it would pass without
    // decoding once.
    ASSERT_GT(markers.size(), 10u);
    for (size_t at : markers) {
        boxes.clear();
        ASSERT_TRUE(Decode(Bytes(good.begin(), good.begin() + at))) << at;
        EXPECT_TRUE(boxes.empty());
        const std::optional<Image> image = ReadBmp24(Org());
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, 40);
        EXPECT_EQ(image->height, 24);
    }
}

TEST_F(VkmFaults, ACorruptedHeaderIsRefused) {
    const Segment sof = FindSegment(good, 0xC2);
    const Segment dqt = FindSegment(good, 0xDB);
    const Segment dht = FindSegment(good, 0xC4);
    const Segment sos = FindSegment(good, 0xDA);
    const Segment app9 = FindSegment(good, 0xE9);
    struct Damage {
        const char* what;
        size_t at;
        uint8_t value;
    };
    // Each entry overwrites one byte, counted from a segment's 0xFF. The frame length of three
    // components is 8 + 3 x 3 = 17, so 0x10 is one short. Sampling 0x02 is 0 across and 2 down.
    // The 0xFF in the APP9 length turns 0x0014 into 0xFF14, or 65300, far past the end of this
    // small file.
    const std::vector<Damage> damages = {
        {"first byte", 0, 0x00},
        {"second byte", 1, 0xD9},
        {"frame length", sof.at + 3, 0x10},
        {"frame height 0", sof.at + 5, 0x00},
        {"frame component count", sof.at + 9, 0x00},
        {"frame precision 12", sof.at + 4, 12},
        {"frame sampling 0", sof.at + 11, 0x02},
        {"table slot 7", dqt.at + 4, 0x07},
        {"huffman slot 5", dht.at + 4, 0x05},
        {"huffman counts", dht.at + 5, 0xFF},
        {"scan component id", sos.at + 5, 0x09},
        {"scan length", sos.at + 3, 0x20},
        {"segment length past the end", app9.at + 2, 0xFF},
        {"reserved marker", app9.at + 1, 0x02},
        {"SOF3", sof.at + 1, 0xC3},
    };
    for (const Damage& damage : damages) {
        Bytes stream = good;
        stream[damage.at] = damage.value;
        // The height 24 is 0x0018, so its high byte is 0 already and overwriting that alone would
        // change nothing. The low byte has to be cleared as well.
        if (damage.value == 0x00 && damage.at == sof.at + 5)
            stream[sof.at + 6] = 0x00;
        ExpectRefused(stream, damage.what);
    }
    ExpectStillWorking();
}

TEST_F(VkmFaults, RandomBytesAreRefused) {
    // A fixed seed gives the same streams in every run, since the C++ standard fixes what mt19937
    // returns. A failure can then be repeated from the index in its message.
    std::mt19937 random(20261221);
    for (int i = 0; i < 30; ++i) {
        Bytes stream(random() % 3000);
        for (uint8_t& b : stream)
            b = static_cast<uint8_t>(random());
        ExpectRefused(stream, "random " + std::to_string(i));
    }
    ExpectStillWorking();
}

TEST_F(VkmFaults, RandomScanDataNeverEndsTheProgram) {
    // A good header with random bytes after it: decoded or refused, but
    // always with the call ended cleanly.
    std::mt19937 random(7);
    const Segment sos = FindSegment(good, 0xDA);
    for (int i = 0; i < 30; ++i) {
        Bytes stream(good.begin(), good.begin() + sos.at + sos.size);
        for (size_t n = random() % 4000; n > 0; --n)
            stream.push_back(static_cast<uint8_t>(random()));
        boxes.clear();
        // org.bmp is not removed between rounds, so a refusal that follows a success must leave no
        // trace of the earlier image either.
        if (Decode(stream))
            EXPECT_TRUE(boxes.empty());
        else
            EXPECT_FALSE(Exists(Org()));
    }
    ExpectStillWorking();
}

TEST_F(VkmFaults, ABmpTheReaderRefusesEndsTheEncoderWithNoOutputLeft) {
    const std::string out = dir.file("out.vkm");
    Bytes bmp = ReadBytes(Bmp());
    struct Case {
        const char* what;
        Bytes file;
        const char* text;
    };
    Bytes not_bmp = bmp;
    not_bmp[0] = 'X';
    Bytes sixteen_bits = bmp;
    // Byte 28 is the low byte of the bits per pixel: 14 bytes of file header, then 14 into the
    // info header.
    sixteen_bits[28] = 16;
    // A row of 40 pixels takes 120 bytes, so dropping 10 leaves the last stored row incomplete.
    Bytes short_pixels(bmp.begin(), bmp.end() - 10);
    const std::vector<Case> cases = {
        {"not BM", not_bmp, "Not a BMP file"},
        {"16 bits", sixteen_bits, "16 bits per pixel"},
        {"pixels cut", short_pixels, "Premature end of input file"},
        {"empty", {}, "Premature end of input file"},
    };
    for (const Case& c : cases) {
        WriteBytes(dir.file("bad.bmp"), c.file);
        boxes.clear();
        EXPECT_FALSE(EncodeVkm(form.get(), dir.file("bad.bmp").c_str(), out.c_str())) << c.what;
        ASSERT_EQ(boxes.size(), 1u) << c.what;
        EXPECT_NE(boxes[0].what.find(c.text), std::string::npos) << boxes[0].what;
        EXPECT_FALSE(Exists(out)) << c.what;
    }
    boxes.clear();
    // The intact BMP must still encode with the same form after all the refusals.
    EXPECT_TRUE(EncodeVkm(form.get(), Bmp().c_str(), out.c_str()));
    EXPECT_TRUE(boxes.empty());
}

// Files of this process may grow to `bytes` only while the object lives;
// a write beyond fails as on a full disk.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        // By default SIGXFSZ ends the process. Ignored, it lets the write return an error instead,
        // so this has to be in place before the limit is lowered.
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limit = old_;
        // Only the soft limit changes. An unprivileged process can raise that again up to the hard
        // limit, but could not undo a lowered hard limit.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        // The reverse of the constructor's order: the limit goes back first, while the signal is
        // still ignored.
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }

  private:
    rlimit old_{};
    void (*old_handler_)(int);
};

TEST_F(VkmFaults, AFullDiskEndsTheEncoderWithNothingWritten) {
    // Written before the limit applies, since the BMP itself takes 200 x 150 x 3 = 90000 bytes of
    // pixels.
    WriteBmp24(Bmp(), PatternImage(200, 150));
    const std::string out = dir.file("out.vkm");
    {
        // The limit covers the whole process, including a test report sent to a file, so the scope
        // ends before the checks on the boxes.
        const FileSizeLimit limit(1000);
        EXPECT_FALSE(EncodeVkm(form.get(), Bmp().c_str(), out.c_str()));
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].what, ErrorBox("Output file write error --- out of disk space?"));
    EXPECT_FALSE(Exists(out));
}

TEST_F(VkmFaults, AFullDiskEndsTheDecoderWhileClosing) {
    {
        // The decoded BMP needs 40 x 24 x 3 = 2880 bytes of pixels, well over the limit.
        const FileSizeLimit limit(1000);
        EXPECT_FALSE(DecodeVkm(form.get(), dir.file("good.vkm").c_str(), Org().c_str()));
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].what, ErrorBox("Output file write error --- out of disk space?"));
    // The form's status as it stood when the box came up: the error surfaced at the closing step,
    // not while rows were decoded. The next check wants the status cleared afterwards.
    EXPECT_EQ(boxes[0].status_text, "Closing...");
    EXPECT_EQ(Status(), "");
    EXPECT_FALSE(Exists(Org()));
    ExpectStillWorking();
}

} // namespace
} // namespace zendra::test
