/*
 * Wraps a registry key, a loaded library and process creation in small classes. The key and module
 * objects each own at most one handle, let it go before taking another and release it in their
 * destructors, which is why they cannot be copied.
 */
#include "platform/wclass/system.h"

#include <vector>

#include "platform/win32/process.h"

bool WRegistryKey::Open(HKEY root, const char* path, REGSAM access) {
    // The previous key is given up even when the new one cannot be opened.
    Close();
    return RegOpenKeyExA(root, path, 0, access, &key_) == ERROR_SUCCESS;
}

bool WRegistryKey::Create(HKEY root, const char* path, REGSAM access) {
    Close();
    return RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &key_,
                           nullptr) == ERROR_SUCCESS;
}

WString WRegistryKey::GetStringValue(const char* name) const {
    if (!key_)
        return WString();
    DWORD size = 0, type = 0;
    // The first query fetches only type and size. Values of other types read as empty, and size 0
    // must stop here because buffer.back() needs at least one byte.
    if (RegQueryValueExA(key_, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_SZ || size == 0)
        return WString();
    std::vector<char> buffer(size);
    if (RegQueryValueExA(key_, name, nullptr, &type, reinterpret_cast<LPBYTE>(buffer.data()),
                         &size) != ERROR_SUCCESS)
        return WString();
    buffer.back() = '\0';
    return WString(buffer.data());
}

bool WRegistryKey::SetStringValue(const char* name, const WString& value) {
    if (!key_)
        return false;
    // The length counts the closing null, so "abc" is stored as 4 bytes.
    return RegSetValueExA(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.GetText()),
                          static_cast<DWORD>(value.GetLength() + 1)) == ERROR_SUCCESS;
}

void WRegistryKey::Close() {
    if (key_)
        RegCloseKey(key_);
    key_ = nullptr;
}

bool WModule::Load(const char* name) {
    Free();
    module_ = LoadLibraryA(name);
    return module_ != nullptr;
}

FARPROC WModule::GetProcAddress(const char* name) const {
    // The leading :: selects the system function; the plain name would find this method.
    return module_ ? ::GetProcAddress(module_, name) : nullptr;
}

void WModule::Free() {
    if (module_)
        FreeLibrary(module_);
    // Clearing the handle makes a second call, such as the destructor's, do nothing.
    module_ = nullptr;
}

bool WProcess::Create(const WString& command_line) {
    // CreateProcessA takes a writable command line, so it gets a copy, closing null included.
    std::vector<char> line(command_line.GetText(),
                           command_line.GetText() + command_line.GetLength() + 1);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS,
                        nullptr, nullptr, &startup, &info))
        return false;
    CloseHandle(info.hProcess);
    return true;
}
