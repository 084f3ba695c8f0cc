// The class library's registry key, library module and process classes.
#pragma once

#include "platform/wclass/string.h"
#include "platform/win32/module.h"
#include "platform/win32/winreg.h"

class WRegistryKey {
  public:
    WRegistryKey() = default;
    ~WRegistryKey() { Close(); }
    WRegistryKey(const WRegistryKey&) = delete;
    WRegistryKey& operator=(const WRegistryKey&) = delete;

    bool Open(HKEY root, const char* path, REGSAM access = KEY_ALL_ACCESS);
    bool Create(HKEY root, const char* path, REGSAM access = KEY_ALL_ACCESS);
    bool IsOpen() const { return key_ != nullptr; }
    // A string value; empty when the key is closed or the value is missing.
    // A null or empty name is the key's default value.
    WString GetStringValue(const char* name) const;
    bool SetStringValue(const char* name, const WString& value);
    void Close();

  private:
    HKEY key_ = nullptr;
};

class WModule {
  public:
    WModule() = default;
    ~WModule() { Free(); }
    WModule(const WModule&) = delete;
    WModule& operator=(const WModule&) = delete;

    bool Load(const char* name);
    FARPROC GetProcAddress(const char* name) const;
    void Free();
    HMODULE GetHandle() const { return module_; }

  private:
    HMODULE module_ = nullptr;
};

class WProcess {
  public:
    // Starts the command line as a new process with normal priority; not
    // waited for. False when it cannot be started.
    static bool Create(const WString& command_line);
};
