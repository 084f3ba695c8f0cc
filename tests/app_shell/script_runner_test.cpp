// The script runner's rules: failures end the run with exit code 3 and name
// the line; otherwise the exit code is the program's own.
#include <gtest/gtest.h>

#include "tests/app_shell/program_run.h"

namespace zendra::test {
namespace {

// Each case becomes one test. Its name is the suffix in the test listing, so it must be unique and
// made of letters, digits or underscores. The message is looked for as a part of stderr, not as
// the whole of it.
struct FailureCase {
    const char* name;
    const char* script;
    const char* message;
};

class ScriptFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ScriptFailureTest, EndsWithExitCodeThreeNamingTheLine) {
    ProgramSandbox box;
    ProgramRun run = box.RunScript(GetParam().script);
    EXPECT_EQ(run.exit_code, 3) << run.out;
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Script, ScriptFailureTest,
    ::testing::Values(
        FailureCase{"UnknownCommand", "# a comment\n\nfrobnicate now\n",
                    "script line 3: unknown command \"frobnicate now\""},
        FailureCase{"BoxWithoutAnswer", "print caption\nclose\n",
                    "script line 2: message box \" Warning\" \"Quit Zendra?\" appeared with no "
                    "answer queued"},
        FailureCase{"AnswerThatDoesNotFit", "answer box ok\nclose\n",
                    "script line 2: message box \" Warning\" \"Quit Zendra?\" has no button "
                    "for the answer ok"},
        FailureCase{"CaptionMismatch", "expect caption Zendra\n",
                    "script line 1: caption is \" Zendra Image Compressor\", expected \"Zendra\""},
        FailureCase{"StatusMismatch", "expect status 1 PSNR\n",
                    "script line 1: status 1 is \"\", expected \"PSNR\""},
        FailureCase{"NoSuchControl", "click nothing_here\n",
                    "script line 1: there is no control named \"nothing_here\""},
        FailureCase{"ClickOnAnOptionButton", "click optb_VKL\n",
                    "script line 1: \"optb_VKL\" is not a command button"},
        FailureCase{"ScriptEndsWhileRunning", "print caption\n",
                    "script line 1: the script ended while the program still runs"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Script, PassingExpectationsAndTheProgramsOwnExitCode) {
    ProgramSandbox box;
    // The caption itself begins with a space, so two follow "expect caption": the first separates,
    // the second belongs to the text.
    ProgramRun run = box.RunScript("expect caption  Zendra Image Compressor\n"
                                   "expect status 2 \n"
                                   "check optb_VKL # the lossless choice\n"
                                   "print control optb_VKL\nprint control optb_VKM\n"
                                   "answer box yes\nclose\n"
                                   "print caption\n"); // after the program has ended: not run
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // Matching both controls in one string ties the two states together: checking optb_VKL has to
    // uncheck optb_VKM, the choice checked at start.
    EXPECT_NE(run.out.find("optb_VKL option x=132 y=0 w=48 h=26 visible enabled checked\n"
                           "control optb_VKM option x=192 y=0 w=48 h=26 visible enabled unchecked"),
              std::string::npos)
        << run.out;
    // The last print must not run once close has ended the program; its output would contain this
    // word.
    EXPECT_EQ(run.out.find("caption"), std::string::npos);
}

// Being ignored is not a failure: both positions stay at 0 and the run still ends with exit code
// 0.
TEST(Script, ScrollBarsThatAreDisabledIgnoreScrolling) {
    ProgramSandbox box;
    ProgramRun run = box.RunScript(
        "scroll hscroll_HL page-down\nscroll vscroll_VL thumb 30\n"
        "print control hscroll_HL\nprint control vscroll_VL\nanswer box yes\nclose\n");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("hscroll_HL scrollbar x=0 y=345 w=414 h=18 visible disabled pos=0"),
              std::string::npos);
    EXPECT_NE(run.out.find("vscroll_VL scrollbar x=414 y=26 w=17 h=319 visible disabled pos=0"),
              std::string::npos);
}

TEST(Script, AMissingScriptFileFails) {
    ProgramSandbox box;
    // Run is called directly because the path must name a file that was never written, whereas
    // RunScript is given script text.
    ProgramRun run = box.Run({"--script", box.File("no-such.zs")});
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_NE(run.err.find("cannot read the script"), std::string::npos);
}

} // namespace
} // namespace zendra::test
