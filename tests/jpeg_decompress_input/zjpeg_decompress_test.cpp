// zjpeg decompress run as a process: the files it writes, its options and
// its exit statuses.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/jpeg_decompress_input/round_trip_support.h"
#include "tests/support/scratch_dir.h"

namespace zendra::jpeg::test {
namespace {

class ZjpegDecompress : public ::testing::Test {
  protected:
    zendra::test::ScratchDir scratch;
    const std::string tool = ZJPEG_PATH;

    void SetUp() override {
        write_file("photo.ppm", pnm(64, 48, 3));
        write_file("grey.pgm", pnm(40, 24, 1));
    }
    static std::string pnm(uint32_t width, uint32_t height, int channels) {
        const std::vector<uint8_t> pixels = test_picture(width, height, channels);
        return std::string(channels == 3 ? "P6" : "P5") + "\n" + std::to_string(width) + " " +
               std::to_string(height) + "\n255\n" + std::string(pixels.begin(), pixels.end());
    }
    void write_file(const std::string& name, const std::string& bytes) {
        std::ofstream(scratch.file(name), std::ios::binary) << bytes;
    }
    std::string read_file(const std::string& name) {
        std::ifstream in(scratch.file(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    int run(const std::string& arguments) {
        const std::string command = "cd '" + scratch.dir() + "' && '" + tool + "' " + arguments +
                                    " 2> stderr.txt";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The PNM header and the pixel bytes of a written file.
    std::pair<std::string, std::string> split_pnm(const std::string& text) {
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
    write_file("cut.jpg", stream.substr(0, stream.size() - 200));
    ASSERT_EQ(run("decompress cut.jpg out.ppm"), 0);
    EXPECT_NE(read_file("stderr.txt").find("Premature end of JPEG file"), std::string::npos);
    EXPECT_EQ(split_pnm(read_file("out.ppm")).second.size(), 64u * 48u * 3u);
}

TEST_F(ZjpegDecompress, BadOptionsAndFiles) {
    ASSERT_EQ(run("compress photo.ppm photo.jpg"), 0);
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
