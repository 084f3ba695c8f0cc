/*
 * Checks the Win32-style library calls: how a DLL name becomes a shared library path in the
 * program directory, and how a library is loaded, searched for a function and freed.
 */
#include <gtest/gtest.h>

#include "platform/win32/module.h"

namespace {

TEST(Module, LibraryNamesMapToSharedLibrariesInTheProgramDirectory) {
    std::string dir = zendra::win32::ProgramDirectory();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '/');
    EXPECT_EQ(zendra::win32::LibraryFileFor("Quorbis.dll"), dir + "libQuorbis.so");
    EXPECT_EQ(zendra::win32::LibraryFileFor("Quorbis.DLL"), dir + "libQuorbis.so");
    EXPECT_EQ(zendra::win32::LibraryFileFor("Quorbis"), dir + "libQuorbis.so");
    // Names with a directory part, or with nothing before the extension, give an empty string
    // rather than a path outside the program directory.
    EXPECT_EQ(zendra::win32::LibraryFileFor("../evil.dll"), "");
    EXPECT_EQ(zendra::win32::LibraryFileFor("/lib/evil.dll"), "");
    EXPECT_EQ(zendra::win32::LibraryFileFor(".dll"), "");
}

TEST(Module, LoadsLooksUpAndFrees) {
    HMODULE module = LoadLibraryA("ZendraTestPlugin.dll");
    ASSERT_NE(module, nullptr);
    auto answer = reinterpret_cast<int (*)(int)>(GetProcAddress(module, "TimesTwo"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(21), 42);
    EXPECT_EQ(GetProcAddress(module, "Missing"), nullptr);
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(LoadLibraryA("NoSuchLibrary.dll"), nullptr);
}

} // namespace
