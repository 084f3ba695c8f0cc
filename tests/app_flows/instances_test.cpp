// Running copies of the program keep their scratch files apart: each has a
// private directory, removed at quit, and a directory left by a copy that
// died is removed by the next start.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <unistd.h>

#include "tests/app_flows/flow_files.h"
#include "tests/app_flows/flow_sandbox.h"

namespace zendra::test {
namespace {

// The frame size of a VKM file, from its SOF segment.
std::pair<int, int> FrameSize(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    for (size_t i = 2; i + 9 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] >= 0xC0 && bytes[i + 1] <= 0xC2)
            return {bytes[i + 7] << 8 | bytes[i + 8], bytes[i + 5] << 8 | bytes[i + 6]};
    return {0, 0};
}

TEST(Instances, TwoCopiesExportingAtOnceNeverMixTheirPictures) {
    FlowSandbox box;
    const std::string folder = box.Folder("out");
    const std::pair<int, int> sizes[2] = {{31, 17}, {23, 29}};
    const char* const names[2] = {"a", "b"};
    constexpr int kRounds = 12;
    int pids[2];
    for (int copy = 0; copy < 2; ++copy) {
        const std::string source = box.File(std::string(names[copy]) + ".png");
        WritePng24(source, StructuredBitmap(sizes[copy].first, sizes[copy].second));
        std::string script;
        for (int round = 0; round < kRounds; ++round)
            script += "answer open " + source + "\nclick cb_Load\ncheck optb_VKM\nanswer save " +
                      folder + names[copy] + std::to_string(round) + "\nclick cb_Save\n";
        const std::string script_file = box.File(std::string(names[copy]) + ".zs");
        WriteFile(script_file, script + kQuit);
        pids[copy] = box.Start({"--script", script_file});
    }
    for (int pid : pids) {
        int exit_code = -1;
        ASSERT_TRUE(box.Wait(pid, 120, exit_code));
        EXPECT_EQ(exit_code, 0);
    }
    for (int copy = 0; copy < 2; ++copy)
        for (int round = 0; round < kRounds; ++round)
            EXPECT_EQ(FrameSize(folder + names[copy] + std::to_string(round) + ".vkm"), sizes[copy])
                << names[copy] << round;
    EXPECT_TRUE(std::filesystem::is_empty(box.TempDir()));
}

// A process id that runs no process.
int DeadProcessId() {
    for (int pid = 999999; pid > 1000; --pid)
        if (kill(pid, 0) != 0 && errno == ESRCH)
            return pid;
    return 0;
}

TEST(Instances, TheScratchDirectoryOfADeadCopyIsRemovedAtStart) {
    FlowSandbox box;
    const std::string dead =
        box.TempDir() + "zendra-" + std::to_string(DeadProcessId()) + "-Ab12Cd";
    const std::string alive = box.TempDir() + "zendra-" + std::to_string(getpid()) + "-Ef34Gh";
    const std::string other = box.TempDir() + "zendra-notes";
    for (const std::string& dir : {dead, alive, other}) {
        std::filesystem::create_directories(dir);
        WriteFile(dir + "/org.bmp", "x");
    }
    ProgramRun run = box.RunScript(kQuit);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_FALSE(Exists(dead));
    EXPECT_TRUE(Exists(alive + "/org.bmp"));
    EXPECT_TRUE(Exists(other + "/org.bmp"));
}

} // namespace
} // namespace zendra::test
