// The one table of file types: the reader an extension selects, the Open
// dialog's filters in the table's order, and the types a batch exports.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/image/image_library.h"
#include "app/reader_table.h"

namespace {

// Only the image library needs a format number; the program's own readers and a refused extension
// both carry -1.
TEST(ReaderTable, ExtensionsSelectTheirReaders) {
    const struct {
        const char* extension;
        ImageReader reader;
        int library_format;
    } cases[] = {
        {".vkm", ImageReader::kVkm, -1},
        {".vkl", ImageReader::kVkl, -1},
        {".vkn", ImageReader::kVkn, -1},
        {".jpeg", ImageReader::kImageLibrary, kLibraryJpeg},
        {".lbm", ImageReader::kImageLibrary, kLibraryIff},
        {".g3", ImageReader::kImageLibrary, kLibraryFaxG3},
        {".wbmp", ImageReader::kImageLibrary, kLibraryWbmp},
        {".PNG", ImageReader::kNone, -1}, // compared exactly: callers lower-case
        {".txt", ImageReader::kNone, -1},
        {"", ImageReader::kNone, -1},
    };
    for (const auto& c : cases) {
        const ReaderChoice choice = ChooseReader(c.extension);
        EXPECT_EQ(choice.reader, c.reader) << c.extension;
        EXPECT_EQ(choice.library_format, c.library_format) << c.extension;
    }
}

TEST(ReaderTable, EveryFilterOfTheOpenDialogOpensWithItsReader) {
    const char* const* filters = OpenDialogFilters();
    EXPECT_STREQ(filters[0], " VKL compressed (*.vkl)");
    EXPECT_STREQ(filters[1], "*.vkl");
    int pairs = 0;
    // The filters are one flat array: description n at 2n, its pattern at 2n + 1, and an empty
    // description ends the list.
    for (; filters[2 * pairs][0] != '\0'; ++pairs) {
        const std::string pattern = filters[2 * pairs + 1];
        ASSERT_EQ(pattern.rfind("*.", 0), 0u) << pattern;
        // The description names the pattern it filters.
        EXPECT_NE(std::string(filters[2 * pairs]).find("(" + pattern + ")"), std::string::npos);
        // Skipping one character drops the asterisk, so "*.vkl" is looked up as ".vkl", dot
        // included.
        EXPECT_NE(ChooseReader(pattern.c_str() + 1).reader, ImageReader::kNone) << pattern;
    }
    EXPECT_EQ(pairs, 29);
    // After the loop 2 * 29 = 58 is the closing empty description. Entry 59 must be empty as well,
    // and entry 57 is the last real pattern.
    EXPECT_STREQ(filters[2 * pairs + 1], "");
    EXPECT_STREQ(filters[2 * pairs - 1], "*.wbmp");
}

// Having a reader is not enough to be a batch type: .vkm and .vkn can be opened, yet are refused
// here.
TEST(ReaderTable, ABatchExportsVklAndTheLibrarysTypes) {
    EXPECT_TRUE(IsBatchExtension(".vkl"));
    EXPECT_TRUE(IsBatchExtension(".png"));
    EXPECT_TRUE(IsBatchExtension(".tiff"));
    EXPECT_FALSE(IsBatchExtension(".vkm"));
    EXPECT_FALSE(IsBatchExtension(".vkn"));
    EXPECT_FALSE(IsBatchExtension(".doc"));
}

} // namespace
