// The zjpeg development tool run as a process: its options, its exit
// statuses and the VKM container's stream.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/jpeg_compress/coefficient_decoder.h"
#include "tests/jpeg_compress/compress_fixture.h"
#include "tests/support/scratch_dir.h"

namespace zendra::jpeg::test {
namespace {

// Each test gets its own fixture and so its own scratch directory, where the sample images, the
// tool's output and its captured error text live. Tests work through run, then look at the exit
// status, at errors and at the files written. ZJPEG_PATH has to be defined as a string literal
// when this is compiled; a relative path would be resolved from the scratch directory.
class ZjpegTool : public ::testing::Test {
  protected:
    zendra::test::ScratchDir scratch;
    const std::string tool = ZJPEG_PATH;

    void SetUp() override {
        write_file("photo.ppm", ppm(64, 48, 3));
        write_file("grey.pgm", ppm(40, 24, 1));
    }

    // Builds a binary PPM for three channels and a binary PGM otherwise. The comment line in the
    // header makes every run on these images exercise comment skipping as well.
    static std::string ppm(uint32_t width, uint32_t height, int channels) {
        std::string text = std::string(channels == 3 ? "P6" : "P5") + "\n# test image\n" +
                           std::to_string(width) + " " + std::to_string(height) + "\n255\n";
        const std::vector<uint8_t> pixels = make_photo(width, height, channels);
        return text + std::string(pixels.begin(), pixels.end());
    }
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // tool starts.
    void write_file(const std::string& name, const std::string& bytes) {
        std::ofstream(scratch.file(name), std::ios::binary) << bytes;
    }
    // A file that cannot be opened reads as empty. Tests comparing two outputs therefore assert
    // the exit status first, or two absent files would count as equal.
    std::vector<uint8_t> read_file(const std::string& name) {
        std::ifstream in(scratch.file(name), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    // Each run overwrites stderr.txt, so this is the text of the latest run only and must be
    // checked before the next one.
    std::string errors() {
        const std::vector<uint8_t> text = read_file("stderr.txt");
        return std::string(text.begin(), text.end());
    }
    // Runs zjpeg with the arguments (file names relative to the scratch
    // directory); returns its exit status.
    int run(const std::string& arguments) {
        // The arguments go to the shell unquoted so that it splits them into words. The
        // redirection follows the cd, which places stderr.txt in the scratch directory.
        const std::string command =
            "cd '" + scratch.dir() + "' && '" + tool + "' " + arguments + " 2> stderr.txt";
        const int status = std::system(command.c_str());
        // A result of -1 means the shell did not exit normally, and it cannot be confused with the
        // tool's status 255.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(ZjpegTool, InvalidOptionsAndFilesExitWithTwoAndAReason) {
    // Some cases depend on their surroundings. The redirection creates stderr.txt empty before the
    // tool opens it, so it exists but holds no image. The option --quality without a number takes
    // photo.ppm as its value. Conditioning values are L, U and K: 3,2,5 has L above U, 0,16,5 has
    // U beyond 15, and 0,1,5 is refused because --arithmetic is absent.
    const char* cases[] = {
        "",
        "decompress a b",
        "compress photo.ppm",
        "compress --bogus photo.ppm out.jpg",
        "compress --quality 101 photo.ppm out.jpg",
        "compress --quality photo.ppm out.jpg",
        "compress --dct slow photo.ppm out.jpg",
        "compress --sample 5x1 photo.ppm out.jpg",
        "compress --sample 2x2,1x1,1x1,1x1 photo.ppm out.jpg",
        "compress --sample 2x2,1x1 grey.pgm out.jpg",
        "compress --smooth 101 photo.ppm out.jpg",
        "compress --restart -1 photo.ppm out.jpg",
        "compress --gains 1,2 photo.ppm out.jpg",
        "compress --scale 0/1 photo.ppm out.jpg",
        "compress --vkm --quality 90 photo.ppm out.jpg",
        "compress missing.ppm out.jpg",
        "compress stderr.txt out.jpg",
        "compress short.ppm out.jpg",
        "compress photo.ppm no/such/dir/out.jpg",
        "compress --arith-conditioning 0,1,5 photo.ppm out.jpg",
        "compress --arithmetic --arith-conditioning 3,2,5 photo.ppm out.jpg",
        "compress --arithmetic --arith-conditioning 0,1,0 photo.ppm out.jpg",
        "compress --arithmetic --arith-conditioning 0,16,5 photo.ppm out.jpg",
        "compress --arithmetic --arith-conditioning 1,2 photo.ppm out.jpg",
    };
    // A 10 x 10 colour image needs 300 sample bytes, and this one ends a single byte early.
    write_file("short.ppm", "P6 10 10 255\n" + std::string(299, '\0'));
    for (const char* arguments : cases) {
        EXPECT_EQ(run(arguments), 2) << arguments;
        EXPECT_FALSE(errors().empty()) << arguments;
    }
}

// Status 255 marks a failure raised by the engine, as opposed to 2 for bad options or files.
// Sampling 3x1,2x1 is well formed but gives the ratio 3:2, and the width 65501 is one above the
// limit of 65500 in an otherwise complete file.
TEST_F(ZjpegTool, FatalEngineMessageExitsWith255) {
    EXPECT_EQ(run("compress --sample 3x1,2x1 photo.ppm out.jpg"), 255);
    EXPECT_NE(errors().find("Fractional sampling not implemented yet"), std::string::npos);
    write_file("wide.ppm", "P5 65501 1 255\n" + std::string(65501, 'x'));
    EXPECT_EQ(run("compress wide.ppm out.jpg"), 255);
    EXPECT_NE(errors().find("65500"), std::string::npos);
}

// Each option is valid alone, so the pair passes the option check and fails with status 255
// instead of 2.
TEST_F(ZjpegTool, ArithmeticWithOptimisedTablesIsTheEnginesMessage50) {
    EXPECT_EQ(run("compress --arithmetic --optimize photo.ppm out.jpg"), 255);
    EXPECT_NE(errors().find("Requested feature was omitted at compile time"), std::string::npos);
}

// The arithmetic stream of each setting decodes with zjpeg to the pixels of
// the optimised-Huffman stream of the same setting, and is smaller.
TEST_F(ZjpegTool, ArithmeticStreamsDecodeToTheirHuffmanTwins) {
    // The options are passed to both encoders. The frame code is the arithmetic one: 0xC9 for
    // sequential and 0xCA for progressive.
    struct Case {
        const char* options;
        uint8_t frame_code;
    };
    write_file("big.ppm", ppm(192, 128, 3));
    for (Case test :
         {Case{"", 0xC9}, Case{"--progressive", 0xCA}, Case{"--restart 1 --sample 1x1", 0xC9},
          Case{"--quality 95", 0xC9}, Case{"--grayscale --progressive --restart 2", 0xCA},
          Case{"--dct float --sample 2x1 --quality 30", 0xC9}}) {
        SCOPED_TRACE(test.options);
        const std::string options = test.options;
        ASSERT_EQ(run("compress --arithmetic " + options + " big.ppm a.jpg"), 0) << errors();
        ASSERT_EQ(run("compress --optimize " + options + " big.ppm h.jpg"), 0) << errors();
        ASSERT_EQ(run("decompress a.jpg a.ppm"), 0) << errors();
        // Decoding must also be silent, since a warning could accompany status 0. The check stands
        // here because the next run replaces the error text.
        EXPECT_TRUE(errors().empty()) << errors();
        ASSERT_EQ(run("decompress h.jpg h.ppm"), 0) << errors();
        // Entropy coding is lossless, so equal settings mean equal coefficients and the pixels
        // must match exactly.
        EXPECT_EQ(read_file("a.ppm"), read_file("h.ppm"));
        const std::vector<uint8_t> stream = read_file("a.jpg");
        EXPECT_LT(stream.size(), read_file("h.jpg").size());
        const std::vector<uint8_t> frame = {0xFF, test.frame_code};
        EXPECT_NE(std::search(stream.begin(), stream.end(), frame.begin(), frame.end()),
                  stream.end());
    }
}

// The segment length 0x000A is 10: two bytes for itself and four pairs of two. L 1 and U 3 pack
// into 1 + 16 * 3 = 0x31, and K 8 is stored as it is. Conditioning changes only how the
// coefficients are coded, so the pixels still equal those of the Huffman stream.
TEST_F(ZjpegTool, ArithConditioningIsWrittenIntoTheDacSegment) {
    ASSERT_EQ(run("compress --arithmetic --arith-conditioning 1,3,8 photo.ppm out.jpg"), 0)
        << errors();
    const std::vector<uint8_t> stream = read_file("out.jpg");
    // Luma tables 0, chroma tables 1: (index, L + 16 U) and (16 + index, K).
    const std::vector<uint8_t> dac = {0xFF, 0xCC, 0x00, 0x0A, 0x00, 0x31,
                                      0x10, 0x08, 0x01, 0x31, 0x11, 0x08};
    EXPECT_NE(std::search(stream.begin(), stream.end(), dac.begin(), dac.end()), stream.end());
    ASSERT_EQ(run("compress --optimize photo.ppm h.jpg"), 0);
    ASSERT_EQ(run("decompress out.jpg a.ppm"), 0) << errors();
    ASSERT_EQ(run("decompress h.jpg h.ppm"), 0) << errors();
    EXPECT_EQ(read_file("a.ppm"), read_file("h.ppm"));
}

TEST_F(ZjpegTool, VkmWithArithmeticCodingDecodesLikeTheVkmStream) {
    ASSERT_EQ(run("compress --vkm --arithmetic photo.ppm a.vkm"), 0) << errors();
    ASSERT_EQ(run("compress --vkm photo.ppm h.vkm"), 0) << errors();
    const std::vector<uint8_t> stream = read_file("a.vkm");
    ASSERT_GT(stream.size(), 2u);
    EXPECT_EQ(stream[0], 'D');
    EXPECT_LT(stream.size(), read_file("h.vkm").size());
    // The gains are passed to the decoder explicitly and equal the values 0x1F41 = 8001 that the
    // container's stream carries. Both streams are decoded with the same settings, so any
    // difference would come from the entropy coding.
    const std::string gains = " --gains 8001,8001,8001 --dct float ";
    ASSERT_EQ(run("decompress" + gains + "a.vkm a.ppm"), 0) << errors();
    ASSERT_EQ(run("decompress" + gains + "h.vkm h.ppm"), 0) << errors();
    EXPECT_EQ(read_file("a.ppm"), read_file("h.ppm"));
}

TEST_F(ZjpegTool, OptionsReachTheStream) {
    struct Case {
        const char* options;
        int frame_code;
        size_t components;
        uint32_t width;
    };
    // Quality 3 moves the frame from baseline 0xC0 to extended sequential 0xC1, the type that
    // admits quantisation values above 255. Scaling by 1/2 turns the width of 64 into 32, and
    // --grayscale reduces three components to one.
    for (Case test :
         {Case{"", 0xC0, 3, 64}, Case{"--grayscale", 0xC0, 1, 64},
          Case{"--progressive --dct float", 0xC2, 3, 64}, Case{"--quality 3", 0xC1, 3, 64},
          Case{"--scale 1/2 --optimize", 0xC0, 3, 32},
          Case{"--luma-quality 50 --chroma-quality 20 --smooth 20 --sample 1x1", 0xC0, 3, 64},
          Case{"--gains 8001,8001,0 --dct fast --restart 1", 0xC0, 3, 64}}) {
        ASSERT_EQ(run(std::string("compress ") + test.options + " photo.ppm out.jpg"), 0)
            << test.options << ": " << errors();
        const std::vector<uint8_t> stream = read_file("out.jpg");
        const DecodedStream decoded = decode_coefficients(stream);
        EXPECT_EQ(decoded.frame_code, test.frame_code) << test.options;
        EXPECT_EQ(decoded.components.size(), test.components) << test.options;
        EXPECT_EQ(decoded.width, test.width) << test.options;
    }
    // The interval counts MCU rows: 48 lines at 16 lines a row make three rows, with a marker
    // between neighbours and none after the last, so two.
    ASSERT_EQ(run("compress --restart 1 photo.ppm out.jpg"), 0);
    EXPECT_EQ(decode_coefficients(read_file("out.jpg")).restart_markers, 2);
    ASSERT_EQ(run("compress --sample 1x1 grey.pgm out.jpg"), 0);
    EXPECT_EQ(decode_coefficients(read_file("out.jpg")).components.size(), 1u);
}

TEST_F(ZjpegTool, VkmWritesTheContainersStream) {
    ASSERT_EQ(run("compress --vkm photo.ppm out.vkm"), 0) << errors();
    std::vector<uint8_t> stream = read_file("out.vkm");
    ASSERT_GE(stream.size(), 2u);
    EXPECT_EQ(stream[0], 0x44);
    EXPECT_EQ(stream[1], 0xD8);
    // The container replaces the first byte of the start marker 0xFF 0xD8 with 0x44. Restoring it
    // lets the ordinary marker walker and decoder read the rest.
    stream[0] = 0xFF;
    const std::vector<Segment> segments = walk_markers(stream);
    ASSERT_GE(segments.size(), 3u);
    // The application segment 0xE9 holds the image's width 64 and height 48, high byte first, and
    // ends with 8001 three times.
    EXPECT_EQ(segments[2].code, 0xE9);
    EXPECT_EQ(segments[2].data, (std::vector<uint8_t>{'M', 'X', 'L', 'Q', 0, 0, 0, 64, 0, 48, 8,
                                                      0x30, 0x1F, 0x41, 0x1F, 0x41, 0x1F, 0x41}));
    // The coefficients come in a progressive frame of ten scans, and table 0 divides by 1
    // throughout, so it leaves the coefficients unscaled.
    const DecodedStream decoded = decode_coefficients(stream);
    EXPECT_EQ(decoded.frame_code, 0xC2);
    EXPECT_EQ(decoded.scans, 10);
    for (int k = 0; k < 64; ++k)
        EXPECT_EQ(decoded.quant_tables[0][k], 1);
}

} // namespace
} // namespace zendra::jpeg::test
