/*
 * Drives message boxes, file dialogs and the folder browser without a screen, by queueing the
 * answers a user would give. Each test pushes answers tagged with a dialog kind, then calls the
 * Windows-style functions or WFileDialog, which take the next answer of their own kind. A box that
 * gets no answer, or one it has no button for, is reported through the failure handler, which the
 * fixture collects in failures. The queue is shared by the tests, so it is emptied before each
 * one.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/dialogs.h"
#include "platform/ui/headless.h"
#include "platform/wclass/dialogs.h"
#include "platform/win32/commdlg.h"
#include "platform/win32/winuser.h"

namespace {

using namespace zendra::ui;

class Dialogs : public ::testing::Test {
  protected:
    void SetUp() override {
        SetBackend(MakeHeadlessBackend(nullptr));
        // The handler captures this fixture, so TearDown must remove it before the object goes
        // away.
        SetDialogFailureHandler([this](const std::string& what) { failures.push_back(what); });
        // Take removes answers of one kind only, so every kind is tried until nothing from an
        // earlier test is left.
        while (!Answers().Empty())
            for (DialogKind k :
                 {DialogKind::Open, DialogKind::Save, DialogKind::Folder, DialogKind::Box})
                Answers().Take(k);
    }
    void TearDown() override {
        SetDialogFailureHandler(nullptr);
        SetBackend(nullptr);
    }
    std::vector<std::string> failures;
};

TEST_F(Dialogs, MessageBoxesTakeTheNextBoxAnswerThatFitsTheirButtons) {
    Answers().Push(DialogKind::Box, Answer{false, "", IDNO});
    Answers().Push(DialogKind::Box, Answer{false, "", IDOK});
    // Capture has to start before the first box, since each box prints its title, text and answer
    // as it is shown. Line breaks and quotes in the text are escaped to keep one line per box.
    testing::internal::CaptureStdout();
    EXPECT_EQ(MessageBoxA(nullptr, "Quit Zendra?", " Warning", MB_YESNO | MB_ICONEXCLAMATION),
              IDNO);
    EXPECT_EQ(MessageBoxA(nullptr, "line\none \"q\"", "Error", MB_OK), IDOK);
    EXPECT_EQ(
        testing::internal::GetCapturedStdout(),
        "box \" Warning\" \"Quit Zendra?\" -> no\nbox \"Error\" \"line\\none \\\"q\\\"\" -> ok\n");
    EXPECT_TRUE(failures.empty());

    Answers().Push(DialogKind::Box, Answer{false, "", IDYES});
    MessageBoxA(nullptr, "Nothing to export", "Warning", MB_OK);
    // The unsuitable yes was used up by the box before, so this one finds the queue empty and
    // fails with a different message.
    MessageBoxA(nullptr, "again", "Warning", MB_OK);
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0],
              "message box \"Warning\" \"Nothing to export\" has no button for the answer yes");
    EXPECT_EQ(failures[1], "message box \"Warning\" \"again\" appeared with no answer queued");
}

TEST_F(Dialogs, FileDialogsTakeAnswersOfTheirKind) {
    WFileDialog dialog;
    const char* const filters[] = {" VKL compressed (*.vkl)", "*.vkl", "", ""};
    dialog.SetFilters(filters);
    // Queued first on purpose: ShowOpen must pass over it and take the Open answers, leaving this
    // one for ShowSave.
    Answers().Push(DialogKind::Save, Answer{false, "/tmp/out.png", 0});
    Answers().Push(DialogKind::Open, Answer{true, "", 0});
    Answers().Push(DialogKind::Open, Answer{false, "/tmp/in.vkl", 0});
    EXPECT_FALSE(dialog.ShowOpen()); // cancelled
    EXPECT_TRUE(dialog.ShowOpen());
    EXPECT_EQ(dialog.GetFileName().Str(), "/tmp/in.vkl");
    EXPECT_TRUE(dialog.ShowSave());
    EXPECT_EQ(dialog.GetFileName().Str(), "/tmp/out.png");
    // No Save answer is left, so this returns false and adds the single failure. The cancelled
    // open above also returned false but was not a failure.
    EXPECT_FALSE(dialog.ShowSave());
    EXPECT_EQ(failures.size(), 1u);
}

TEST_F(Dialogs, AChosenPathLongerThanTheBufferIsRefused) {
    char file[8] = "";
    OPENFILENAMEA info{};
    info.lpstrFile = file;
    info.nMaxFile = sizeof file;
    // The path has 12 characters and needs 13 bytes with its terminator, more than the 8
    // available. Nothing is copied, not even a shortened path.
    Answers().Push(DialogKind::Open, Answer{false, "/a/long/path", 0});
    EXPECT_FALSE(GetOpenFileNameA(&info));
    EXPECT_STREQ(file, "");
}

TEST_F(Dialogs, TheFolderBrowserGivesAPathThroughTheItemList) {
    Answers().Push(DialogKind::Folder, Answer{false, "/home/u/Pictures", 0});
    char name[MAX_PATH];
    BROWSEINFOA info{};
    info.pszDisplayName = name;
    info.lpszTitle = "Select Directory";
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    // The display name receives only the last part of the path; the full path has to be fetched
    // from the returned list.
    LPITEMIDLIST list = SHBrowseForFolderA(&info);
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(name, "Pictures");
    char path[MAX_PATH];
    ASSERT_TRUE(SHGetPathFromIDListA(list, path));
    EXPECT_STREQ(path, "/home/u/Pictures");
    IMalloc* shell = nullptr;
    ASSERT_EQ(SHGetMalloc(&shell), S_OK);
    // The caller owns the list and gives it back through the shell's allocator.
    shell->Free(list);
    shell->Release();

    // With the slash this path has MAX_PATH + 1 characters. Browsing itself still succeeds and
    // returns a list; only the conversion to a path fails.
    Answers().Push(DialogKind::Folder, Answer{false, "/" + std::string(MAX_PATH, 'x'), 0});
    list = SHBrowseForFolderA(&info);
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(SHGetPathFromIDListA(list, path)); // does not fit MAX_PATH
    shell->Free(list);

    // Cancelling gives no list at all, so there is nothing to free.
    Answers().Push(DialogKind::Folder, Answer{true, "", 0});
    EXPECT_EQ(SHBrowseForFolderA(&info), nullptr);
}

} // namespace
