// Reading whole VKL and VKN files from disk, bounded by their headers.
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/containers/container_file.h"
#include "app/containers/vkl_codec.h"
#include "app/containers/vkn_codec.h"
#include "tests/containers/test_bitmap.h"
#include "tests/support/scratch_dir.h"

namespace zendra {
namespace {

using Bytes = std::vector<uint8_t>;

// Writes small files into a scratch directory and checks what ReadVklFile and ReadVknFile make of
// them. A good file must come back byte for byte, while one that is absent, cut short, badly
// headed or longer than its header allows must give no value. The readers take no decoder, so the
// crafted payloads can be plain zeros. The stream in this helper is a temporary that closes at the
// end of its statement, so the bytes are written out before a reader opens the file.
void Write(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

Bytes Text(const std::string& text) {
    return {text.begin(), text.end()};
}

TEST(ContainerFile, ValidFilesAreReadWhole) {
    test::ScratchDir dir;
    const test::Bitmap image = test::StructuredBitmap(31, 17);
    const Bytes vkl = *EncodeVklFile(image.pixels.data(), 31, 17, &Encode);
    const Bytes vkn = *EncodeVknFile(image.pixels.data(), 31, 17, &Encode);
    Write(dir.file("a.vkl"), vkl);
    Write(dir.file("a.vkn"), vkn);
    EXPECT_EQ(ReadVklFile(dir.file("a.vkl")), vkl);
    EXPECT_EQ(ReadVknFile(dir.file("a.vkn")), vkn);
}

struct RefusedFile {
    const char* name;
    Bytes bytes;
};

TEST(ContainerFile, MissingShortBadAndOverlongFilesAreRefused) {
    test::ScratchDir dir;
    EXPECT_FALSE(ReadVklFile(dir.file("missing.vkl")));
    EXPECT_FALSE(ReadVknFile(dir.file("missing.vkn")));
    Bytes vkl_longest = {0, 'R', 'C', 'T', 0, 1, 0, 1, 0x2D};
    vkl_longest.resize(kVklHeaderSize + 22); // trunc(6 * 1.05 + 16)
    Bytes vkl_longer = vkl_longest;
    vkl_longer.push_back(0);
    Bytes vkn_longer = Text("VKN0000000100000001");
    // A 1x1 VKN payload may take trunc(4 * 1.05 + 16) = 20 bytes, so 21 is one too many.
    vkn_longer.resize(kVknHeaderSize + 21);
    const RefusedFile vkl_cases[] = {
        {"empty", {}},
        {"short", {0, 'R', 'C', 'T', 0, 1, 0, 1}},
        {"no width", {0, 'R', 'C', 'T', 0, 0, 0, 1, 0x2D, 1}},
        {"overlong", vkl_longer},
    };
    for (const RefusedFile& c : vkl_cases) {
        Write(dir.file("f.vkl"), c.bytes);
        EXPECT_FALSE(ReadVklFile(dir.file("f.vkl"))) << c.name;
    }
    // The first text has 17 of the 19 header characters; the second has a letter O among its
    // digits.
    const RefusedFile vkn_cases[] = {
        {"short", Text("VKN00000001000000")},
        {"letters", Text("VKN0000000100000O01")},
        {"overlong", vkn_longer},
    };
    for (const RefusedFile& c : vkn_cases) {
        Write(dir.file("f.vkn"), c.bytes);
        EXPECT_FALSE(ReadVknFile(dir.file("f.vkn"))) << c.name;
    }
    // Exactly 22 payload bytes are accepted, so the limit is inclusive.
    Write(dir.file("f.vkl"), vkl_longest);
    EXPECT_TRUE(ReadVklFile(dir.file("f.vkl")));
}

TEST(ContainerFile, AFolderIsNoFile) {
    test::ScratchDir dir;
    EXPECT_FALSE(ReadVklFile(dir.dir()));
}

} // namespace
} // namespace zendra
