// The pending output file: the target changes only when the new file is
// complete and committed, and no temporary file is left behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sys/stat.h>

#include "app/pending_file.h"
#include "tests/app_flows/flow_files.h"
#include "tests/support/scratch_dir.h"

namespace zendra::test {
namespace {

void Write(const char* path, const char* text) {
    std::FILE* f = std::fopen(path, "wb");
    std::fputs(text, f);
    std::fclose(f);
}

std::string Text(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

TEST(PendingFile, ReservesAnEmptyFileBesideTheTargetAndCommitsItOverTheTarget) {
    ScratchDir dir;
    const std::string target = dir.file("out.vkl");
    Write(target.c_str(), "old");
    PendingFile pending(target);
    ASSERT_TRUE(pending.Reserved());
    EXPECT_EQ(std::filesystem::path(pending.Path()).parent_path(), dir.path());
    EXPECT_EQ(std::string(pending.Path()).rfind(dir.file(".zendra-"), 0), 0u);
    EXPECT_EQ(std::filesystem::file_size(pending.Path()), 0u);
    EXPECT_EQ(Text(target), "old");
    Write(pending.Path(), "new");
    ASSERT_TRUE(pending.Commit());
    EXPECT_EQ(Text(target), "new");
    EXPECT_EQ(FilesIn(dir.dir()), std::vector<std::string>{"out.vkl"});
}

TEST(PendingFile, AnUncommittedOrEmptyFileLeavesTheTargetAndIsRemoved) {
    ScratchDir dir;
    const std::string target = dir.file("out.vkn");
    Write(target.c_str(), "old");
    {
        PendingFile pending(target);
        Write(pending.Path(), "half");
    }
    {
        PendingFile pending(target);
        EXPECT_FALSE(pending.Commit()); // nothing was written into it
    }
    EXPECT_EQ(Text(target), "old");
    EXPECT_EQ(FilesIn(dir.dir()), std::vector<std::string>{"out.vkn"});
}

// A target name of the longest lengths a folder takes still gets its
// pending file.
TEST(PendingFile, TargetsWithNamesUpToTheLimitAreWritten) {
    ScratchDir dir;
    for (size_t length : {248, 251, 255}) {
        const std::string target = dir.file(std::string(length - 4, 'n') + ".vkl");
        PendingFile pending(target);
        ASSERT_TRUE(pending.Reserved()) << length;
        Write(pending.Path(), "new");
        ASSERT_TRUE(pending.Commit()) << length;
        EXPECT_EQ(Text(target), "new");
    }
}

TEST(PendingFile, NewFilesGetTheUsualPermissions) {
    ScratchDir dir;
    const mode_t mask = umask(022);
    PendingFile pending(dir.file("a.vkl"));
    umask(mask);
    struct stat info {};
    ASSERT_EQ(stat(pending.Path(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST(PendingFile, AFolderThatDoesNotExistReservesNothing) {
    ScratchDir dir;
    PendingFile pending(dir.file("missing/out.vkl"));
    EXPECT_FALSE(pending.Reserved());
    EXPECT_FALSE(pending.Commit());
}

} // namespace
} // namespace zendra::test
