// The real program on the FLTK backend under X: the main window appears
// with its caption, and closing it through the quit prompt ends the program
// with exit code 0; a script drives it as it drives the headless desktop.
// Skipped (exit code 77) without a display.
#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <cstdlib>
#include <string>

#include "tests/app_shell/program_run.h"
#include "tests/window_manager/x_desktop.h"

namespace zendra::test {
namespace {

TEST(FltkWindow, TheMainWindowAppearsQuitsThroughThePromptAndFollowsScripts) {
    const char* display = std::getenv("DISPLAY");
    XDesktop x;
    if (!x.Usable())
        std::exit(77);

    ProgramSandbox box;
    box.env["DISPLAY"] = display;
    box.env["LSAN_OPTIONS"] =
        std::string("suppressions=") + ZENDRA_TEST_SOURCE_DIR + "/system_leaks.supp";
    int pid = box.Start({});
    ASSERT_GT(pid, 0);

    Window main = x.WaitForWindow(" Zendra Image Compressor");
    int exit_code = -1;
    if (!main) {
        box.Wait(pid, 1, exit_code);
        FAIL() << "no window appeared; " << ReadFile(box.File("stderr.txt"));
    }
    x.SendClose(main);
    Window prompt = x.WaitForWindow(" Warning");
    if (!prompt) {
        box.Wait(pid, 1, exit_code);
        FAIL() << "no quit prompt appeared";
    }
    // Return presses the prompt's default button, Yes.
    x.SendKey(prompt, XK_Return);
    ASSERT_TRUE(box.Wait(pid, 30, exit_code)) << "the program did not end";
    EXPECT_EQ(exit_code, 0) << ReadFile(box.File("stderr.txt"));
    EXPECT_NE(ReadFile(box.RegistryFile()).find("\"Main_Sx\""), std::string::npos);

    // A script drives the real window the same way (one window at a time:
    // the search above goes by the caption).
    ProgramSandbox scripted;
    scripted.env["DISPLAY"] = display;
    scripted.env["LSAN_OPTIONS"] =
        std::string("suppressions=") + ZENDRA_TEST_SOURCE_DIR + "/system_leaks.supp";
    ProgramRun run = scripted.RunScript("check optb_VKL\nprint control optb_VKL\nscreenshot " +
                                        scripted.File("shot.png") + "\nanswer box yes\nclose\n");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("control optb_VKL option x=132 y=0 w=48 h=26 visible enabled checked"),
              std::string::npos)
        << run.out;
    std::string png = ReadFile(scripted.File("shot.png"));
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    // The screenshot is the client area: 432 x 387.
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x01\xB0\0\0\x01\x83", 8));
}

} // namespace
} // namespace zendra::test
