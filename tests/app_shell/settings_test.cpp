// The settings key: read at start, written when the user confirms quitting,
// and the scratch files deleted then.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/app_shell/program_run.h"

namespace zendra::test {
namespace {

const char* const kQuit = "answer box yes\nclose\n";

TEST(Settings, FirstRunCreatesTheKeyAndKeepsTheStartUpPlace) {
    ProgramSandbox box;
    ProgramRun run = box.RunScript("print rect\n"); // ends while running: nothing saved
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_NE(run.out.find("rect x=740 y=331 w=440 h=418"), std::string::npos) << run.out;
    EXPECT_EQ(ReadFile(box.RegistryFile()), "ZENDRA-REGISTRY 1\n[Software\\Zendra]\n");
}

struct RestoreCase {
    const char* name;
    std::map<std::string, std::string> values;
    const char* rect;
};

class RestoreTest : public ::testing::TestWithParam<RestoreCase> {};

TEST_P(RestoreTest, SavedRectangleIsRestoredWithItsLimits) {
    ProgramSandbox box;
    box.WriteSettings(GetParam().values);
    ProgramRun run = box.RunScript(std::string("print rect\n") + kQuit);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find(GetParam().rect), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Settings, RestoreTest,
    ::testing::Values(
        RestoreCase{"Plain",
                    {{"Main_Sx", "100"}, {"Main_Sy", "50"}, {"Main_Ex", "600"}, {"Main_Ey", "500"}},
                    "rect x=100 y=50 w=600 h=500"},
        // Text that is not a number reads as 0; the other values still apply.
        RestoreCase{
            "NonNumericXReadsAsZero",
            {{"Main_Sx", "left"}, {"Main_Sy", "50"}, {"Main_Ex", "600"}, {"Main_Ey", "500"}},
            "rect x=0 y=50 w=600 h=500"},
        RestoreCase{"OutOfRange",
                    {{"Main_Sx", "-20"}, {"Main_Sy", "-5"}, {"Main_Ex", "0"}, {"Main_Ey", "-3"}},
                    "rect x=0 y=0 w=480 h=462"},
        // Without Main_Sx none of the values is used.
        RestoreCase{"WithoutXNothingIsUsed",
                    {{"Main_Sy", "50"}, {"Main_Ex", "600"}, {"Main_Ey", "500"}},
                    "rect x=740 y=331 w=440 h=418"},
        // Smaller than the minimum tracking size: the window stays at it.
        RestoreCase{"BelowTheMinimumTrackingSize",
                    {{"Main_Sx", "10"}, {"Main_Sy", "20"}, {"Main_Ex", "200"}, {"Main_Ey", "100"}},
                    "rect x=10 y=20 w=440 h=320"},
        // Huge numbers saturate, and the window is then brought within the
        // 1920 x 1080 desktop: no larger than it, and wholly on it.
        RestoreCase{"HugeNumbersAreClampedToTheDesktop",
                    {{"Main_Sx", "99999999999999999999"},
                     {"Main_Sy", "7"},
                     {"Main_Ex", "99999999999"},
                     {"Main_Ey", "500"}},
                    "rect x=0 y=7 w=1920 h=500"},
        RestoreCase{
            "OffTheDesktopComesBackOnIt",
            {{"Main_Sx", "5000"}, {"Main_Sy", "3000"}, {"Main_Ex", "600"}, {"Main_Ey", "500"}},
            "rect x=1320 y=580 w=600 h=500"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Settings, DamagedFileStartsAsAFirstRunAndIsKeptUntilAValueIsSet) {
    ProgramSandbox box;
    std::filesystem::create_directories(box.ConfigHome() + "/zendra");
    WriteFile(box.RegistryFile(), "garbage\x01\n[");
    ProgramRun run = box.RunScript("print rect\nanswer box no\nclose\n");
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_NE(run.out.find("rect x=740 y=331 w=440 h=418"), std::string::npos) << run.out;
    EXPECT_EQ(ReadFile(box.RegistryFile()), "garbage\x01\n[");

    run = box.RunScript(kQuit);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(ReadFile(box.RegistryFile()),
              "ZENDRA-REGISTRY 1\n[Software\\Zendra]\n\"Main_Ex\"=\"440\"\n"
              "\"Main_Ey\"=\"418\"\n\"Main_Sx\"=\"740\"\n\"Main_Sy\"=\"331\"\n");
}

TEST(Settings, UnwritableSettingsShowTheRegInitBoxAndStartUpGoesOn) {
    ProgramSandbox box;
    // The configuration home is a file, so the key can be neither opened nor created.
    std::filesystem::remove_all(box.ConfigHome());
    WriteFile(box.ConfigHome(), "");
    ProgramRun run = box.RunScript(std::string("answer box ok\nprint rect\n") + kQuit);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("box \"Error\" \" Reg Init fail\" -> ok\nrect x=740 y=331 w=440 h=418"),
              std::string::npos)
        << run.out;
}

// The scratch files live in the process's private directory, which goes at
// quit; files of those names in the program directory are not the
// program's and stay.
TEST(Quit, YesSavesTheRectangleAndRemovesTheScratchDirectory) {
    ProgramSandbox box;
    for (const char* f : {"temp.bmp", "org.bmp", "DST_Dump.bmp"})
        WriteFile(box.ProgramDir() + f, "x");
    ProgramRun run = box.RunScript(std::string("size 500 400\n") + kQuit);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, "box \" Warning\" \"Quit Zendra?\" -> yes\n");
    for (const char* f : {"temp.bmp", "org.bmp", "DST_Dump.bmp"})
        EXPECT_TRUE(Exists(box.ProgramDir() + f)) << f;
    EXPECT_TRUE(std::filesystem::is_empty(box.TempDir()));
    std::string reg = ReadFile(box.RegistryFile());
    EXPECT_NE(
        reg.find(
            "\"Main_Ex\"=\"500\"\n\"Main_Ey\"=\"400\"\n\"Main_Sx\"=\"740\"\n\"Main_Sy\"=\"331\""),
        std::string::npos)
        << reg;

    // The next start comes back at the same place.
    run = box.RunScript(std::string("print rect\n") + kQuit);
    EXPECT_NE(run.out.find("rect x=740 y=331 w=500 h=400"), std::string::npos) << run.out;
}

TEST(Quit, NoKeepsTheWindowOpenAndSavesAndDeletesNothing) {
    ProgramSandbox box;
    for (const char* f : {"temp.bmp", "org.bmp"})
        WriteFile(box.ProgramDir() + f, "x");
    ProgramRun run = box.RunScript("answer box no\nclose\nprint caption\n");
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_NE(run.out.find("-> no\ncaption \" Zendra Image Compressor\""), std::string::npos)
        << run.out;
    EXPECT_NE(run.err.find("script line 3: the script ended while the program still runs"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(Exists(box.ProgramDir() + "temp.bmp"));
    EXPECT_TRUE(Exists(box.ProgramDir() + "org.bmp"));
    EXPECT_EQ(ReadFile(box.RegistryFile()).find("Main_"), std::string::npos);
}

} // namespace
} // namespace zendra::test
