// The Info button: the support page opened with the desktop's opener,
// started directly, never through a shell.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/form1.h"
#include "tests/app_shell/program_run.h"

namespace zendra::test {
namespace {

// Ends a script. The answer has to come before the close, since closing raises the quit prompt
// that uses it up. A test expecting a box of its own puts that box's answer earlier still.
const char* const kQuit = "answer box yes\nclose\n";

// A stand-in for xdg-open that writes its arguments, one a line.
class FakeOpener {
  public:
    // Must be built before the program is run, because the sandbox reads `env` at the start of
    // each run. It keeps a reference to the sandbox, which therefore has to outlive it. A
    // non-empty `body` replaces the whole script.
    explicit FakeOpener(ProgramSandbox& box, const std::string& body = "") : box_(box) {
        std::filesystem::create_directories(Bin());
        // The arguments go to a temporary name and are then renamed. WaitForArgs looks only for
        // the final name, so it cannot read a half-written file.
        std::string script =
            body.empty() ? "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                               Args() + ".tmp\"\nmv \"" + Args() + ".tmp\" \"" + Args() + "\"\n"
                         : body;
        WriteFile(Bin() + "/xdg-open", script);
        // A freshly written file is not executable, and the opener could not be started without
        // this.
        std::filesystem::permissions(Bin() + "/xdg-open", std::filesystem::perms::owner_all);
        box.env["PATH"] = Bin() + ":/usr/bin:/bin";
    }
    std::string Bin() const { return box_.File("bin"); }
    std::string Args() const { return box_.File("opener-args.txt"); }
    // The arguments, once the opener has run (empty after a timeout).
    std::string WaitForArgs() const {
        // Up to 500 waits of 10 ms, about five seconds. The program can end before the opener has
        // written its file, so a single look would not do.
        for (int i = 0; i < 500 && !Exists(Args()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return ReadFile(Args());
    }

  private:
    ProgramSandbox& box_;
};

// The control named cb_Exit opens the page; leaving the program is the work of the closing lines
// in kQuit.
TEST(InfoButton, OpensTheSupportPageBesideTheProgram) {
    ProgramSandbox box;
    FakeOpener opener(box);
    ProgramRun run = box.RunScript(std::string("click cb_Exit\n") + kQuit);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(opener.WaitForArgs(), "file://" + box.ProgramDir() + "support.html\n");
    EXPECT_TRUE(Exists(box.ProgramDir() + "support.html"));
}

TEST(InfoButton, TheAddressSettingIsTrimmedAndPassedAsItIs) {
    ProgramSandbox box;
    FakeOpener opener(box);
    box.WriteSettings({{"SupportPageAddress", "  https://zendra.example/help  "}});
    ProgramRun run = box.RunScript(std::string("click cb_Exit\n") + kQuit);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(opener.WaitForArgs(), "https://zendra.example/help\n");
}

TEST(InfoButton, ShellCharactersInTheAddressNeverReachAShell) {
    ProgramSandbox box;
    FakeOpener opener(box);
    // The settings writer does not escape values, so the quotes round q are written with their
    // backslashes here.
    box.WriteSettings(
        {{"SupportPageAddress", "x; touch pwned $(touch pwned2) \\\"q\\\" `touch pwned3`"}});
    ProgramRun run = box.RunScript(std::string("click cb_Exit\n") + kQuit);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // The address is split at blanks and each word becomes one argument. The quotes round q are
    // removed, while the semicolon, dollar sign and backquotes arrive as ordinary characters.
    EXPECT_EQ(opener.WaitForArgs(), "x;\ntouch\npwned\n$(touch\npwned2)\nq\n`touch\npwned3`\n");
    // A shell would have created these in the sandbox folder, which is the program's working
    // directory.
    for (const char* f : {"pwned", "pwned2", "pwned3"})
        EXPECT_FALSE(Exists(box.File(f))) << f;
}

// No word of the address reaches the opener as an option: such an address
// is refused with a box and nothing is started.
TEST(InfoButton, AnAddressWithAnOptionIsRefusedWithABox) {
    // Blanks ahead of the dashes do not hide an option, and the last address shows that later
    // words are examined too, not just the first.
    for (const char* address : {"-n", "--help", "  --version  ", "https://x.example -v"}) {
        SCOPED_TRACE(address);
        ProgramSandbox box;
        FakeOpener opener(box);
        box.WriteSettings({{"SupportPageAddress", address}});
        ProgramRun run = box.RunScript(std::string("answer box ok\nclick cb_Exit\n") + kQuit);
        ASSERT_EQ(run.exit_code, 0) << run.err;
        WString trimmed(address);
        trimmed.Trim();
        // Searching backwards from position 0 can match only at the start, so this box must be the
        // first output. It quotes the address already trimmed.
        EXPECT_EQ(run.out.rfind("box \"Error\" \"Invalid support page address: " + trimmed.Str() +
                                    "\" -> ok\n",
                                0),
                  0u)
            << run.out;
        EXPECT_FALSE(Exists(opener.Args()));
    }
}

TEST(InfoButton, SaysSoWithoutAnOpenerOnPath) {
    ProgramSandbox box;
    std::filesystem::create_directories(box.File("empty"));
    // An existing but empty folder hides any opener installed on the machine. An empty string
    // would not serve: the sandbox takes that as a request to remove the variable.
    box.env["PATH"] = box.File("empty");
    box.WriteSettings({{"SupportPageAddress", "https://zendra.example/"}});
    ProgramRun run = box.RunScript(std::string("answer box ok\nclick cb_Exit\n") + kQuit);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // The whole output is compared, so no box may appear besides this one and the quit prompt.
    EXPECT_EQ(run.out, "box \"Warning\" \"No web browser is set up to open "
                       "https://zendra.example/\" -> ok\n"
                       "box \" Warning\" \"Quit Zendra?\" -> yes\n");
}

TEST(InfoButton, AnOpenerThatCannotStartShowsTheFailureBox) {
    ProgramSandbox box;
    // The file is on PATH and executable, so the search finds it, but its interpreter does not
    // exist and starting it fails. That leads to a different box from a missing opener.
    FakeOpener opener(box, "#!/nonexistent/interpreter\n");
    box.WriteSettings({{"SupportPageAddress", "https://zendra.example/"}});
    ProgramRun run = box.RunScript(std::string("answer box ok\nclick cb_Exit\n") + kQuit);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find(
                  "box \"Error\" \"Web browser execution failed : https://zendra.example/\" -> ok"),
              std::string::npos)
        << run.out;
}

// In the quoted case the character ahead of "%1" is the quote, so the blank before it survives and
// a second is added with the address. Unquoted, that blank is itself cut. The first "%1" decides,
// and all that follows it is dropped.
TEST(BrowserCommand, CutsBeforeTheCharacterAheadOfPercentOne) {
    struct Case {
        const char* command;
        const char* expected;
    } cases[] = {
        {"xdg-open \"%1\"", "xdg-open  file:///a"}, // quoted: two blanks before the address
        {"xdg-open %1", "xdg-open file:///a"},      // unquoted: exactly one
        {"xdg-open", "xdg-open file:///a"},         // no "%1": kept whole
        {"%1 --new", "%1 --new file:///a"},         // "%1" at the very start: kept whole
        {"browser -url \"%1\" -x \"%1\"", "browser -url  file:///a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BuildBrowserCommand(c.command, "file:///a").Str(), c.expected) << c.command;
}

TEST(BrowserCommand, FileUrlsEncodeEverythingButPlainPathCharacters) {
    EXPECT_EQ(FileUrl("/opt/Zendra 1.0/support.html").Str(),
              "file:///opt/Zendra%201.0/support.html");
    // The percent sign is encoded too, so d%e becomes d%25e and cannot be read as an escape.
    // Slashes stay as they are.
    EXPECT_EQ(FileUrl("/a\"b;c&d%e").Str(), "file:///a%22b%3Bc%26d%25e");
}

} // namespace
} // namespace zendra::test
