// A photograph opened, exported to VKL and to VKN and shown again, as a
// user would do it, through one script.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/app_flows/flow_files.h"
#include "tests/app_flows/flow_sandbox.h"

namespace zendra::test {
namespace {

TEST(Photo, OpenedExportedToVklAndVknAndReportedLossless) {
    FlowSandbox box;
    const std::string photo = std::string(ZENDRA_TEST_DATA_DIR) + "/photo-leaf-crop.png";
    const std::string folder = box.Folder("exports");
    const std::string size = std::to_string(std::filesystem::file_size(photo));
    const std::string script =
        "answer open " + photo + "\nclick cb_Load\n" + "expect caption  Zendra :: " + photo +
        " 320x200\n" + "expect status 1 \nexpect status 2  Size: " + size + "\n" +
        "check optb_VKL\nanswer save " + folder + "leaf.png\nclick cb_Save\n" +
        "expect caption  Zendra :: " + folder + "leaf.vkl 320x200\n" +
        "expect status 1 PSNR: 100.000\nprint status 2\n" + "check optb_VKN\nanswer save " +
        folder + "leaf\nclick cb_Save\n" + "expect caption  Zendra :: " + folder +
        "leaf.vkn 320x200\n" + "expect status 1 PSNR: 100.000\nprint status 2\n" + "screenshot " +
        box.File("shot.png") + "\n" + kQuit;
    ProgramRun run = box.RunScript(script);
    ASSERT_EQ(run.exit_code, 0) << run.err << run.out;
    const std::string vkl = folder + "leaf.vkl";
    const std::string vkn = folder + "leaf.vkn";
    const std::string vkl_size = std::to_string(std::filesystem::file_size(vkl));
    const std::string vkn_size = std::to_string(std::filesystem::file_size(vkn));
    EXPECT_TRUE(
        HasLine(run.out, "status 2 \" Original Size: " + size + " - Exported: " + vkl_size + "\""))
        << run.out;
    EXPECT_TRUE(HasLine(run.out, "status 2 \" Original Size: " + vkl_size +
                                     " - Exported: " + vkn_size + "\""))
        << run.out;

    const std::optional<Bitmap> original = ReadPngRegion(photo, 0, 0, 320, 200);
    ASSERT_TRUE(original);
    for (const std::optional<Bitmap>& decoded : {DecodeVklFile(vkl), DecodeVknFile(vkn)}) {
        ASSERT_TRUE(decoded);
        EXPECT_TRUE(decoded->SamePixelsAs(*original));
    }
    // The view shows the photograph's top-left corner as it was.
    const std::optional<Bitmap> view = ReadPngRegion(box.File("shot.png"), 1, 27, 320, 200);
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->SamePixelsAs(*original));
}

// Files written before Quorbis's encoder was retuned still decode to the
// photograph: the settings live in the streams, not in the decoder.
TEST(Photo, FilesOfTheEarlierEncoderStillDecode) {
    const std::string data = ZENDRA_TEST_DATA_DIR;
    const std::optional<Bitmap> original =
        ReadPngRegion(data + "/photo-leaf-crop.png", 0, 0, 320, 200);
    ASSERT_TRUE(original);
    for (const std::optional<Bitmap>& decoded :
         {DecodeVklFile(data + "/good-leaf-crop-fast-mode.vkl"),
          DecodeVknFile(data + "/good-leaf-crop-fast-mode.vkn")}) {
        ASSERT_TRUE(decoded);
        EXPECT_TRUE(decoded->SamePixelsAs(*original));
    }
}

} // namespace
} // namespace zendra::test
