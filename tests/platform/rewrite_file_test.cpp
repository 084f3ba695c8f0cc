// Rewriting a file in place: whatever was there before, the file holds
// exactly the bytes of the last write.
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "platform/files/rewrite_file.h"
#include "tests/support/scratch_dir.h"

namespace zendra {
namespace {

// Reads in binary, so no byte is translated. A file that does not open reads as empty too, so the
// empty case also relies on Rewrite having reported success.
std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Rewrite(const std::string& path, const std::string& text) {
    std::FILE* file = OpenForRewrite(path.c_str());
    if (!file)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // The close comes first in the condition: with the operands swapped, a short write would skip
    // it and leave the file open.
    return CloseRewritten(file) && written;
}

TEST(RewriteFile, HoldsExactlyTheLastWriteWhetherItIsLongerOrShorter) {
    test::ScratchDir dir;
    const std::string path = dir.file("scratch.bmp");
    // The lengths rise and then fall to zero, so a rewrite that left the old tail behind would
    // show after "short".
    for (const std::string text : {"a new file", "longer than the file before it", "short", ""}) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(Rewrite(path, text));
        EXPECT_EQ(Contents(path), text);
    }
}

TEST(RewriteFile, AFolderOrAMissingFolderDoesNotOpen) {
    test::ScratchDir dir;
    EXPECT_EQ(OpenForRewrite(dir.dir().c_str()), nullptr);
    EXPECT_EQ(OpenForRewrite(dir.file("missing/scratch.bmp").c_str()), nullptr);
}

} // namespace
} // namespace zendra
