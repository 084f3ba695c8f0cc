// Batch export of a folder: the listing, the prompts, the files written and
// skipped, the counter and the progress bar, and the state afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

#include "app/application.h"
#include "platform/ui/input.h"
#include "platform/win32/winuser.h"
#include "tests/app_flows/flow_files.h"
#include "tests/app_flows/flow_sandbox.h"
#include "tests/app_flows/live_program.h"

namespace zendra::test {
namespace {

// Builds the script lines that start a batch: select the format, queue the folder, then click. The
// folder answer has to stand before the click, because the dialog asks for it while the click is
// handled. Answers for message boxes are queued the same way, so callers put them in front of
// these lines.
std::string BatchLines(const char* option, const std::string& folder) {
    return std::string("check ") + option + "\nanswer folder " + folder + "\nclick cb_Batch\n";
}

TEST(Batch, OnlyVisibleFilesWithAListedExtensionAreExported) {
    FlowSandbox box;
    const std::string folder = box.Folder("images");
    const Bitmap image = StructuredBitmap(19, 11);
    // The upper-case extension checks that matching ignores case. Of the five entries in the
    // folder this is the one that counts, hence "1 files to export" below.
    WritePng24(folder + "a.PNG", image);
    WriteBytes(folder + "b.txt", {'t'});
    WriteBytes(folder + "c.vkm", {0x44, 0xD8});
    WritePng24(folder + ".hidden.png", image);
    std::filesystem::create_directories(folder + "sub");
    // The folder as the browser gives it, without a closing slash.
    const std::string chosen = folder.substr(0, folder.size() - 1);
    // The first box answer starts the batch. The second is for the later click on cb_Save, which
    // finds no image left to save and warns instead.
    ProgramRun run = box.RunScript(
        "answer box yes\n" + BatchLines("optb_VKN", chosen) +
        "print caption\nprint status 1\nprint status 2\nprint control progb_Progress\n"
        "print control hscroll_HL\nprint control lb_List\n"
        "answer box ok\nclick cb_Save\n" +
        kQuit);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(HasLine(run.out, "box \"1 files to export\" \"Start Batch processing?\" -> yes"))
        << run.out;
    // The listing includes hidden entries and folders, so comparing it whole proves that a.vkn is
    // the single addition and that the source kept its upper-case name.
    EXPECT_EQ(FilesIn(folder),
              (std::vector<std::string>{".hidden.png", "a.PNG", "a.vkn", "b.txt", "c.vkm", "sub"}));
    const std::optional<Bitmap> written = DecodeVknFile(folder + "a.vkn");
    ASSERT_TRUE(written);
    EXPECT_TRUE(written->SamePixelsAs(image));
    // Afterwards: no shown image, caption " Zendra", counters cleared.
    const std::string after = "caption \" Zendra\"\nstatus 1 \"\"\nstatus 2 \"\"\n"
                              "control progb_Progress progress x=1 y=365 w=98 h=21 visible "
                              "enabled pos=0 range=0..1 in=statusbar\n"
                              "control hscroll_HL scrollbar x=0 y=345 w=414 h=18 visible "
                              "disabled pos=0 range=0..0\n"
                              "control lb_List listbox x=438 y=124 w=90 h=78 hidden enabled "
                              "items=1\n"
                              "box \"Warning\" \"Nothing to export\" -> ok\n";
    // The state is searched for as one block, so the printed lines must follow each other in just
    // this order. The bar is back at position 0 but keeps the batch's maximum of 1, and the list
    // keeps its one item although it is hidden.
    EXPECT_NE(run.out.find(after), std::string::npos) << run.out;
}

TEST(Batch, AFolderWithoutListedFilesHasNothingToExport) {
    FlowSandbox box;
    const std::string folder = box.Folder("images");
    WriteBytes(folder + "b.txt", {'t'});
    // A .vkn file is an output here and does not count as a source, so the folder is as good as
    // empty for the batch.
    WriteBytes(folder + "c.vkn", {'V'});
    ProgramRun run = box.RunScript("answer box ok\n" + BatchLines("optb_VKL", folder) + kQuit);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(HasLine(run.out, "box \"Warning\" \"Nothing to export\" -> ok")) << run.out;
    // The start question must not appear at all, not even with a count of 0.
    EXPECT_EQ(run.out.find("files to export"), std::string::npos) << run.out;
    EXPECT_EQ(FilesIn(folder), (std::vector<std::string>{"b.txt", "c.vkn"}));
}

TEST(Batch, AnsweringNoKeepsTheListAndChangesNothingElse) {
    FlowSandbox box;
    const std::string folder = box.Folder("images");
    WritePng24(folder + "a.png", StructuredBitmap(5, 5));
    // The last extension decides: b.gif.png counts as a PNG, which makes 2 files.
    WritePng24(folder + "b.gif.png", StructuredBitmap(5, 5));
    ProgramRun run = box.RunScript("answer box no\n" + BatchLines("optb_VKL", folder) +
                                   "print control lb_List\nprint caption\n" + kQuit);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(HasLine(run.out, "box \"2 files to export\" \"Start Batch processing?\" -> no"));
    // The caption is still the long one from startup; a batch that ran to its end leaves " Zendra"
    // instead, as the first test shows.
    EXPECT_NE(run.out.find("items=2\ncaption \" Zendra Image Compressor\""), std::string::npos)
        << run.out;
    EXPECT_EQ(FilesIn(folder), (std::vector<std::string>{"a.png", "b.gif.png"}));
}

// Files their reader cannot read are skipped: nothing is written under
// their output names, and a VKL source that fails stays as it was.
TEST(Batch, UnreadableFilesAreSkippedAndWriteNothing) {
    FlowSandbox box;
    const std::string folder = box.Folder("images");
    const Bitmap image = RandomBitmap(23, 17, 11);
    WritePng24(folder + "good.png", image);
    // Half of a valid PNG still starts with the right signature, so the reader fails on the
    // missing image data and not on the file type.
    std::vector<uint8_t> half = ReadBytes(folder + "good.png");
    half.resize(half.size() / 2);
    WriteBytes(folder + "cut.png", half);
    WriteBytes(folder + "empty.png", {});
    WriteBytes(folder + "empty.vkl", {});
    WriteBytes(folder + "noise.tif", std::vector<uint8_t>(500, 0x5A));
    // A valid header over a damaged payload.
    const std::vector<uint8_t> broken{0, 'R', 'C', 'T', 0, 4, 0, 4, 0x2D, 1, 2, 3, 4, 5};
    WriteBytes(folder + "broken.vkl", broken);
    // empty.png would write over empty.vkl, another file of the batch.
    ProgramRun run =
        box.RunScript("answer box yes\nanswer box ok\n" + BatchLines("optb_VKL", folder) + kQuit);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // All six files are counted, because the question comes before any file is read or skipped.
    EXPECT_TRUE(HasLine(run.out, "box \"6 files to export\" \"Start Batch processing?\" -> yes"))
        << run.out;
    // The two skipped files are empty.png and empty.vkl, which share the output name empty.vkl.
    // The unreadable cut.png, noise.tif and broken.vkl are not part of this number.
    EXPECT_TRUE(HasLine(run.out, "box \"Warning\" \"2 file(s) skipped: the export would replace "
                                 "another file of the folder's batch\" -> ok"))
        << run.out;
    // good.vkl is the one new name; a failed read must not leave an empty or partial output
    // behind.
    EXPECT_EQ(FilesIn(folder),
              (std::vector<std::string>{"broken.vkl", "cut.png", "empty.png", "empty.vkl",
                                        "good.png", "good.vkl", "noise.tif"}));
    EXPECT_EQ(ReadBytes(folder + "broken.vkl"), broken);
    EXPECT_TRUE(ReadBytes(folder + "empty.vkl").empty());
    const std::optional<Bitmap> written = DecodeVklFile(folder + "good.vkl");
    ASSERT_TRUE(written);
    EXPECT_TRUE(written->SamePixelsAs(image));
}

TEST(Batch, AVklFileExportedToVklIsRewrittenInPlace) {
    FlowSandbox box;
    const std::string folder = box.Folder("images");
    const Bitmap image = StructuredBitmap(31, 9);
    WritePng24(box.File("a.png"), image);
    // The first run makes a real VKL file through the normal load and save. Its PNG source lies
    // outside the folder, so the batch finds a.vkl alone, and the save name is given without an
    // extension.
    ProgramRun first = box.RunScript("answer open " + box.File("a.png") +
                                     "\nclick cb_Load\ncheck optb_VKL\nanswer save " + folder +
                                     "a\nclick cb_Save\n" + kQuit);
    ASSERT_EQ(first.exit_code, 0) << first.err;
    // Source and output are the same path here, which does not count as replacing another file.
    // Just one box answer is queued, since no warning about skipped files is expected.
    ProgramRun run = box.RunScript("answer box yes\n" + BatchLines("optb_VKL", folder) + kQuit);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"a.vkl"});
    const std::optional<Bitmap> written = DecodeVklFile(folder + "a.vkl");
    ASSERT_TRUE(written);
    EXPECT_TRUE(written->SamePixelsAs(image));
}

TEST(Batch, VkmWritesAVkmFileNextToEverySource) {
    FlowSandbox box;
    const std::string folder = box.Folder("images");
    WritePng24(folder + "a.png", StructuredBitmap(5, 5));
    WritePng24(folder + "b.png", StructuredBitmap(6, 5));
    ProgramRun run = box.RunScript("answer box yes\n" + BatchLines("optb_VKM", folder) + kQuit);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(FilesIn(folder), (std::vector<std::string>{"a.png", "a.vkm", "b.png", "b.vkm"}));
    // No intermediate bitmap may be left in the program's folder after the export.
    EXPECT_FALSE(Exists(box.ProgramDir() + "temp.bmp"));
}

// What the counter and the progress bar show while each file is written,
// seen from the box the VKN writer shows for a missing library.
struct Moment {
    std::string counter, name;
    int progress;
};

// Runs a VKN batch inside the test process and records one Moment for each file that reaches the
// writer. The single queued box answer is used up by the start question, so each later box calls
// on_unanswered while the batch is still in progress, when counter and bar can be read.
std::vector<Moment> BatchMoments(LiveProgram& program, const std::string& folder,
                                 std::string* last_path = nullptr) {
    std::vector<Moment> moments;
    program.on_unanswered = [&](const std::string& what) {
        // A failed assertion leaves just this callback: an unexpected box fails the test and adds
        // no moment, while the batch goes on.
        ASSERT_NE(what.find("DLL not found"), std::string::npos) << what;
        moments.push_back({MainForm->statb_Status->GetText(1).Str(),
                           MainForm->statb_Status->GetText(2).Str(),
                           MainForm->progb_Progress->GetPosition()});
        // The bar's range is the number of listed files, including those that are skipped later.
        EXPECT_EQ(MainForm->progb_Progress->GetMaximum(), MainForm->lb_List->GetCount());
    };
    program.Run({[&](Form1& form) {
        form.optb_VKN->SetChecked(true);
        LiveProgram::Answer(ui::DialogKind::Folder, folder);
        LiveProgram::AnswerBox(IDYES);
        ui::Click(LiveProgram::Control("cb_Batch"));
        // The path is read inside the step, while the form is at hand; after the click it names
        // the last output.
        if (last_path)
            *last_path = form.current_path.Str();
    }});
    return moments;
}

TEST(Batch, TheCounterAndTheProgressBarCountEveryExportedFile) {
    LiveProgram program(false);
    const std::string folder = program.File("images/");
    std::filesystem::create_directories(folder);
    for (const char* name : {"a.png", "b.png", "c.png"})
        WritePng24(folder + name, StructuredBitmap(6, 4));
    const std::vector<Moment> moments = BatchMoments(program, folder);
    ASSERT_EQ(moments.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        // Counter and bar have already moved on when the writer runs: the first file shows "File 1
        // / 3" with position 1, not 0.
        EXPECT_EQ(moments[i].counter, "File " + std::to_string(i + 1) + " / 3");
        EXPECT_EQ(moments[i].progress, i + 1);
    }
    // The names are sorted first, so the test does not depend on the order in which the folder is
    // listed.
    std::vector<std::string> names{moments[0].name, moments[1].name, moments[2].name};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.png", "b.png", "c.png"}));
    EXPECT_EQ(FilesIn(folder), (std::vector<std::string>{"a.png", "b.png", "c.png"}));
}

TEST(Batch, ASkippedFileTakesNoProgressStep) {
    LiveProgram program(false);
    const std::string folder = program.File("images/");
    std::filesystem::create_directories(folder);
    WritePng24(folder + "a.png", StructuredBitmap(6, 4));
    // 64 equal bytes are no PNG, so this file is listed but fails in the reader and never reaches
    // the writer's box.
    WriteBytes(folder + "bad.png", std::vector<uint8_t>(64, 1));
    WritePng24(folder + "c.png", StructuredBitmap(6, 4));
    const std::vector<Moment> moments = BatchMoments(program, folder);
    ASSERT_EQ(moments.size(), 2u);
    // The positions run 1, 2 without a gap wherever bad.png stands in the list.
    EXPECT_EQ(moments[0].progress, 1);
    EXPECT_EQ(moments[1].progress, 2);
    for (const Moment& m : moments) {
        EXPECT_NE(m.name, "bad.png");
        // The total stays 3 although one file drops out. Just the last four characters are
        // compared, because the number before them is not fixed by this test.
        EXPECT_EQ(m.counter.substr(m.counter.size() - 4), " / 3");
    }
}

TEST(Batch, ListedNamesShowTheirExtensionLowerCasedAndTheFolderGetsOneSlash) {
    LiveProgram program(false);
    const std::string folder = program.File("images/");
    std::filesystem::create_directories(folder);
    WritePng24(folder + "Photo.PNG", StructuredBitmap(6, 4));
    std::string last_path;
    const std::vector<Moment> moments = BatchMoments(program, folder, &last_path);
    ASSERT_EQ(moments.size(), 1u);
    // The shown name has a lower-case extension while the base name keeps its capital.
    EXPECT_EQ(moments[0].name, "Photo.png");
    // The output goes next to the source under the same base name.
    EXPECT_EQ(last_path, folder + "Photo.vkn");
}

// Exports that would destroy another file of the batch are skipped: a.png
// and a.bmp would both write a.vkl, which is itself listed (and would be
// replaced by the export of a.png or a.bmp). A FIFO is never opened. One
// box at the end tells what was skipped and why; the other file is
// exported.
TEST(Batch, ExportsThatWouldDestroyAnotherFileAndNonRegularFilesAreSkipped) {
    FlowSandbox box;
    const std::string folder = box.Folder("images");
    WritePng24(folder + "a.png", StructuredBitmap(7, 5));
    WriteBmp24(folder + "a.bmp", StructuredBitmap(6, 4));
    // The content serves only to show later that the file was left untouched byte for byte.
    const std::vector<uint8_t> archive = {'V', 'K', 'L', 1, 2, 3};
    WriteBytes(folder + "a.vkl", archive);
    WritePng24(folder + "b.png", StructuredBitmap(5, 3));
    // Opening a FIFO for reading blocks until a writer appears, so a batch that opened this one
    // would hang.
    ASSERT_EQ(mkfifo((folder + "x.png").c_str(), 0600), 0);
    ProgramRun run =
        box.RunScript("answer box yes\nanswer box ok\n" + BatchLines("optb_VKL", folder) + kQuit);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // The count covers a.png, a.bmp, a.vkl and b.png. The FIFO is left out of it but still
    // reported as skipped at the end, so the skipped files and the one export add up to five.
    EXPECT_TRUE(HasLine(run.out, "box \"4 files to export\" \"Start Batch processing?\" -> yes"))
        << run.out;
    // The script output shows the line break inside the box text as a backslash and an n, so both
    // reasons can be matched as one line.
    EXPECT_TRUE(HasLine(run.out, "box \"Warning\" \"3 file(s) skipped: the export would replace "
                                 "another file of the folder's batch\\n1 file(s) skipped: not a "
                                 "regular file\" -> ok"))
        << run.out;
    EXPECT_EQ(ReadBytes(folder + "a.vkl"), archive);
    EXPECT_TRUE(DecodeVklFile(folder + "b.vkl"));
}

} // namespace
} // namespace zendra::test
