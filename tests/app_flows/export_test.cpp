// Export with the quality report, run as the real program through scripts:
// the written file, the stored path, the status texts, and what a failing
// export leaves behind.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <sys/resource.h>

#include "tests/app_flows/flow_files.h"
#include "tests/app_flows/flow_sandbox.h"

namespace zendra::test {
namespace {

std::string Size(const std::string& path) {
    return std::to_string(std::filesystem::file_size(path));
}

std::string OpenLines(const std::string& path) {
    return "answer open " + path + "\nclick cb_Load\n";
}

std::string ExportLines(const char* format, const std::string& typed) {
    return std::string("check ") + format + "\nanswer save " + typed + "\nclick cb_Save\n";
}

TEST(Export, WithNothingShownItWarnsAndWritesNothing) {
    FlowSandbox box;
    const std::string folder = box.Folder("out");
    ProgramRun run = box.RunScript("answer box ok\nclick cb_Save\n" + kQuit);
    ASSERT_EQ(run.exit_code, 0) << run.err; // no save dialog was asked for
    EXPECT_TRUE(HasLine(run.out, "box \"Warning\" \"Nothing to export\" -> ok")) << run.out;
    EXPECT_TRUE(FilesIn(folder).empty());
    EXPECT_FALSE(Exists(box.ProgramDir() + "temp.bmp"));
}

struct RoundTrip {
    const char* option;
    const char* extension;
    std::optional<Bitmap> (*decode)(const std::string&);
    // VKL fails silently; VKN says "DLL not found" without the library and
    // "File creation failed" when its file does not decode.
    bool boxes_failures;
};

const RoundTrip kLossless[] = {
    {"optb_VKL", ".vkl", &DecodeVklFile, false},
    {"optb_VKN", ".vkn", &DecodeVknFile, true},
};

// The typed extension is replaced by the format's, the path is stored
// without one, and the decoded export is shown with PSNR 100 and both sizes.
TEST(Export, LosslessRoundTripsReportPsnr100AndBothSizes) {
    for (const RoundTrip& format : kLossless) {
        FlowSandbox box;
        const Bitmap image = RandomBitmap(33, 7, 4);
        const std::string source = box.File("source.png");
        WritePng24(source, image);
        const std::string folder = box.Folder("out");
        ProgramRun run =
            box.RunScript(OpenLines(source) + ExportLines(format.option, folder + "name.png") +
                          "print caption\nprint status 1\nprint status 2\n" + kQuit);
        ASSERT_EQ(run.exit_code, 0) << run.err;
        SCOPED_TRACE(format.extension);
        const std::string out = folder + "name" + format.extension;
        EXPECT_EQ(FilesIn(folder),
                  std::vector<std::string>{"name" + std::string(format.extension)});
        EXPECT_EQ(box.Setting("ImgSavePath"), folder + "name");
        const std::string expected =
            "caption \" Zendra :: " + out + " 33x7\"\n" + "status 1 \"PSNR: 100.000\"\n" +
            "status 2 \" Original Size: " + Size(source) + " - Exported: " + Size(out) + "\"\n";
        EXPECT_NE(run.out.find(expected), std::string::npos) << run.out;
        const std::optional<Bitmap> decoded = format.decode(out);
        ASSERT_TRUE(decoded);
        EXPECT_TRUE(decoded->SamePixelsAs(image));
        EXPECT_FALSE(Exists(box.ProgramDir() + "temp.bmp"));
    }
}

// After a lossless export the shown file is the export, so the next export
// reports its size as the original.
TEST(Export, TheNextExportStartsFromTheExportedFile) {
    FlowSandbox box;
    WritePng24(box.File("a.png"), StructuredBitmap(40, 30));
    ProgramRun run =
        box.RunScript(OpenLines(box.File("a.png")) + ExportLines("optb_VKL", box.File("first")) +
                      ExportLines("optb_VKN", box.File("second")) + "print status 2\n" + kQuit);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(HasLine(run.out, "status 2 \" Original Size: " + Size(box.File("first.vkl")) +
                                     " - Exported: " + Size(box.File("second.vkn")) + "\""))
        << run.out;
    EXPECT_EQ(box.Setting("ImgSavePath"), box.File("second"));
}

TEST(Export, VkmWritesOnlyTheVkmFileAndLeavesNoScratchFiles) {
    FlowSandbox box;
    WritePng24(box.File("a.png"), StructuredBitmap(12, 12));
    const std::string folder = box.Folder("out");
    ProgramRun run =
        box.RunScript(OpenLines(box.File("a.png")) + ExportLines("optb_VKM", folder + "a") +
                      "print status 2\n" + kQuit);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(HasLine(run.out, "status 2 \" Original Size: " + Size(box.File("a.png")) +
                                     " - Exported: " + Size(folder + "a.vkm") + "\""))
        << run.out;
    EXPECT_EQ(FilesIn(folder), (std::vector<std::string>{"a.vkm"}));
    EXPECT_FALSE(Exists(box.ProgramDir() + "temp.bmp"));
    EXPECT_FALSE(Exists(box.ProgramDir() + "org.bmp"));
}

// Without the library nothing can be written: the file that was there
// stays as it was, no temporary file is left, and the failure is told
// (VKN in its own words, VKL naming the file) with no quality reported.
TEST(Export, AFailingWriterLeavesTheOldFileAsItWas) {
    for (const RoundTrip& format : kLossless) {
        FlowSandbox box;
        WritePng24(box.File("a.png"), StructuredBitmap(12, 12));
        const std::string folder = box.Folder("out");
        const std::string out = folder + "a" + format.extension;
        WriteBytes(out, {'o', 'l', 'd'});
        box.RemoveQuorbis();
        ProgramRun run = box.RunScript(OpenLines(box.File("a.png")) + "answer box ok\n" +
                                       ExportLines(format.option, folder + "a") +
                                       "print status 1\nprint status 2\n" + kQuit);
        ASSERT_EQ(run.exit_code, 0) << run.err;
        SCOPED_TRACE(format.extension);
        EXPECT_EQ(HasLine(run.out, "box \"Error\" \"DLL not found\" -> ok"), format.boxes_failures)
            << run.out;
        EXPECT_EQ(HasLine(run.out, "box \"Error\" \"Cannot export " + out +
                                       ": the compression library cannot be loaded\" -> ok"),
                  !format.boxes_failures)
            << run.out;
        EXPECT_TRUE(HasLine(run.out, "status 1 \"\"")) << run.out;
        EXPECT_EQ(ReadBytes(out), (std::vector<uint8_t>{'o', 'l', 'd'}));
        EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"a" + std::string(format.extension)});
        EXPECT_TRUE(HasLine(run.out, "status 2 \" Original Size: " + Size(box.File("a.png")) +
                                         " - Exported: 0\""))
            << run.out;
    }
}

// Limits the size of files the program may write, so that a write stops
// part way as on a full disk.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, previous_);
    }

  private:
    rlimit old_{};
    void (*previous_)(int) = nullptr;
};

// A VKL file exported onto itself when the new file cannot be written whole:
// the source survives byte for byte, and no truncated file is left.
TEST(Export, AnExportCutShortNeverDestroysTheFileItReplaces) {
    for (const RoundTrip& format : kLossless) {
        FlowSandbox box;
        // Noise compresses to more than its bitmap, so the limit can let
        // every scratch bitmap through and still stop the export.
        const Bitmap image = RandomBitmap(200, 150, 8);
        WritePng24(box.File("a.png"), image);
        const std::string folder = box.Folder("out");
        const std::string target = folder + "a" + format.extension;
        ProgramRun first = box.RunScript(OpenLines(box.File("a.png")) +
                                         ExportLines(format.option, folder + "a") + kQuit);
        ASSERT_EQ(first.exit_code, 0) << first.err;
        const std::vector<uint8_t> before = ReadBytes(target);
        const size_t bitmap_file = 1078 + image.pixels.size();
        ASSERT_GT(before.size(), bitmap_file + 4096);
        ProgramRun second;
        {
            FileSizeLimit limit((before.size() + bitmap_file) / 2);
            second = box.RunScript(OpenLines(target) + "answer box ok\n" +
                                   ExportLines(format.option, target) + "print status 2\n" + kQuit);
        }
        ASSERT_EQ(second.exit_code, 0) << second.err;
        SCOPED_TRACE(format.extension);
        EXPECT_TRUE(ReadBytes(target) == before) << "the source was replaced";
        EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"a" + std::string(format.extension)});
        // The write cut short is told with the system's reason.
        EXPECT_TRUE(HasLine(second.out,
                            "box \"Error\" \"Cannot export " + target + ": File too large\" -> ok"))
            << second.out;
        EXPECT_TRUE(HasLine(second.out, "status 2 \" Original Size: " +
                                            std::to_string(before.size()) + " - Exported: 0\""))
            << second.out;
    }
}

} // namespace
} // namespace zendra::test

namespace zendra::test {
namespace {

// A target that cannot be replaced (a folder of that name): nothing new is
// shown and the shown file stays the current one.
TEST(Export, ATargetThatCannotBeReplacedKeepsTheShownImage) {
    FlowSandbox box;
    WritePng24(box.File("a.png"), StructuredBitmap(12, 10));
    std::filesystem::create_directories(box.File("taken.vkl"));
    ProgramRun run = box.RunScript(
        OpenLines(box.File("a.png")) + "answer box ok\n" +
        ExportLines("optb_VKL", box.File("taken")) + "print caption\nprint status 2\n" +
        ExportLines("optb_VKL", box.File("free")) + "print status 2\n" + kQuit);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::string expected = "caption \" Zendra :: " + box.File("a.png") + " 12x10\"\n" +
                                 "status 2 \" Original Size: " + Size(box.File("a.png")) +
                                 " - Exported: 0\"\n" +
                                 "status 2 \" Original Size: " + Size(box.File("a.png")) +
                                 " - Exported: " + Size(box.File("free.vkl")) + "\"\n";
    EXPECT_NE(run.out.find(expected), std::string::npos) << run.out;
    EXPECT_TRUE(HasLine(run.out, "box \"Error\" \"Cannot export " + box.File("taken.vkl") +
                                     ": Is a directory\" -> ok"))
        << run.out;
    EXPECT_TRUE(std::filesystem::is_empty(box.File("taken.vkl")));
}

// A read-only target is refused as the system refuses to overwrite it: an
// "Error" box names it, and it keeps its bytes and its mode.
TEST(Export, AReadOnlyTargetIsRefusedWithABox) {
    for (const char* option : {"optb_VKL", "optb_VKM", "optb_VKN"}) {
        SCOPED_TRACE(option);
        FlowSandbox box;
        WritePng24(box.File("a.png"), StructuredBitmap(12, 10));
        const std::string extension = option == std::string("optb_VKL")   ? ".vkl"
                                      : option == std::string("optb_VKM") ? ".vkm"
                                                                          : ".vkn";
        const std::string target = box.File("kept" + extension);
        WriteFile(target, "old");
        std::filesystem::permissions(target, std::filesystem::perms::owner_read |
                                                 std::filesystem::perms::group_read);
        ProgramRun run = box.RunScript(OpenLines(box.File("a.png")) + "answer box ok\n" +
                                       ExportLines(option, box.File("kept")) + kQuit);
        ASSERT_EQ(run.exit_code, 0) << run.err;
        EXPECT_TRUE(HasLine(run.out, "box \"Error\" \"Cannot replace the read-only file " + target +
                                         "\" -> ok"))
            << run.out;
        EXPECT_EQ(ReadFile(target), "old");
        EXPECT_EQ(std::filesystem::status(target).permissions(),
                  std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    }
}

// Names of up to the longest a folder takes are exported like any other.
TEST(Export, NamesOfUpTo255BytesAreExported) {
    for (const char* option : {"optb_VKL", "optb_VKM"}) {
        SCOPED_TRACE(option);
        FlowSandbox box;
        WritePng24(box.File("a.png"), StructuredBitmap(12, 10));
        const std::string folder = box.Folder("out");
        const std::string name(251, 'n'); // 255 bytes with the extension
        ProgramRun run = box.RunScript(OpenLines(box.File("a.png")) +
                                       ExportLines(option, folder + name) + kQuit);
        ASSERT_EQ(run.exit_code, 0) << run.err;
        const std::string extension = option == std::string("optb_VKL") ? ".vkl" : ".vkm";
        EXPECT_EQ(FilesIn(folder), std::vector<std::string>{name + extension});
        EXPECT_GT(std::filesystem::file_size(folder + name + extension), 0u);
    }
}

} // namespace
} // namespace zendra::test

namespace zendra::test {
namespace {

// A folder that refuses new files: a read-only one, or (for root, whom
// permissions do not stop) the kernel's read-only /sys. Empty when neither
// refuses; `reason` is the system's text for the refusal.
std::string RefusingFolder(FlowSandbox& box, std::string& reason) {
    const std::string folder = box.Folder("read-only");
    std::filesystem::permissions(folder, std::filesystem::perms::owner_read |
                                             std::filesystem::perms::owner_exec);
    for (const std::string& candidate : {folder, std::string("/sys/")}) {
        const std::string probe = candidate + "probe";
        if (std::FILE* file = std::fopen(probe.c_str(), "wb")) {
            std::fclose(file);
            std::remove(probe.c_str());
            continue;
        }
        reason = std::strerror(errno);
        return candidate;
    }
    return "";
}

// An export into a folder that takes no file is an "Error" naming the file
// and the system's reason (VKN keeps its own "File open failed"), with no
// quality in the status bar and the shown image unchanged.
TEST(Export, IntoAReadOnlyFolderTellsWhyAndReportsNoQuality) {
    struct Case {
        const char* option;
        const char* extension;
        const char* box_text; // after the folder; null: the format's own box
    } const cases[] = {
        {"optb_VKL", ".vkl", nullptr},
        {"optb_VKM", ".vkm", nullptr},
        {"optb_VKN", ".vkn", "File open failed"},
    };
    for (const Case& c : cases) {
        FlowSandbox box;
        std::string reason;
        const std::string folder = RefusingFolder(box, reason);
        if (folder.empty())
            GTEST_SKIP() << "no folder refuses new files here";
        WritePng24(box.File("a.png"), StructuredBitmap(16, 8));
        ProgramRun run = box.RunScript(OpenLines(box.File("a.png")) + "answer box ok\n" +
                                       ExportLines(c.option, folder + "out") +
                                       "print caption\nprint status 1\n" + kQuit);
        ASSERT_EQ(run.exit_code, 0) << run.err;
        SCOPED_TRACE(c.extension);
        const std::string told = c.box_text
                                     ? std::string("box \"Error\" \"") + c.box_text + "\" -> ok"
                                     : "box \"Error\" \"Cannot export " + folder + "out" +
                                           c.extension + ": " + reason + "\" -> ok";
        EXPECT_TRUE(HasLine(run.out, told)) << run.out;
        EXPECT_TRUE(HasLine(run.out, "caption \" Zendra :: " + box.File("a.png") + " 16x8\""))
            << run.out;
        EXPECT_TRUE(HasLine(run.out, "status 1 \"\"")) << run.out;
        std::filesystem::permissions(box.File("read-only"), std::filesystem::perms::owner_all);
    }
}

} // namespace
} // namespace zendra::test
