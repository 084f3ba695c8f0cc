#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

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

class Registry : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("XDG_CONFIG_HOME", dir.dir().c_str(), 1);
        zendra::registry::ResetMemory();
    }
    std::string File() const { return dir.file("zendra/registry"); }
    void Damage(const std::string& text) {
        std::filesystem::create_directories(dir.file("zendra"));
        std::ofstream(File(), std::ios::binary) << text;
    }
    zendra::test::ScratchDir dir;
};

TEST_F(Registry, ValuesRoundTripThroughTheFileWithEscapes) {
    WRegistryKey key;
    ASSERT_TRUE(key.Create(HKEY_CURRENT_USER, "Software\\Zendra"));
    const std::string odd = "C:/x \"y\"\\z\n\ttab\x01";
    ASSERT_TRUE(key.SetStringValue("LoadPath", odd.c_str()));
    key.Close();
    ASSERT_TRUE(
        key.Open(HKEY_CURRENT_USER, "software/zendra", KEY_READ)); // names ignore case; '/' is '\'
    EXPECT_EQ(key.GetStringValue("loadpath").Str(), odd);
    EXPECT_EQ(key.GetStringValue("Missing").Str(), "");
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
    EXPECT_EQ(RegQueryValueExA(raw, "Main_Sx", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 4u);
    char small[3];
    size = sizeof small;
    EXPECT_EQ(
        RegQueryValueExA(raw, "Main_Sx", nullptr, &type, reinterpret_cast<BYTE*>(small), &size),
        ERROR_MORE_DATA);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(RegSetValueExA(raw, "Main_Sx", 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2),
              ERROR_ACCESS_DENIED);
    RegCloseKey(raw);
}

TEST_F(Registry, ADamagedFileReadsAsEmptyAndIsKeptUntilAValueIsSet) {
    for (const char* damaged :
         {"", "not a registry\n", "ZENDRA-REGISTRY 1\n\"a\"=\"b\"\n",
          "ZENDRA-REGISTRY 1\n[K]\n\"a\"=\"b\\q\"\n", "ZENDRA-REGISTRY 1\n[K]\n\"a\"=\"b\n"}) {
        zendra::registry::ResetMemory();
        Damage(damaged);
        WRegistryKey key;
        EXPECT_FALSE(key.Open(HKEY_CURRENT_USER, "K")) << damaged;
        ASSERT_TRUE(key.Create(HKEY_CURRENT_USER, "Software\\Zendra")) << damaged;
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

TEST_F(Registry, WithoutAPlaceForTheFileKeysCannotBeCreated) {
    std::ofstream(dir.file("file")) << "";
    setenv("XDG_CONFIG_HOME", dir.file("file").c_str(), 1);
    WRegistryKey key;
    EXPECT_FALSE(key.Create(HKEY_CURRENT_USER, "Software\\Zendra"));
}

TEST_F(Registry, ClassesRootAnswersHtmlFromTheDesktopOpener) {
    std::filesystem::create_directories(dir.file("bin"));
    std::ofstream(dir.file("bin/xdg-open")) << "#!/bin/sh\n";
    std::filesystem::permissions(dir.file("bin/xdg-open"), std::filesystem::perms::owner_all);
    const char* old_path = std::getenv("PATH");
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
    EXPECT_FALSE(key.Open(HKEY_CLASSES_ROOT, ".html", KEY_READ));
    setenv("PATH", saved.c_str(), 1);
}

} // namespace
