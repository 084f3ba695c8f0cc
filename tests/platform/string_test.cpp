/*
 * Checks the text classes: WString's number conversion, trimming, formatting and searching, and
 * how WFilePath takes a path apart and changes its extension.
 */
#include <gtest/gtest.h>

#include "platform/wclass/string.h"

namespace {

TEST(WString, ConvertsTextToIntegersAsTheClassLibraryDoes) {
    // Leading blanks and a sign are accepted, reading stops at the first character that is no
    // digit, text without digits gives 0, and a number too large is held at LONG_MAX.
    struct Case {
        const char* text;
        long value;
    } cases[] = {{"120", 120}, {"-7", -7},    {"  42", 42},
                 {"+3", 3},    {"12abc", 12}, {"abc", 0},
                 {"", 0},      {"-", 0},      {"99999999999999999999999", LONG_MAX}};
    for (const Case& c : cases)
        EXPECT_EQ(WString(c.text).ConvertToLong(), c.value) << c.text;
}

TEST(WString, TrimsBlanksAndFormats) {
    WString s("  \t a b \t ");
    EXPECT_EQ(s.Trim().Str(), "a b");
    WString f;
    ASSERT_TRUE(f.Sprintf("PSNR: %3.3f", 100.0));
    EXPECT_EQ(f.Str(), "PSNR: 100.000");
    // Counted from zero: xdg-open takes 0 to 7, the blank 8 and the quote 9.
    EXPECT_EQ(WString("xdg-open \"%1\"").Position("%1"), 10);
    EXPECT_EQ(WString("none").Position("%1"), -1);
}

TEST(WFilePath, SplitsDirectoryBaseNameAndExtension) {
    WFilePath p("/home/u/pics/photo.final.PNG");
    EXPECT_EQ(p.GetDrive().Str(), "");
    EXPECT_EQ(p.GetDirectory().Str(), "/home/u/pics/");
    EXPECT_EQ(p.GetBaseName().Str(), "photo.final");
    EXPECT_EQ(p.GetExtension().Str(), ".PNG");
    p.SetExtension(".vkm");
    EXPECT_EQ(p.Str(), "/home/u/pics/photo.final.vkm");

    WFilePath bare("/a.b/noext");
    // The dot belongs to the directory a.b, so there is no extension and SetExtension appends
    // instead of cutting at that dot.
    EXPECT_EQ(bare.GetExtension().Str(), "");
    bare.SetExtension(".vkl");
    EXPECT_EQ(bare.Str(), "/a.b/noext.vkl");
}

} // namespace
