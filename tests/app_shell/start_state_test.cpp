// The main window as it comes up, its layout arithmetic and its resizing,
// driven through the headless desktop.
#include <gtest/gtest.h>

#include "tests/app_shell/program_run.h"

namespace zendra::test {
namespace {

// The quit prompt answered Yes, ending the run with exit code 0.
const char* const kQuit = "answer box yes\nclose\n";

// The numbers follow from a client area of 432 x 387. The view is 432 - 17 - 1 = 414 wide and 387
// - 26 - 18 - 23 - 1 = 319 high, so the vertical bar starts at x 414, the horizontal one at y 26 +
// 319 = 345 and the status bar at y 387 - 23 = 364.
TEST(StartState, ShowsTheStartPictureOverTheViewWithVkmCheckedAndScrollBarsDisabled) {
    ProgramSandbox box;
    // The script has to end with the quit sequence: running out of commands while the window is
    // open gives exit code 3, and the assertion below would stop the test.
    ProgramRun run = box.RunScript(
        std::string("print caption\n"
                    "print control optb_VKL\nprint control optb_VKM\nprint control optb_VKN\n"
                    "print control vscroll_VL\nprint control hscroll_HL\n"
                    "print control progb_Progress\nprint control pictb_L\n"
                    "print control pictb_1\nprint control lb_List\n"
                    "print status 0\nprint status 1\nprint status 2\n") +
        kQuit);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("caption \" Zendra Image Compressor\""), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("control optb_VKL option x=132 y=0 w=48 h=26 visible enabled unchecked"),
              std::string::npos);
    EXPECT_NE(run.out.find("control optb_VKM option x=192 y=0 w=48 h=26 visible enabled checked"),
              std::string::npos);
    EXPECT_NE(run.out.find("control optb_VKN option x=252 y=0 w=48 h=26 visible enabled unchecked"),
              std::string::npos);
    EXPECT_NE(
        run.out.find(
            "control vscroll_VL scrollbar x=414 y=26 w=17 h=319 visible disabled pos=0 range=0..0"),
        std::string::npos);
    EXPECT_NE(
        run.out.find(
            "control hscroll_HL scrollbar x=0 y=345 w=414 h=18 visible disabled pos=0 range=0..0"),
        std::string::npos);
    // The progress bar fills the first status-bar part (status bar at y 364).
    EXPECT_NE(run.out.find("control progb_Progress progress x=1 y=365 w=98 h=21 visible enabled "
                           "pos=0 range=0..100 "
                           "in=statusbar"),
              std::string::npos);
    EXPECT_NE(run.out.find("control pictb_L picture x=0 y=26 w=414 h=319 visible"),
              std::string::npos);
    EXPECT_NE(run.out.find("control pictb_1 picture x=0 y=26 w=414 h=319 visible"),
              std::string::npos);
    EXPECT_NE(run.out.find("control lb_List listbox x=438 y=124 w=90 h=78 hidden"),
              std::string::npos);
    EXPECT_NE(run.out.find("status 0 \"\"\nstatus 1 \"\"\nstatus 2 \"\""), std::string::npos);
}

// Width 440 less two 4-pixel borders leaves 432, the right edge of cb_Exit at 372 + 60. Height 418
// less 23 for the caption and 8 for the borders leaves 387. On a 1920 x 1080 desktop the corner is
// (1920 - 440) / 2 = 740 and (1080 - 418) / 2 = 331.
TEST(StartState, ClientAreaIsAsWideAsTheButtonRowAndTheWindowIsCentred) {
    ProgramSandbox box;
    ProgramRun run = box.RunScript(std::string("print rect\nprint control cb_Exit\n") + kQuit);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // Headless frames have 4-pixel borders and a 23-pixel caption bar.
    EXPECT_NE(run.out.find("rect x=740 y=331 w=440 h=418 client w=432 h=387"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("control cb_Exit button x=372 y=0 w=60 h=26"), std::string::npos);
}

// The second size is one pixel short in each direction, which pins the limit to exactly 440 x 320.
// The client height is then 320 - 31 = 289, and the corner stays where it was.
TEST(StartState, TheWindowCannotBeDraggedBelowItsMinimumTrackingSize) {
    ProgramSandbox box;
    ProgramRun run =
        box.RunScript(std::string("size 100 100\nprint rect\nsize 439 319\nprint rect\n") + kQuit);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("rect x=740 y=331 w=440 h=320 client w=432 h=289\n"
                           "rect x=740 y=331 w=440 h=320 client w=432 h=289"),
              std::string::npos)
        << run.out;
}

// The height stays at 418, so the changes come from the 100 extra pixels of width. Load and Save
// stay put, the options move by half of it (132 to 182), Exit by all of it (372 to 472), the view
// and the horizontal bar grow by all of it (414 to 514), and the progress bar keeps its place and
// size.
TEST(Resize, WideningBy100MovesAndWidensTheControlsByTheirRules) {
    ProgramSandbox box;
    ProgramRun run = box.RunScript(
        std::string("size 540 418\n"
                    "print control cb_Load\nprint control cb_Save\n"
                    "print control optb_VKL\nprint control optb_VKM\nprint control optb_VKN\n"
                    "print control cb_Batch\nprint control cb_Exit\n"
                    "print control pictb_L\nprint control hscroll_HL\n"
                    "print control vscroll_VL\nprint control progb_Progress\n") +
        kQuit);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    for (const char* line : {
             "control cb_Load button x=0 y=0 w=60 h=26",
             "control cb_Save button x=60 y=0 w=60 h=26",
             "control optb_VKL option x=182 y=0 w=48",
             "control optb_VKM option x=242 y=0 w=48",
             "control optb_VKN option x=302 y=0 w=48",
             "control cb_Batch button x=412 y=0 w=60",
             "control cb_Exit button x=472 y=0 w=60",
             "control pictb_L picture x=0 y=26 w=514 h=319",
             "control hscroll_HL scrollbar x=0 y=345 w=514 h=18",
             "control vscroll_VL scrollbar x=514 y=26 w=17 h=319",
             "control progb_Progress progress x=1 y=365 w=98 h=21",
         })
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
}

// Each pixel of widening is worth half a pixel of movement. The first half is kept, the second
// completes a pixel and the third is kept again: 132, 133, 133. Dropping the remainders would
// leave the control at 132; rounding each half up would bring it to 134 at the second step.
TEST(Resize, HalfPercentMovesCarryTheirRemainders) {
    ProgramSandbox box;
    // Three widenings by one pixel move the format choices 0, 1, 0 pixels.
    ProgramRun run = box.RunScript(std::string("size 441 418\nprint control optb_VKL\n"
                                               "size 442 418\nprint control optb_VKL\n"
                                               "size 443 418\nprint control optb_VKL\n") +
                                   kQuit);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("optb_VKL option x=132 "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("optb_VKL option x=133 "), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("optb_VKL option x=134 "), std::string::npos) << run.out;
}

TEST(Resize, UntilAnImageIsOpenedRepaintsLayTheViewOutAgain) {
    ProgramSandbox box;
    ProgramRun run =
        box.RunScript(std::string("size 640 600\nprint control pictb_L\nprint control pictb_1\n"
                                  "print control hscroll_HL\n") +
                      kQuit);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // Client 632 x 569: view width 632 - 17 - 1, height 569 - 26 - 18 - 23 - 1.
    EXPECT_NE(run.out.find("control pictb_L picture x=0 y=26 w=614 h=501 visible"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("control pictb_1 picture x=0 y=26 w=614 h=501 visible"),
              std::string::npos)
        << run.out;
    // The bar sits directly under the view: 26 + 501 = 527.
    EXPECT_NE(run.out.find("control hscroll_HL scrollbar x=0 y=527 w=614 h=18"), std::string::npos)
        << run.out;
}

TEST(Resize, MaximizingFillsTheScreen) {
    ProgramSandbox box;
    ProgramRun run = box.RunScript(std::string("maximize\nprint rect\n") + kQuit);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // A maximized window keeps its frame: 1920 - 8 = 1912 and 1080 - 31 = 1049.
    EXPECT_NE(run.out.find("rect x=0 y=0 w=1920 h=1080 client w=1912 h=1049 maximized"),
              std::string::npos)
        << run.out;
}

TEST(Screenshot, WritesTheWindowWithTheStartPicture) {
    ProgramSandbox box;
    ProgramRun run = box.RunScript("screenshot " + box.File("shot.png") + "\n" + kQuit);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::string png = ReadFile(box.File("shot.png"));
    // A PNG opens with an 8-byte signature and a 25-byte IHDR chunk, 33 bytes together. Asserting
    // more than that keeps the reads of the width at offset 16 and the height at offset 20 inside
    // the string.
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // PNG numbers are big-endian. Each byte goes through unsigned char first, since a plain char
    // may be signed and a value of 0x80 or more would then set all the higher bits.
    auto be32 = [&](size_t at) {
        return (unsigned(static_cast<unsigned char>(png[at])) << 24) |
               (unsigned(static_cast<unsigned char>(png[at + 1])) << 16) |
               (unsigned(static_cast<unsigned char>(png[at + 2])) << 8) |
               unsigned(static_cast<unsigned char>(png[at + 3]));
    };
    // The picture has the size of the client area, 432 x 387, not of the 440 x 418 window.
    EXPECT_EQ(be32(16), 432u);
    EXPECT_EQ(be32(20), 387u);
}

TEST(Manifest, EveryStartWritesTheSameManifestBesideTheProgram) {
    ProgramSandbox box;
    ASSERT_EQ(box.RunScript(kQuit).exit_code, 0);
    std::string first = ReadFile(box.ProgramDir() + "Zendra.exe.manifest");
    // Searching backwards from position 0 can match at the very start alone, which makes this a
    // prefix test.
    EXPECT_EQ(
        first.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><assembly ", 0),
        0u)
        << first;
    EXPECT_NE(first.find("name=\"Name.ProductName.Zendra\""), std::string::npos);
    EXPECT_NE(first.find("<description>Zendra.</description>"), std::string::npos);
    EXPECT_NE(first.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""),
              std::string::npos);
    EXPECT_EQ(first.find('\n'), std::string::npos);
    EXPECT_EQ(first.back(), '>');
    // A start that wrote the manifest just when it was absent would leave this text in place and
    // fail the comparison below.
    WriteFile(box.ProgramDir() + "Zendra.exe.manifest", "stale");
    ASSERT_EQ(box.RunScript(kQuit).exit_code, 0);
    EXPECT_EQ(ReadFile(box.ProgramDir() + "Zendra.exe.manifest"), first);
}

} // namespace
} // namespace zendra::test
