// Opening images through the Open button and by dropping files, run as the
// real program through scripts.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/ui/input.h"
#include "tests/app_flows/flow_files.h"
#include "tests/app_flows/flow_sandbox.h"
#include "tests/app_flows/live_program.h"

namespace zendra::test {
namespace {

// The reader is chosen by the extension after lower-casing, so photo.PNG
// holding PNG data opens through the PNG reader while the same name
// holding BMP data does not (the reader does not guess the format).
TEST(Open, ExtensionsInAnyCaseChooseTheirReader) {
    struct Case {
        const char* name;
        bool png_data;
        bool shown;
    } const cases[] = {
        {"photo.PNG", true, true},  {"photo.Png", true, true},  {"photo.png", true, true},
        {"photo.BMP", false, true}, {"fake.PNG", false, false},
    };
    for (const Case& c : cases) {
        FlowSandbox box;
        const std::string path = box.File(c.name);
        const Bitmap image = StructuredBitmap(21, 13);
        if (c.png_data)
            WritePng24(path, image);
        else
            WriteBmp24(path, image);
        ProgramRun run =
            box.RunScript(std::string(c.shown ? "" : "answer box ok\n") + "answer open " + path +
                          "\nclick cb_Load\nprint caption\nprint status 2\n"
                          "screenshot " +
                          box.File("shot.png") + "\n" + kQuit);
        ASSERT_EQ(run.exit_code, 0) << run.err;
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HasLine(run.out, "box \"Warning\" \"Cannot read " + path + "\" -> ok"), !c.shown)
            << run.out;
        const std::string caption = "caption \" Zendra :: " + path + " 21x13\"";
        const std::string size =
            "status 2 \" Size: " + std::to_string(std::filesystem::file_size(path)) + "\"";
        EXPECT_EQ(HasLine(run.out, caption), c.shown) << run.out;
        EXPECT_EQ(HasLine(run.out, size), c.shown) << run.out;
        if (c.shown) {
            const std::optional<Bitmap> view = ViewInScreenshot(box.File("shot.png"), image);
            ASSERT_TRUE(view);
            EXPECT_TRUE(view->SamePixelsAs(image));
        }
    }
}

TEST(Open, AnUnknownExtensionShowsOnlyItsSizeAndHidesTheStartPicture) {
    for (const char* name : {"notes.xyz", "README"}) {
        FlowSandbox box;
        WriteBytes(box.File(name), std::vector<uint8_t>(1234, 'x'));
        ProgramRun run = box.RunScript("answer open " + box.File(name) +
                                       "\nclick cb_Load\nprint caption\nprint status 2\n"
                                       "print control pictb_1\n" +
                                       kQuit);
        ASSERT_EQ(run.exit_code, 0) << run.err;
        EXPECT_TRUE(HasLine(run.out, "caption \" Zendra Image Compressor\"")) << run.out;
        EXPECT_TRUE(HasLine(run.out, "status 2 \" Size: 1234\"")) << run.out;
        EXPECT_NE(run.out.find("control pictb_1 picture x=0 y=26 w=414 h=319 hidden"),
                  std::string::npos)
            << run.out;
        EXPECT_FALSE(Exists(box.ProgramDir() + "org.bmp"));
    }
}

// Unreadable files change nothing on screen: not the image, not the
// caption, not the size text, and the start picture stays until an image
// has been opened.
// Opened with Open or dropped, each says "Cannot read" and changes nothing
// else on screen.
TEST(Open, FilesThatTheirReaderCannotReadChangeNothingOnScreen) {
    FlowSandbox box;
    const std::string good = box.File("good.png");
    WritePng24(good, StructuredBitmap(30, 20));
    std::vector<uint8_t> damaged = ReadBytes(good);
    damaged.resize(damaged.size() / 2);
    WriteBytes(box.File("damaged.png"), damaged);
    WriteBytes(box.File("text.png"), std::vector<uint8_t>(300, 'x'));
    for (const char* empty : {"empty.png", "empty.vkl", "empty.vkn", "empty.jpg"})
        WriteBytes(box.File(empty), {});
    std::string script;
    const char* const bad[] = {"damaged.png", "text.png",  "empty.png",
                               "empty.vkl",   "empty.vkn", "empty.jpg"};
    for (size_t i = 0; i < 2 * std::size(bad); ++i)
        script += "answer box ok\n";
    for (const char* name : bad)
        script += "answer open " + box.File(name) + "\nclick cb_Load\n";
    script += "print caption\nprint status 2\nprint control pictb_1\n";
    script += "drop " + good + "\n";
    for (const char* name : bad)
        script += "drop " + box.File(name) + "\n";
    script += "print caption\nprint status 2\nprint control pictb_1\n";
    ProgramRun run = box.RunScript(script + kQuit);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::string before = "caption \" Zendra Image Compressor\"\nstatus 2 \"\"\n"
                               "control pictb_1 picture x=0 y=26 w=414 h=319 visible";
    EXPECT_NE(run.out.find(before), std::string::npos) << run.out;
    const std::string after = "caption \" Zendra :: " + good + " 30x20\"\nstatus 2 \" Size: " +
                              std::to_string(std::filesystem::file_size(good)) + "\"\n" +
                              "control pictb_1 picture x=0 y=26 w=414 h=319 hidden";
    EXPECT_NE(run.out.find(after), std::string::npos) << run.out;
    for (const char* name : bad) {
        const std::string told = "box \"Warning\" \"Cannot read " + box.File(name) + "\" -> ok\n";
        const size_t first = run.out.find(told);
        ASSERT_NE(first, std::string::npos) << run.out;
        EXPECT_NE(run.out.find(told, first + 1), std::string::npos) << name << " dropped";
    }
    EXPECT_EQ(run.out.find("box \"Error\""), std::string::npos) << run.out;
}

TEST(Open, APalettePngIsShownAndExportedAsA24BitImage) {
    FlowSandbox box;
    const Bitmap expected =
        WritePalettePng(box.File("palette.png"), 17, 9, {{255, 0, 0}, {0, 128, 255}, {7, 7, 7}});
    ProgramRun run =
        box.RunScript("answer open " + box.File("palette.png") + "\nclick cb_Load\nscreenshot " +
                      box.File("shot.png") + "\ncheck optb_VKN\nanswer save " + box.File("out") +
                      "\nclick cb_Save\nprint status 1\n" + kQuit);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::optional<Bitmap> view = ViewInScreenshot(box.File("shot.png"), expected);
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->SamePixelsAs(expected));
    EXPECT_TRUE(HasLine(run.out, "status 1 \"PSNR: 100.000\"")) << run.out;
    const std::optional<Bitmap> exported = DecodeVknFile(box.File("out.vkn"));
    ASSERT_TRUE(exported);
    EXPECT_TRUE(exported->SamePixelsAs(expected));
}

TEST(Open, ImagesOf16BitsPerSampleAreShownAt8) {
    FlowSandbox box;
    const Bitmap image = RandomBitmap(13, 6, 9);
    WritePng48(box.File("deep.png"), image);
    ProgramRun run = box.RunScript("answer open " + box.File("deep.png") +
                                   "\nclick cb_Load\nprint caption\nscreenshot " +
                                   box.File("shot.png") + "\n" + kQuit);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(HasLine(run.out, "caption \" Zendra :: " + box.File("deep.png") + " 13x6\""))
        << run.out;
    const std::optional<Bitmap> view = ViewInScreenshot(box.File("shot.png"), image);
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->SamePixelsAs(image));
}

TEST(Open, AVkmFileThatIsNoStreamIsRefusedWithAnErrorAndWritesNothing) {
    FlowSandbox box;
    WriteBytes(box.File("a.vkm"), std::vector<uint8_t>(100, 0x44));
    ProgramRun run = box.RunScript("answer open " + box.File("a.vkm") +
                                   "\nanswer box ok\nclick cb_Load\nprint status 2\n" + kQuit);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(HasLine(run.out, "box \"Error\" \"Not a JPEG file: starts with 0xff 0x44\" -> ok"))
        << run.out;
    EXPECT_TRUE(HasLine(run.out, "status 2 \"\"")) << run.out;
    EXPECT_FALSE(Exists(box.ProgramDir() + "org.bmp"));
}

// After Open the PSNR part is cleared; a drop keeps it. A drop of two files
// opens neither.
TEST(Open, OpenClearsTheReportWhileDropsKeepItAndTwoDroppedFilesAreIgnored) {
    FlowSandbox box;
    WritePng24(box.File("a.png"), StructuredBitmap(8, 8));
    WritePng24(box.File("b.png"), StructuredBitmap(9, 9));
    ProgramRun run = box.RunScript(
        "answer open " + box.File("a.png") + "\nclick cb_Load\n" + "check optb_VKL\nanswer save " +
        box.File("out") + "\nclick cb_Save\nprint status 1\n" + "drop " + box.File("b.png") +
        "\nprint status 1\nprint caption\n" + "drop " + box.File("a.png") + " " +
        box.File("b.png") + "\nprint status 1\nprint status 2\nprint caption\n" + "answer open " +
        box.File("a.png") + "\nclick cb_Load\nprint status 1\n" + kQuit);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::string b_size = std::to_string(std::filesystem::file_size(box.File("b.png")));
    const std::string expected = "status 1 \"PSNR: 100.000\"\n"
                                 "status 1 \"PSNR: 100.000\"\n"
                                 "caption \" Zendra :: " +
                                 box.File("b.png") +
                                 " 9x9\"\n"
                                 "status 1 \"PSNR: 100.000\"\n"
                                 "status 2 \" Size: " +
                                 b_size +
                                 "\"\n"
                                 "caption \" Zendra :: " +
                                 box.File("b.png") +
                                 " 9x9\"\n"
                                 "status 1 \"\"\n";
    EXPECT_NE(run.out.find(expected), std::string::npos) << run.out;
}

TEST(Open, ADropOfTwoFilesOnlySetsTheDecodeScratchPath) {
    LiveProgram program;
    WritePng24(program.File("a.png"), StructuredBitmap(8, 8));
    WritePng24(program.File("b.png"), StructuredBitmap(9, 9));
    program.Run({[&](Form1& form) {
        form.decode_temp_path = "elsewhere";
        form.current_path = "before";
        ui::DropFiles(LiveProgram::Frame(), {program.File("a.png"), program.File("b.png")});
        EXPECT_FALSE(form.scratch_dir.IsEmpty());
        EXPECT_EQ(form.decode_temp_path.Str(), form.scratch_dir.Str() + "org.bmp");
        EXPECT_STREQ(form.current_path, "before");
        EXPECT_EQ(form.image_shown, 0);
        EXPECT_EQ(NoImageYet, 1);
        EXPECT_EQ(LiveProgram::Frame()->text, " Zendra Image Compressor");
    }});
}

TEST(Open, TheChosenFileIsRememberedAndADropIsNot) {
    FlowSandbox box;
    WritePng24(box.File("a.png"), StructuredBitmap(8, 8));
    WritePng24(box.File("b.png"), StructuredBitmap(8, 8));
    ProgramRun run =
        box.RunScript("answer open " + box.File("a.png") + "\nclick cb_Load\ndrop " +
                      box.File("b.png") + "\nanswer open cancel\nclick cb_Load\n" + kQuit);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(box.Setting("LoadPath"), box.File("a.png"));
}

} // namespace
} // namespace zendra::test
