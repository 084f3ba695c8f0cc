// The real window under a decorating window manager (openbox on Xvfb in
// the test script): maximising and restoring, the saved position, files
// dropped from a drag source, the wheel, and a batch that shows its
// progress while it runs. Skipped (exit code 77) without a display or
// without a window manager.
#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/app_shell/program_run.h"
#include "tests/window_manager/x_desktop.h"

namespace zendra::test {
namespace {

const std::string kTitle = " Zendra Image Compressor";

void NeedWindowManager(XDesktop& x) {
    if (!x.Usable() || !x.HasWindowManager())
        std::exit(77);
}

void OnTheDisplay(ProgramSandbox& box) {
    box.env["DISPLAY"] = std::getenv("DISPLAY");
    box.env["LSAN_OPTIONS"] =
        std::string("suppressions=") + ZENDRA_TEST_SOURCE_DIR + "/system_leaks.supp";
}

// An image whose pixel (x, y) is red x mod 256, green y mod 256, blue 0,
// as a binary PPM file, so the pixel at the view's corner tells the
// scroll position.
std::string WriteGradient(ProgramSandbox& box, const std::string& name, int w, int h) {
    std::string bytes = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bytes += static_cast<char>(x % 256);
            bytes += static_cast<char>(y % 256);
            bytes += '\0';
        }
    WriteFile(box.File(name), bytes);
    return box.File(name);
}

// Answers the quit prompt with Return (its default button, Yes).
void Quit(XDesktop& x, Window main) {
    x.SendClose(main);
    Window prompt = x.WaitForWindow(" Warning");
    ASSERT_NE(prompt, 0u) << "no quit prompt";
    x.SendKey(prompt, XK_Return);
}

bool WaitForOutput(ProgramSandbox& box, const std::string& text, int timeout_ms = 20000) {
    for (int waited = 0; waited < timeout_ms; waited += 20) {
        if (ReadFile(box.File("stdout.txt")).find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The lines of the output that start with the prefix, in order.
std::vector<std::string> LinesStartingWith(const std::string& out, const std::string& prefix) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos)
            end = out.size();
        const std::string line = out.substr(at, end - at);
        if (line.rfind(prefix, 0) == 0)
            lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

// Maximising through the window manager scrolls the view back to the
// top-left corner and fills the work area; restoring gives the window its
// place and size again.
TEST(WindowManager, MaximiseResetsScrollingAndRestoreGivesTheWindowBack) {
    XDesktop x;
    NeedWindowManager(x);
    ProgramSandbox box;
    OnTheDisplay(box);
    const std::string image = WriteGradient(box, "big.ppm", 2600, 1900);
    WriteFile(box.File("script.zs"), "answer open " + image +
                                         "\nclick cb_Load\n"
                                         "scroll vscroll_VL page-down\n"
                                         "scroll hscroll_HL page-down\n"
                                         "print control vscroll_VL\nprint control hscroll_HL\n"
                                         "print rect\n"
                                         "wait maximized\n"
                                         "print control vscroll_VL\nprint control hscroll_HL\n"
                                         "print rect\n"
                                         "wait restored\n"
                                         // The move may follow the resize.
                                         "wait 500\n"
                                         "print rect\n"
                                         "answer box yes\nclose\n");
    const int pid = box.Start({"--script", box.File("script.zs")});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForOutput(box, "rect ")) << ReadFile(box.File("stderr.txt"));
    Window main = x.WaitForWindow(" Zendra :: ", true);
    ASSERT_NE(main, 0u);
    x.SetMaximized(main, true);
    ASSERT_TRUE(WaitForOutput(box, " maximized\n")) << ReadFile(box.File("stdout.txt"));
    x.SetMaximized(main, false);
    int exit_code = -1;
    ASSERT_TRUE(box.Wait(pid, 30, exit_code));
    ASSERT_EQ(exit_code, 0) << ReadFile(box.File("stderr.txt"));

    const std::string out = ReadFile(box.File("stdout.txt"));
    for (const char* bar : {"control vscroll_VL", "control hscroll_HL"}) {
        const std::vector<std::string> lines = LinesStartingWith(out, bar);
        ASSERT_EQ(lines.size(), 2u) << out;
        EXPECT_EQ(lines[0].find(" pos=0 "), std::string::npos) << lines[0];
        EXPECT_NE(lines[1].find(" pos=0 "), std::string::npos) << lines[1];
    }
    const std::vector<std::string> rects = LinesStartingWith(out, "rect ");
    ASSERT_EQ(rects.size(), 3u) << out;
    EXPECT_NE(rects[1].find(" maximized"), std::string::npos) << rects[1];
    EXPECT_NE(rects[1], rects[0]);
    EXPECT_EQ(rects[2], rects[0]);
}

// The saved rectangle is the whole window with its frame, and the window
// opens there and saves the same rectangle again: it does not creep by the
// size of the frame from one run to the next.
TEST(WindowManager, TheSavedPositionIsWhereTheFrameOpens) {
    XDesktop x;
    NeedWindowManager(x);
    ProgramSandbox box;
    OnTheDisplay(box);
    box.WriteSettings(
        {{"Main_Sx", "300"}, {"Main_Sy", "200"}, {"Main_Ex", "520"}, {"Main_Ey", "430"}});
    const int pid = box.Start({});
    ASSERT_GT(pid, 0);
    Window main = x.WaitForWindow(kTitle);
    ASSERT_NE(main, 0u) << ReadFile(box.File("stderr.txt"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const ScreenRect frame = x.FrameRect(main);
    EXPECT_EQ(frame.x, 300);
    EXPECT_EQ(frame.y, 200);
    EXPECT_EQ(frame.w, 520);
    EXPECT_EQ(frame.h, 430);
    Quit(x, main);
    int exit_code = -1;
    ASSERT_TRUE(box.Wait(pid, 30, exit_code));
    EXPECT_EQ(exit_code, 0);
    const std::string saved = ReadFile(box.RegistryFile());
    for (const char* value : {"\"Main_Sx\"=\"300\"", "\"Main_Sy\"=\"200\"", "\"Main_Ex\"=\"520\"",
                              "\"Main_Ey\"=\"430\""})
        EXPECT_NE(saved.find(value), std::string::npos) << value << "\n" << saved;
}

// The minimum size is the whole window's: the frame is 320 pixels high at
// the least, and the client area keeps the button row's width.
TEST(WindowManager, TheMinimumSizeCountsTheFrame) {
    XDesktop x;
    NeedWindowManager(x);
    ProgramSandbox box;
    OnTheDisplay(box);
    const int pid = box.Start({});
    ASSERT_GT(pid, 0);
    Window main = x.WaitForWindow(kTitle);
    ASSERT_NE(main, 0u) << ReadFile(box.File("stderr.txt"));
    const ScreenRect start = x.ClientRect(main);
    x.RequestSize(main, 100, 100);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const ScreenRect frame = x.FrameRect(main);
    const ScreenRect client = x.ClientRect(main);
    EXPECT_EQ(frame.h, 320);
    EXPECT_EQ(client.w, start.w);
    EXPECT_LT(client.h, 320);
    Quit(x, main);
    int exit_code = -1;
    ASSERT_TRUE(box.Wait(pid, 30, exit_code));
    EXPECT_EQ(exit_code, 0);
}

// One file dropped from a drag source opens; two at once change nothing.
// The wheel then scrolls the view a page a notch, Shift sideways.
TEST(WindowManager, ADropOfOneFileOpensItTwoAreIgnoredAndTheWheelScrolls) {
    XDesktop x;
    NeedWindowManager(x);
    ProgramSandbox box;
    OnTheDisplay(box);
    const std::string big = WriteGradient(box, "big.ppm", 1000, 800);
    const std::string small = WriteGradient(box, "small.ppm", 40, 30);
    const int pid = box.Start({});
    ASSERT_GT(pid, 0);
    Window main = x.WaitForWindow(kTitle);
    ASSERT_NE(main, 0u) << ReadFile(box.File("stderr.txt"));

    ASSERT_TRUE(x.DropFiles(main, {big}));
    const std::string opened = " Zendra :: " + big + " 1000x800";
    EXPECT_TRUE(x.WaitForName(main, opened)) << x.Name(main);
    ASSERT_TRUE(x.DropFiles(main, {small, big}));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(x.Name(main), opened);

    // The view's first pixel lies inside its edge, below the button row.
    const ScreenRect client = x.ClientRect(main);
    const int vx = 1, vy = 27;
    EXPECT_EQ(x.Pixel(main, vx, vy), 0x000000u);
    const std::string over_view =
        std::to_string(client.x + client.w / 2) + " " + std::to_string(client.y + client.h / 2);
    ASSERT_EQ(std::system(("xdotool mousemove " + over_view + " click 5 click 5").c_str()), 0);
    // Two notches: two pages of 80 rows.
    for (int i = 0; i < 100 && x.Pixel(main, vx, vy) != 0x00A000u; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(x.Pixel(main, vx, vy), 0x00A000u);
    ASSERT_EQ(
        std::system(
            ("xdotool mousemove " + over_view + " keydown shift click 5 keyup shift").c_str()),
        0);
    for (int i = 0; i < 100 && x.Pixel(main, vx, vy) != 0x64A000u; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(x.Pixel(main, vx, vy), 0x64A000u);

    Quit(x, main);
    int exit_code = -1;
    ASSERT_TRUE(box.Wait(pid, 30, exit_code));
    EXPECT_EQ(exit_code, 0) << ReadFile(box.File("stderr.txt"));
}

// Every file of a batch is on the screen before the next one starts: the
// status bar shows "File i / 3" with its name and the progress bar its
// step, as they are drawn.
TEST(FltkWindow, ABatchShowsEachFileAndItsProgressInTurn) {
    XDesktop x;
    if (!x.Usable())
        std::exit(77);
    ProgramSandbox box;
    OnTheDisplay(box);
    box.env["ZENDRA_PAINT_LOG"] = box.File("painted.txt");
    const std::string folder = box.File("photos");
    std::filesystem::create_directories(folder);
    for (const char* name : {"a.ppm", "b.ppm", "c.ppm"})
        WriteGradient(box, std::string("photos/") + name, 64, 48);
    ProgramRun run = box.RunScript("answer folder " + folder +
                                   "\nanswer box yes\nclick cb_Batch\nanswer box yes\nclose\n");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::string painted = ReadFile(box.File("painted.txt"));
    size_t at = 0;
    for (int i = 1; i <= 3; ++i) {
        const std::string progress = "progress " + std::to_string(i) + " / 3\n";
        const size_t step = painted.find(progress, at);
        ASSERT_NE(step, std::string::npos) << progress << painted;
        const std::string status = "|File " + std::to_string(i) + " / 3 |";
        const size_t text = painted.find(status, at);
        ASSERT_NE(text, std::string::npos) << status << painted;
        at = std::max(step, text);
    }
    EXPECT_NE(painted.find("progress 0 / 3\n", at), std::string::npos) << painted;
}

} // namespace
} // namespace zendra::test
