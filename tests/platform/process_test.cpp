/*
 * Checks starting programs through WProcess::Create and CreateProcessA: splitting the command
 * line, failing when the program is not found, and refusing unsupported arguments. A started
 * program runs on its own, so the test polls for the files it creates.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/wclass/system.h"
#include "platform/win32/process.h"
#include "tests/support/scratch_dir.h"

namespace {

// Waits up to 500 times 10 ms, about five seconds, because the new process may not have created
// the file yet when Create returns.
bool AppearsSoon(const std::string& path) {
    for (int i = 0; i < 500; ++i) {
        if (std::filesystem::exists(path))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(Process, StartsTheProgramWithTheArgumentsSplitAndNoShell) {
    zendra::test::ScratchDir dir;
    std::string odd = dir.file("a b;c$(x)");
    // The quotes keep the blank inside one argument, and the semicolon and $(x) must reach touch
    // as plain characters.
    ASSERT_TRUE(WProcess::Create(("touch \"" + odd + "\" " + dir.file("plain")).c_str()));
    EXPECT_TRUE(AppearsSoon(odd));
    EXPECT_TRUE(AppearsSoon(dir.file("plain")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("a")));
}

TEST(Process, AProgramThatIsNotThereFails) {
    EXPECT_FALSE(WProcess::Create("zendra-no-such-program-anywhere --x"));
    EXPECT_FALSE(WProcess::Create("   "));
}

TEST(Process, RefusesWhatItCannotHonour) {
    char line[] = "true";
    STARTUPINFOA startup{};
    PROCESS_INFORMATION info{};
    // Refused in turn: a separate application name, inherited handles, and a working directory.
    EXPECT_FALSE(CreateProcessA("true", line, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                &startup, &info));
    EXPECT_FALSE(CreateProcessA(nullptr, line, nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                &startup, &info));
    EXPECT_FALSE(CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, "/tmp",
                                &startup, &info));
}

} // namespace
