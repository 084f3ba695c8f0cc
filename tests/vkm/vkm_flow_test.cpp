// The VKM roads of the real program, driven by scripts on the headless
// desktop: export a photograph to VKM with its quality report, open the
// written file, batch a folder to VKM, and open damaged files, each of which
// shows an "Error" box while the program runs on with the previous image.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/containers/vkm_container.h"
#include "tests/app_shell/program_run.h"
#include "tests/vkm/vkm_test_support.h"

namespace zendra::test {
namespace {

namespace fs = std::filesystem;

const char* const kQuit = "answer box yes\nclose\n";

// Weighted-luma PSNR floor of a VKM export of the photograph. Every DCT
// coefficient is quantised with the step 65536 / 8001 = 8.19 (tables of
// ones, gain 8001), whose error variance is at most step^2 / 12 = 5.59 per
// sample of Y; the report's luma is 0.859 Y, so its error variance is at
// most 0.738 x 5.59 = 4.13, which is 41.98 dB. Most coefficients of a
// photograph quantise to 0 with a smaller error: the crop measures 43.66.
constexpr double kPsnrFloor = 42.0;

std::string PhotoPath() {
    return ZENDRA_TEST_DATA_DIR "/photo-leaf-crop.png";
}

// The text of `print status N` in the run's output, the last one printed.
std::string PrintedStatus(const std::string& out, int part) {
    const std::string head = "status " + std::to_string(part) + " \"";
    const size_t at = out.rfind(head);
    if (at == std::string::npos)
        return "<none>";
    const size_t start = at + head.size();
    return out.substr(start, out.find("\"\n", start) - start);
}

std::string Fixed3(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

class VkmFlows : public ::testing::Test {
  protected:
    void SetUp() override {
        // Under the sanitizers the desktop libraries' own caches are no leaks.
        box.env["LSAN_OPTIONS"] =
            std::string("suppressions=") + ZENDRA_APP_SHELL_DIR + "/system_leaks.supp";
        fs::copy_file(PhotoPath(), box.File("leaf.png"));
    }

    // Decodes a written VKM file in this process.
    std::optional<Image> Decoded(const std::string& vkm) {
        const std::string bmp = box.File("check.bmp");
        if (!DecodeVkm(nullptr, vkm.c_str(), bmp.c_str()))
            return std::nullopt;
        std::optional<Image> image = ReadBmp24(bmp);
        fs::remove(bmp);
        return image;
    }

    // No scratch file of the program is left behind.
    void ExpectNoScratchFiles() {
        EXPECT_FALSE(Exists(box.ProgramDir() + "org.bmp"));
        EXPECT_FALSE(Exists(box.ProgramDir() + "temp.bmp"));
    }

    ProgramSandbox box;
};

TEST_F(VkmFlows, ExportToVkmReportsThePsnrAndBothSizesThenTheFileOpensAgain) {
    const std::string vkm = box.File("leaf.vkm");
    const ProgramRun run =
        box.RunScript("answer open " + box.File("leaf.png") +
                      "\nclick cb_Load\n"
                      "check optb_VKM\n"
                      "answer save " +
                      box.File("leaf.png") + // the extension is replaced
                      "\nclick cb_Save\n"
                      "print status 1\nprint status 2\nprint caption\n"
                      // The original is still the photograph.
                      "answer save " +
                      box.File("again") + "\nclick cb_Save\nprint status 2\n" + kQuit);
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    const std::string original_size = std::to_string(fs::file_size(box.File("leaf.png")));
    EXPECT_EQ(PrintedStatus(run.out, 2), " Original Size: " + original_size + " - Exported: " +
                                             std::to_string(fs::file_size(box.File("again.vkm"))));
    const std::string psnr = PrintedStatus(run.out.substr(0, run.out.find("status 2")), 1);
    double value = 0;
    ASSERT_EQ(std::sscanf(psnr.c_str(), "PSNR: %lf", &value), 1) << psnr;
    EXPECT_EQ(psnr, "PSNR: " + Fixed3(value));
    EXPECT_GE(value, kPsnrFloor) << psnr;
    EXPECT_NE(run.out.find("status 2 \" Original Size: " + original_size +
                           " - Exported: " + std::to_string(fs::file_size(vkm)) + "\""),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("caption \" Zendra :: " + vkm + " 320x200\""), std::string::npos)
        << run.out;
    const Bytes stream = ReadBytes(vkm);
    ASSERT_GT(stream.size(), 2u);
    EXPECT_EQ(stream[0], 0x44);
    EXPECT_EQ(stream[1], 0xD8);
    ExpectNoScratchFiles();

    const ProgramRun reopen = box.RunScript("answer open " + vkm +
                                            "\nclick cb_Load\n"
                                            "print status 1\nprint status 2\nprint caption\n" +
                                            kQuit);
    ASSERT_EQ(reopen.exit_code, 0) << reopen.out << reopen.err;
    EXPECT_EQ(PrintedStatus(reopen.out, 1), "");
    EXPECT_EQ(PrintedStatus(reopen.out, 2), " Size: " + std::to_string(stream.size()));
    EXPECT_NE(reopen.out.find("caption \" Zendra :: " + vkm + " 320x200\""), std::string::npos);
    EXPECT_EQ(reopen.out.find("box \"Error\""), std::string::npos);
    ExpectNoScratchFiles();
}

TEST_F(VkmFlows, BatchWritesAVkmFileBesideEveryListedImage) {
    const std::string folder = box.File("batch");
    fs::create_directory(folder);
    fs::copy_file(PhotoPath(), folder + "/a.png");
    fs::copy_file(PhotoPath(), folder + "/B.PNG");
    fs::copy_file(PhotoPath(), folder + "/.hidden.png");
    WriteBytes(folder + "/c.txt", {'x'});
    WriteBytes(folder + "/d.vkm", {'n', 'o'});
    const ProgramRun run = box.RunScript("answer folder " + folder +
                                         "\nanswer box yes\nclick cb_Batch\n"
                                         "print status 1\nprint caption\n" +
                                         kQuit);
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("box \"2 files to export\" \"Start Batch processing?\" -> yes"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("caption \" Zendra\""), std::string::npos);
    for (const char* name : {"/a.vkm", "/B.vkm"}) {
        const std::optional<Image> image = Decoded(folder + name);
        ASSERT_TRUE(image) << name;
        EXPECT_EQ(image->width, 320);
        EXPECT_EQ(image->height, 200);
    }
    EXPECT_FALSE(Exists(folder + "/.hidden.vkm"));
    EXPECT_EQ(ReadBytes(folder + "/d.vkm"), (Bytes{'n', 'o'}));
    ExpectNoScratchFiles();
}

TEST_F(VkmFlows, DamagedVkmFilesShowAnErrorBoxAndLeaveThePreviousImage) {
    // A good file to damage, written by this process.
    const std::string vkm = box.File("good.vkm");
    const ProgramRun export_run =
        box.RunScript("answer open " + box.File("leaf.png") + "\nclick cb_Load\nanswer save " +
                      vkm + "\nclick cb_Save\n" + kQuit);
    ASSERT_EQ(export_run.exit_code, 0) << export_run.err;
    const Bytes good = ReadBytes(vkm);

    std::vector<Bytes> damaged;
    for (const Segment& segment : HeaderSegments(good))
        damaged.emplace_back(good.begin(), good.begin() + segment.at);
    Bytes header = good;
    header[FindSegment(good, 0xC2).at + 9] = 0; // no components
    damaged.push_back(header);
    std::mt19937 random(99);
    Bytes noise(2048);
    for (uint8_t& b : noise)
        b = static_cast<uint8_t>(random());
    damaged.push_back(noise);

    std::string script = "answer open " + box.File("leaf.png") + "\nclick cb_Load\n";
    for (size_t i = 0; i < damaged.size(); ++i) {
        const std::string path = box.File("bad" + std::to_string(i) + ".vkm");
        WriteBytes(path, damaged[i]);
        script += "answer open " + path + "\nanswer box ok\nclick cb_Load\n";
    }
    const ProgramRun run = box.RunScript(script + "print caption\nprint status 1\n" + kQuit);
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    size_t errors = 0;
    for (size_t at = run.out.find("box \"Error\""); at != std::string::npos;
         at = run.out.find("box \"Error\"", at + 1))
        ++errors;
    EXPECT_EQ(errors, damaged.size()) << run.out;
    EXPECT_NE(run.out.find("caption \" Zendra :: " + box.File("leaf.png") + " 320x200\""),
              std::string::npos)
        << run.out;
    EXPECT_EQ(PrintedStatus(run.out, 1), "");
    ExpectNoScratchFiles();
}

} // namespace
} // namespace zendra::test
