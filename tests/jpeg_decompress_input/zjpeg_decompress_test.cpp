// zjpeg decompress run as a process: the files it writes, its options and
// its exit statuses.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "tests/jpeg_decompress_input/round_trip_support.h"
#include "tests/support/scratch_dir.h"

namespace zendra::jpeg::test {
namespace {

// Runs the tool through the shell inside a scratch directory that SetUp fills with a 64 x 48
// colour picture and a 40 x 24 grey one. Most tests first let the tool compress a picture, then
// decompress the result with the options under test and read the written files back. The CMYK test
// instead makes its streams in the test process. Exit statuses come back from run, and messages
// are read from stderr.txt, which the next run overwrites, so a test must look at it before
// running the tool again.
class ZjpegDecompress : public ::testing::Test {
  protected:
    zendra::test::ScratchDir scratch;
    // The command changes directory before it starts the tool, so a relative path here would be
    // looked up from the scratch directory.
    const std::string tool = ZJPEG_PATH;

    void SetUp() override {
        write_file("photo.ppm", pnm(64, 48, 3));
        write_file("grey.pgm", pnm(40, 24, 1));
    }
    // Writes the header as exactly three lines with no comment line, the form split_pnm expects
    // when it looks for the pixels.
    static std::string pnm(uint32_t width, uint32_t height, int channels) {
        const std::vector<uint8_t> pixels = test_picture(width, height, channels);
        return std::string(channels == 3 ? "P6" : "P5") + "\n" + std::to_string(width) + " " +
               std::to_string(height) + "\n255\n" + std::string(pixels.begin(), pixels.end());
    }
    void write_file(const std::string& name, const std::string& bytes) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the tool can read the whole file at once. Binary mode keeps pixel bytes that look like
        // line ends unchanged.
        std::ofstream(scratch.file(name), std::ios::binary) << bytes;
    }
    std::string read_file(const std::string& name) {
        std::ifstream in(scratch.file(name), std::ios::binary);
        // A file that could not be opened gives an empty string, so a missing output shows up as a
        // failed comparison in the calling test.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    int run(const std::string& arguments) {
        // The quotes let the two paths hold spaces, while the arguments are left for the shell to
        // split. Being joined by &&, the tool does not start if the directory change fails.
        const std::string command =
            "cd '" + scratch.dir() + "' && '" + tool + "' " + arguments + " 2> stderr.txt";
        const int status = std::system(command.c_str());
        // Only a normal exit has a status to extract; any other end gives -1, which matches none
        // of the expected statuses.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The PNM header and the pixel bytes of a written file.
    std::pair<std::string, std::string> split_pnm(const std::string& text) {
        // Steps past three line ends: for "P6\n64 48\n255\n" the position goes 3, 9, 13, and later
        // newline bytes among the pixels are not looked at. When no line end is found, npos + 1
        // wraps to 0, so empty text gives two empty parts and no exception from substr.
        size_t at = 0;
        for (int lines = 0; lines < 3; ++lines)
            at = text.find('\n', at) + 1;
        return {text.substr(0, at), text.substr(at)};
    }
};

TEST_F(ZjpegDecompress, WritesPpmOrPgmOfTheOutputSize) {
    ASSERT_EQ(run("compress --quality 95 photo.ppm photo.jpg"), 0);
    ASSERT_EQ(run("decompress photo.jpg out.ppm"), 0) << read_file("stderr.txt");
    auto [header, pixels] = split_pnm(read_file("out.ppm"));
    EXPECT_EQ(header, "P6\n64 48\n255\n");
    const std::string original = split_pnm(read_file("photo.ppm")).second;
    EXPECT_GT(psnr(std::vector<uint8_t>(pixels.begin(), pixels.end()),
                   std::vector<uint8_t>(original.begin(), original.end())),
              30);

    // Three eighths of 64 x 48 is exactly 24 x 18, so no rounding enters the expected header.
    ASSERT_EQ(run("decompress --scale 3/8 --dct fast --no-triangle photo.jpg small.ppm"), 0);
    EXPECT_EQ(split_pnm(read_file("small.ppm")).first, "P6\n24 18\n255\n");

    ASSERT_EQ(run("compress grey.pgm grey.jpg"), 0);
    ASSERT_EQ(run("decompress --dct float grey.jpg grey-out.pgm"), 0);
    auto [grey_header, grey_pixels] = split_pnm(read_file("grey-out.pgm"));
    EXPECT_EQ(grey_header, "P5\n40 24\n255\n");
    EXPECT_EQ(grey_pixels.size(), 40u * 24u);
}

TEST_F(ZjpegDecompress, VkmFileWithItsGains) {
    ASSERT_EQ(run("compress --vkm photo.ppm photo.vkm"), 0);
    ASSERT_EQ(run("decompress --dct float --gains 8001,8001,8001 --no-smoothing photo.vkm out.ppm"),
              0)
        << read_file("stderr.txt");
    const std::string pixels = split_pnm(read_file("out.ppm")).second;
    const std::string original = split_pnm(read_file("photo.ppm")).second;
    EXPECT_GT(psnr(std::vector<uint8_t>(pixels.begin(), pixels.end()),
                   std::vector<uint8_t>(original.begin(), original.end())),
              20);
}

TEST_F(ZjpegDecompress, WarningsGoToStandardError) {
    ASSERT_EQ(run("compress photo.ppm photo.jpg"), 0);
    const std::string stream = read_file("photo.jpg");
    // Takes away the end marker and some of the coded data before it. The stream must be longer
    // than 200 bytes, or the unsigned subtraction wraps and substr copies it whole.
    write_file("cut.jpg", stream.substr(0, stream.size() - 200));
    ASSERT_EQ(run("decompress cut.jpg out.ppm"), 0);
    EXPECT_NE(read_file("stderr.txt").find("Premature end of JPEG file"), std::string::npos);
    // Missing data still has to give a picture of full size, with status 0 and only a warning.
    EXPECT_EQ(split_pnm(read_file("out.ppm")).second.size(), 64u * 48u * 3u);
}

// The samples of a written PNM file as numbers.
std::vector<uint8_t> samples_of(const std::string& pixels) {
    return std::vector<uint8_t>(pixels.begin(), pixels.end());
}

size_t distinct_colours(const std::string& pixels) {
    std::set<std::string> colours;
    // Testing i + 3 rather than size() - 3 keeps short input from wrapping, and an incomplete last
    // triple is not counted.
    for (size_t i = 0; i + 3 <= pixels.size(); i += 3)
        colours.insert(pixels.substr(i, 3));
    return colours.size();
}

TEST_F(ZjpegDecompress, ColourMappedOutputInEveryPassAndDither) {
    ASSERT_EQ(run("compress --quality 95 photo.ppm photo.jpg"), 0);
    ASSERT_EQ(run("decompress photo.jpg full.ppm"), 0);
    // The reference is the tool's own full-colour decode, not the source picture, so the PSNR
    // below measures the loss from colour mapping without that from JPEG coding.
    const std::vector<uint8_t> full = samples_of(split_pnm(read_file("full.ppm")).second);
    for (const char* passes : {"--one-pass", "--two-pass"})
        for (const char* dither : {"none", "ordered", "fs"}) {
            const std::string arguments = std::string("decompress --colours 256 ") + passes +
                                          " --dither " + dither + " photo.jpg mapped.ppm";
            ASSERT_EQ(run(arguments), 0) << arguments << read_file("stderr.txt");
            auto [header, pixels] = split_pnm(read_file("mapped.ppm"));
            EXPECT_EQ(header, "P6\n64 48\n255\n");
            EXPECT_LE(distinct_colours(pixels), 256u) << arguments;
            // Measured 22.2-24.9 dB for one pass, 36.4-37.9 dB for two passes.
            EXPECT_GT(psnr(samples_of(pixels), full), passes[2] == 'o' ? 21 : 35) << arguments;
        }
}

// The same colour-mapped picture as an 8-bit palette BMP: 256 map entries
// of B G R 0, rows bottom-up padded to 4 bytes.
TEST_F(ZjpegDecompress, IndexedBmpHoldsTheColourMappedPicture) {
    ASSERT_EQ(run("compress photo.ppm photo.jpg"), 0);
    ASSERT_EQ(run("decompress --colours 64 photo.jpg mapped.ppm"), 0);
    ASSERT_EQ(run("decompress --colours 64 --indexed mapped.bmp photo.jpg"), 0)
        << read_file("stderr.txt");
    const std::string bmp = read_file("mapped.bmp");
    // The sum is file header, info header, 256 map entries of 4 bytes and the indices. The map
    // keeps its full 1024 bytes though only 64 colours were asked for, and rows of 64 bytes need
    // no padding.
    ASSERT_EQ(bmp.size(), 14u + 40u + 1024u + 64u * 48u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(uint8_t(bmp[28]), 8); // bits per pixel
    const std::string pixels = split_pnm(read_file("mapped.ppm")).second;
    const size_t data = 14 + 40 + 1024;
    for (size_t y = 0; y < 48; ++y)
        for (size_t x = 0; x < 64; ++x) {
            // Picture row 0 is the last one stored, hence 47 - y. The cast matters where char is
            // signed: an index of 128 or more would otherwise turn negative and point outside the
            // map.
            const size_t index = uint8_t(bmp[data + (47 - y) * 64 + x]);
            const size_t at = (y * 64 + x) * 3;
            // The map starts at byte 54 and holds blue first, while the PPM holds red first. Entry
            // 5 starts at 54 + 20 = 74, so its blue, green and red are bytes 74, 75 and 76.
            ASSERT_EQ(uint8_t(bmp[54 + 4 * index + 2]), uint8_t(pixels[at])) << x << "," << y;
            ASSERT_EQ(uint8_t(bmp[54 + 4 * index + 1]), uint8_t(pixels[at + 1]));
            ASSERT_EQ(uint8_t(bmp[54 + 4 * index]), uint8_t(pixels[at + 2]));
        }
}

TEST_F(ZjpegDecompress, ExternalMapGivesOnlyItsColours) {
    ASSERT_EQ(run("compress photo.ppm photo.jpg"), 0);
    // The explicit length 9 is needed because the literal starts with a zero byte, where a plain
    // conversion would stop. The six pixels hold five different colours, since black appears
    // twice.
    const std::string map_pixels = std::string("\x00\x00\x00\xff\xff\xff\x00\x00\x00", 9) +
                                   "\x80\x20\x20" + "\x20\x80\x20" + "\x20\x20\x80";
    write_file("map.ppm", "P6\n3 2\n255\n" + map_pixels);
    ASSERT_EQ(run("decompress --map map.ppm photo.jpg mapped.ppm"), 0) << read_file("stderr.txt");
    const std::string pixels = split_pnm(read_file("mapped.ppm")).second;
    ASSERT_EQ(pixels.size(), 64u * 48u * 3u);
    for (size_t i = 0; i < pixels.size(); i += 3)
        ASSERT_NE(map_pixels.find(pixels.substr(i, 3)), std::string::npos) << i;
    // Rules out a result that uses only black and white, which the membership check above would
    // accept.
    EXPECT_GT(distinct_colours(pixels), 2u);
}

TEST_F(ZjpegDecompress, ColourCountsAndMapsOutOfRangeEndInTheEnginesMessage) {
    ASSERT_EQ(run("compress photo.ppm photo.jpg"), 0);
    std::string big;
    // The first two bytes hold i itself, so all 300 colours differ: i = 299 gives 43, 1, 7.
    // Repeated colours would not reliably take the map past 256.
    for (int i = 0; i < 300; ++i)
        big += std::string{char(i & 255), char(i >> 8), 7};
    write_file("big.ppm", "P6\n300 1\n255\n" + big);
    // The counts 7 and 257 lie just outside the accepted range of 8 to 256 for colour output.
    const std::pair<const char*, const char*> cases[] = {
        {"decompress --colours 7 photo.jpg out.ppm", "Cannot quantize to fewer than 8 colors"},
        {"decompress --colours 0 --one-pass photo.jpg out.ppm",
         "Cannot quantize to fewer than 8 colors"},
        {"decompress --colours 257 photo.jpg out.ppm", "Cannot quantize to more than 256 colors"},
        {"decompress --map big.ppm photo.jpg out.ppm", "Cannot quantize to more than 256 colors"},
        {"decompress --colours 16 --raw planes photo.jpg", "Not implemented yet"},
    };
    for (auto [arguments, message] : cases) {
        // These failures come from the engine and end with 255, unlike the option and file errors
        // in BadOptionsAndFiles, which end with 2.
        EXPECT_EQ(run(arguments), 255) << arguments;
        EXPECT_NE(read_file("stderr.txt").find(message), std::string::npos) << arguments;
    }
}

TEST_F(ZjpegDecompress, GreyscaleOfAColourStream) {
    ASSERT_EQ(run("compress photo.ppm photo.jpg"), 0);
    ASSERT_EQ(run("decompress --grayscale photo.jpg grey.pgm"), 0);
    auto [header, pixels] = split_pnm(read_file("grey.pgm"));
    EXPECT_EQ(header, "P5\n64 48\n255\n");
    EXPECT_EQ(pixels.size(), 64u * 48u);
    // Four levels are accepted here because the output has one component; the minimum of 8 applies
    // to the colour output tested above.
    ASSERT_EQ(run("decompress --grayscale --colours 4 --dither ordered photo.jpg grey4.pgm"), 0);
    const std::string levels = split_pnm(read_file("grey4.pgm")).second;
    EXPECT_EQ(std::set<char>(levels.begin(), levels.end()).size(), 4u);
}

// Each plane at its own sampled size: with 4x1 luma the chroma blocks grow
// to 16 x 8 and the chroma planes are half as wide.
TEST_F(ZjpegDecompress, RawPlanesAtTheirSampledSizes) {
    ASSERT_EQ(run("compress --sample 4x1,1x1,1x1 photo.ppm photo.jpg"), 0);
    ASSERT_EQ(run("decompress --raw planes photo.jpg"), 0) << read_file("stderr.txt");
    // With 4x1 luma a chroma row has 64 / 4 = 16 coded samples, which the 16-wide blocks double to
    // 32. The height is not subsampled and stays 48.
    const char* headers[] = {"P5\n64 48\n255\n", "P5\n32 48\n255\n", "P5\n32 48\n255\n"};
    for (int c = 0; c < 3; ++c) {
        auto [header, pixels] = split_pnm(read_file("planes-" + std::to_string(c) + ".pgm"));
        EXPECT_EQ(header, headers[c]);
        EXPECT_EQ(pixels.size(), c == 0 ? 64u * 48u : 32u * 48u);
    }
}

TEST_F(ZjpegDecompress, BufferedPassesEndWithTheNormalDecode) {
    ASSERT_EQ(run("compress --progressive photo.ppm photo.jpg"), 0);
    ASSERT_EQ(run("decompress photo.jpg full.ppm"), 0);
    ASSERT_EQ(run("decompress --buffered pass photo.jpg"), 0) << read_file("stderr.txt");
    int passes = 0;
    // Files are numbered from 1, so the count stops at the first number that cannot be opened and
    // also names the last pass.
    while (std::ifstream(scratch.file("pass-" + std::to_string(passes + 1) + ".ppm")))
        ++passes;
    EXPECT_GT(passes, 5);
    // Compares whole files byte for byte, since the last pass has seen every scan and must equal
    // the unbuffered decode.
    EXPECT_EQ(read_file("pass-" + std::to_string(passes) + ".ppm"), read_file("full.ppm"));
    ASSERT_EQ(run("decompress --colours 16 --buffered mapped photo.jpg"), 0);
    for (int pass = 1; pass <= passes; ++pass)
        EXPECT_LE(distinct_colours(
                      split_pnm(read_file("mapped-" + std::to_string(pass) + ".ppm")).second),
                  16u);
}

// Four-component streams become PAM files of CMYK samples; YCCK is turned
// back into CMYK.
TEST_F(ZjpegDecompress, CmykAndYcckStreamsBecomeCmykPam) {
    CompressSettings s;
    s.input = ColourSpace::cmyk;
    s.luma_h = s.luma_v = 1;
    const std::vector<uint8_t> pixels = test_picture(s.width, s.height, 4);
    for (ColourSpace coded : {ColourSpace::cmyk, ColourSpace::ycck}) {
        s.coded = coded;
        const std::vector<uint8_t> stream = compress_picture(pixels, s);
        write_file("four.jpg", std::string(stream.begin(), stream.end()));
        ASSERT_EQ(run("decompress four.jpg four.pam"), 0) << read_file("stderr.txt");
        const std::string pam = read_file("four.pam");
        const std::string header =
            "P7\nWIDTH 64\nHEIGHT 48\nDEPTH 4\nMAXVAL 255\nTUPLTYPE CMYK\nENDHDR\n";
        ASSERT_EQ(pam.substr(0, header.size()), header);
        EXPECT_GT(psnr(samples_of(pam.substr(header.size())), pixels), 30);
    }
}

TEST_F(ZjpegDecompress, BadOptionsAndFiles) {
    ASSERT_EQ(run("compress photo.ppm photo.jpg"), 0);
    // The good photo.jpg made above lets the option cases fail for their option and not for their
    // input. Scales 0/8 and 17/8 lie just outside 1 to 16 eighths, and 1/2 is refused though it
    // equals 4/8. The last entries cover a missing value, output modes that exclude each other,
    // and files that cannot be opened.
    const char* usage_cases[] = {
        "decompress photo.jpg",
        "decompress --scale 0/8 photo.jpg out.ppm",
        "decompress --scale 17/8 photo.jpg out.ppm",
        "decompress --scale 1/2 photo.jpg out.ppm",
        "decompress --dct slow photo.jpg out.ppm",
        "decompress --gains 1,2 photo.jpg out.ppm",
        "decompress --gains 1,2,70000 photo.jpg out.ppm",
        "decompress --bogus photo.jpg out.ppm",
        "decompress missing.jpg out.ppm",
        "decompress photo.jpg no/such/dir/out.ppm",
        "decompress --dither floyd photo.jpg out.ppm",
        "decompress --colours many photo.jpg out.ppm",
        "decompress --colours",
        "decompress --raw a --buffered b photo.jpg",
        "decompress --indexed out.bmp photo.jpg out.ppm",
        "decompress --map missing.ppm photo.jpg out.ppm",
        "decompress --indexed no/such/dir/out.bmp photo.jpg",
    };
    for (const char* arguments : usage_cases) {
        EXPECT_EQ(run(arguments), 2) << arguments;
        EXPECT_NE(read_file("stderr.txt").find("zjpeg"), std::string::npos) << arguments;
    }
    // Not a JPEG stream: the engine's fatal message ends the process.
    EXPECT_EQ(run("decompress photo.ppm out.ppm"), 255);
    EXPECT_NE(read_file("stderr.txt").find("Not a JPEG file"), std::string::npos);
}

} // namespace
} // namespace zendra::jpeg::test
