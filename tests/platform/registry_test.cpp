/*
 * Checks the registry calls, which keep keys and values in memory and store them in a text file
 * under XDG_CONFIG_HOME. The tests go in through WRegistryKey or the Reg functions and then
 * compare the file byte by byte, or plant a file and see what is read from it. Because the file is
 * read once and then served from memory, a test that plants a new one has to reset the memory
 * first. Keys under HKEY_CLASSES_ROOT are answered from the desktop opener found on PATH.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "platform/registry/store.h"
#include "platform/wclass/system.h"
#include "platform/win32/winreg.h"
#include "tests/support/scratch_dir.h"

namespace {

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Gives each test an empty configuration directory and an empty in-memory registry, so that keys
// left by one test are not seen by the next.
class Registry : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("XDG_CONFIG_HOME", dir.dir().c_str(), 1);
        zendra::registry::ResetMemory();
    }
    std::string File() const { return dir.file("zendra/registry"); }
    // Writes the bytes straight to the registry file, past the registry code, so that the first
    // read after a reset meets them.
    void Damage(const std::string& text) {
        std::filesystem::create_directories(dir.file("zendra"));
        std::ofstream(File(), std::ios::binary) << text;
    }
    zendra::test::ScratchDir dir;
};

TEST_F(Registry, ValuesRoundTripThroughTheFileWithEscapes) {
    WRegistryKey key;
    ASSERT_TRUE(key.Create(HKEY_CURRENT_USER, "Software\\Zendra"));
    // Holds the characters that need an escape in the file: quote, backslash, newline, tab, and a
    // control byte that is written as \x01.
    const std::string odd = "C:/x \"y\"\\z\n\ttab\x01";
    ASSERT_TRUE(key.SetStringValue("LoadPath", odd.c_str()));
    key.Close();
    ASSERT_TRUE(
        key.Open(HKEY_CURRENT_USER, "software/zendra", KEY_READ)); // names ignore case; '/' is '\'
    EXPECT_EQ(key.GetStringValue("loadpath").Str(), odd);
    EXPECT_EQ(key.GetStringValue("Missing").Str(), "");
    // The file keeps the spelling the names were created with, although the lookups above used
    // lower case.
    EXPECT_EQ(Read(File()), "ZENDRA-REGISTRY 1\n[Software\\Zendra]\n\"LoadPath\"=\"C:/x "
                            "\\\"y\\\"\\\\z\\n\\ttab\\x01\"\n");
}

TEST_F(Registry, OpeningAMissingKeyFailsAndCreatingItWritesTheFile) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Zendra", 0, KEY_ALL_ACCESS, &key),
              ERROR_FILE_NOT_FOUND);
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Zendra", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    RegCloseKey(key);
    // A key without values is stored as well, as a bare section line, as soon as it is created.
    EXPECT_EQ(Read(File()), "ZENDRA-REGISTRY 1\n[Software\\Zendra]\n");
}

TEST_F(Registry, QueriesReportSizesWithTheTerminatingZero) {
    WRegistryKey key;
    ASSERT_TRUE(key.Create(HKEY_CURRENT_USER, "Software\\Zendra"));
    ASSERT_TRUE(key.SetStringValue("Main_Sx", "120"));
    HKEY raw = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Zendra", 0, KEY_READ, &raw),
              ERROR_SUCCESS);
    DWORD type = 0, size = 0;
    // With no buffer the call reports only type and size: three digits and the terminating zero
    // make 4 bytes.
    EXPECT_EQ(RegQueryValueExA(raw, "Main_Sx", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 4u);
    char small[3];
    // Three bytes are one too few, so the query fails, yet size still comes back as the 4 bytes
    // needed.
    size = sizeof small;
    EXPECT_EQ(
        RegQueryValueExA(raw, "Main_Sx", nullptr, &type, reinterpret_cast<BYTE*>(small), &size),
        ERROR_MORE_DATA);
    EXPECT_EQ(size, 4u);
    // raw was opened with KEY_READ, so a write through it is denied.
    EXPECT_EQ(RegSetValueExA(raw, "Main_Sx", 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2),
              ERROR_ACCESS_DENIED);
    RegCloseKey(raw);
}

TEST_F(Registry, ADamagedFileReadsAsEmptyAndIsKeptUntilAValueIsSet) {
    // The damage in turn: an empty file, a missing header line, a value before any key, an unknown
    // escape, and a value without its closing quote.
    for (const char* damaged :
         {"", "not a registry\n", "ZENDRA-REGISTRY 1\n\"a\"=\"b\"\n",
          "ZENDRA-REGISTRY 1\n[K]\n\"a\"=\"b\\q\"\n", "ZENDRA-REGISTRY 1\n[K]\n\"a\"=\"b\n"}) {
        // Drops the keys of the previous round; otherwise they would still be served from memory
        // and the newly planted file would not be read.
        zendra::registry::ResetMemory();
        Damage(damaged);
        WRegistryKey key;
        EXPECT_FALSE(key.Open(HKEY_CURRENT_USER, "K")) << damaged;
        ASSERT_TRUE(key.Create(HKEY_CURRENT_USER, "Software\\Zendra")) << damaged;
        // Creating a key leaves a damaged file as it is, unlike a missing file, which creation
        // writes. The key lives in memory until the first value is set.
        EXPECT_EQ(Read(File()), damaged);
        key.Close();
        ASSERT_TRUE(key.Open(HKEY_CURRENT_USER, "Software\\Zendra")) << damaged; // kept in memory
        ASSERT_TRUE(key.SetStringValue("Main_Sx", "5"));
        EXPECT_EQ(Read(File()), "ZENDRA-REGISTRY 1\n[Software\\Zendra]\n\"Main_Sx\"=\"5\"\n");
    }
}

TEST_F(Registry, WritesLeaveNoTemporaryFilesBehind) {
    WRegistryKey key;
    ASSERT_TRUE(key.Create(HKEY_CURRENT_USER, "Software\\Zendra"));
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(key.SetStringValue("N", std::to_string(i).c_str()));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.file("zendra")))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"registry"});
}

// Files written elsewhere: CR LF line ends, NUL and other bytes in values,
// a key of slashes only (an empty name). Each parses, and what it formats
// to parses back to the same keys and values.
TEST(RegistryText, LineEndsAndAnyByteRoundTrip) {
    using zendra::registry::Keys;
    // Parse must turn text into value under key and value_name. The explicit lengths 3 and 32 in
    // the cases keep the embedded zero bytes, at which a string built from a bare literal would
    // end.
    struct Case {
        const char* name;
        std::string text;
        std::string key, value_name, value;
    } const cases[] = {
        {"crlf", "ZENDRA-REGISTRY 1\r\n[Software\\Zendra]\r\n\"Main_Sx\"=\"12\"\r\n",
         "Software\\Zendra", "Main_Sx", "12"},
        {"escaped nul", "ZENDRA-REGISTRY 1\n[K]\n\"a\"=\"x\\x00y\"\n", "K", "a",
         std::string("x\0y", 3)},
        {"raw nul and high bytes",
         std::string("ZENDRA-REGISTRY 1\n[K]\n\"a\"=\"\0\xff\x7f\"\n", 32), "K", "a",
         std::string("\0\xff\x7f", 3)},
        {"empty key", "ZENDRA-REGISTRY 1\n[//]\n\"a\"=\"b\"\n", "", "a", "b"},
        {"huge value", "ZENDRA-REGISTRY 1\n[K]\n\"a\"=\"" + std::string(1 << 22, 'v') + "\"\n", "K",
         "a", std::string(1 << 22, 'v')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Keys keys;
        ASSERT_TRUE(zendra::registry::Parse(c.text, keys));
        EXPECT_EQ(keys[c.key][c.value_name], c.value);
        Keys again;
        ASSERT_TRUE(zendra::registry::Parse(zendra::registry::Format(keys), again));
        EXPECT_EQ(again[c.key][c.value_name], c.value);
    }
}

// The file is read once: a copy changed or removed behind the process's
// back is not seen again. An unchanged value is not written again; a
// changed one is written at once.
TEST_F(Registry, TheFileIsReadOnceAndWrittenOnlyForAChange) {
    {
        WRegistryKey key;
        ASSERT_TRUE(key.Create(HKEY_CURRENT_USER, "Software\\Zendra"));
        ASSERT_TRUE(key.SetStringValue("Main_Sx", "7"));
    }
    // A file replaced by a new one gets another inode number, so comparing numbers shows a rewrite
    // even when the contents are equal. The result is 0 if the file is not there.
    const auto inode = [&] {
        struct stat st {};
        return stat(File().c_str(), &st) == 0 ? st.st_ino : 0;
    };
    const auto written = inode();
    WRegistryKey key;
    ASSERT_TRUE(key.Open(HKEY_CURRENT_USER, "Software\\Zendra"));
    ASSERT_TRUE(key.SetStringValue("Main_Sx", "7"));
    EXPECT_EQ(inode(), written);
    // With the file gone the value still comes from memory. The next change writes the whole
    // store, so Main_Sx returns to the file along with the new Main_Sy.
    std::filesystem::remove(File());
    EXPECT_EQ(key.GetStringValue("Main_Sx").Str(), "7");
    ASSERT_TRUE(key.SetStringValue("Main_Sy", "8"));
    EXPECT_EQ(Read(File()),
              "ZENDRA-REGISTRY 1\n[Software\\Zendra]\n\"Main_Sx\"=\"7\"\n\"Main_Sy\"=\"8\"\n");
}

TEST_F(Registry, WithoutAPlaceForTheFileKeysCannotBeCreated) {
    // A regular file stands where the configuration directory should be, so no directory can be
    // made beneath it.
    std::ofstream(dir.file("file")) << "";
    setenv("XDG_CONFIG_HOME", dir.file("file").c_str(), 1);
    WRegistryKey key;
    EXPECT_FALSE(key.Create(HKEY_CURRENT_USER, "Software\\Zendra"));
}

TEST_F(Registry, ClassesRootAnswersHtmlFromTheDesktopOpener) {
    std::filesystem::create_directories(dir.file("bin"));
    // Puts an executable xdg-open into a directory that becomes the whole PATH, so the answers do
    // not depend on what the machine has installed.
    std::ofstream(dir.file("bin/xdg-open")) << "#!/bin/sh\n";
    std::filesystem::permissions(dir.file("bin/xdg-open"), std::filesystem::perms::owner_all);
    const char* old_path = std::getenv("PATH");
    // Copied at once, because the setenv calls below may invalidate the pointer getenv returned.
    std::string saved = old_path ? old_path : "";

    setenv("PATH", dir.file("bin").c_str(), 1);
    WRegistryKey key;
    ASSERT_TRUE(key.Open(HKEY_CLASSES_ROOT, ".html", KEY_READ));
    EXPECT_EQ(key.GetStringValue(nullptr).Str(), "htmlfile");
    ASSERT_TRUE(key.Open(HKEY_CLASSES_ROOT, "htmlfile\\shell\\open\\command", KEY_READ));
    EXPECT_EQ(key.GetStringValue(nullptr).Str(), "xdg-open \"%1\"");
    EXPECT_FALSE(key.SetStringValue(nullptr, "evil %1"));
    EXPECT_FALSE(key.Open(HKEY_CLASSES_ROOT, ".png", KEY_READ));

    setenv("PATH", dir.file("nowhere").c_str(), 1);
    // The lookup follows the current PATH: without an opener on it, the key that opened a moment
    // ago is not found.
    EXPECT_FALSE(key.Open(HKEY_CLASSES_ROOT, ".html", KEY_READ));
    setenv("PATH", saved.c_str(), 1);
}

} // namespace
