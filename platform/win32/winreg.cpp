/*
 * Answers registry calls from two sources: the user's store for HKEY_CURRENT_USER and computed
 * values for HKEY_CLASSES_ROOT. Opening or creating a key runs Resolve to get a root and full
 * path, checks or creates the key, and allocates a handle that remembers both along with the
 * requested access. Queries and writes need such a handle, not a predefined root, and test its
 * access bits on use. RegCloseKey frees it.
 */
#include "platform/win32/winreg.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <strings.h>
#include <unistd.h>

#include "platform/registry/store.h"

// An opened key. The root is one of the two predefined values and is only compared, never
// dereferenced; the path is the full one below that root, empty for the root itself.
struct HKEY__ {
    HKEY root;
    std::string path;
    REGSAM access;
};

namespace {

bool OnPath(const char* program) {
    const char* path = std::getenv("PATH");
    if (!path)
        return false;
    std::string all = path;
    size_t at = 0;
    while (at <= all.size()) {
        size_t end = all.find(':', at);
        std::string dir = all.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // Empty PATH entries are skipped rather than taken as the current directory:
        // "/usr/bin::/bin" tries two directories.
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0)
            return true;
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return false;
}

// HKEY_CLASSES_ROOT, as the desktop answers it.
std::optional<std::string> ClassesValue(const std::string& key, const std::string& name) {
    // Only the unnamed default value exists here. PATH is searched on each call, so an open key
    // can stop yielding a value if xdg-open goes away.
    if (!name.empty() || !OnPath("xdg-open"))
        return std::nullopt;
    if (strcasecmp(key.c_str(), ".html") == 0)
        return std::string("htmlfile");
    if (strcasecmp(key.c_str(), "htmlfile\\shell\\open\\command") == 0)
        return std::string("xdg-open \"%1\"");
    return std::nullopt;
}

bool ClassesKeyExists(const std::string& key) {
    return ClassesValue(key, "").has_value();
}

// The predefined roots are fixed numbers, not pointers to HKEY__ objects, so this test has to come
// before a key is dereferenced or deleted.
bool IsRoot(HKEY key) {
    return key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER;
}

// The root and full path a key handle and a subkey name stand for.
bool Resolve(HKEY key, LPCSTR subkey, HKEY& root, std::string& path) {
    if (!key)
        return false;
    std::string sub = zendra::registry::NormalizeKey(subkey ? subkey : "");
    if (IsRoot(key)) {
        root = key;
        path = sub;
    } else {
        root = key->root;
        // Joins the parts with a backslash only when both are non-empty: key "Software" with
        // subkey "App" gives "Software\App", and an empty subkey names the key itself.
        path = key->path.empty() ? sub : (sub.empty() ? key->path : key->path + "\\" + sub);
    }
    return true;
}

HKEY MakeHandle(HKEY root, const std::string& path, REGSAM access) {
    return new HKEY__{root, path, access};
}

} // namespace

LONG RegOpenKeyExA(HKEY key, LPCSTR subkey, DWORD, REGSAM access, HKEY* result) {
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    HKEY root;
    std::string path;
    if (!Resolve(key, subkey, root, path))
        return ERROR_INVALID_HANDLE;
    // An empty path under HKEY_CURRENT_USER is the root, which counts as existing without asking
    // the store. Under HKEY_CLASSES_ROOT it matches no class and is not found.
    bool exists = root == HKEY_CLASSES_ROOT ? ClassesKeyExists(path)
                                            : (path.empty() || zendra::registry::KeyExists(path));
    if (!exists)
        return ERROR_FILE_NOT_FOUND;
    *result = MakeHandle(root, path, access);
    return ERROR_SUCCESS;
}

LONG RegCreateKeyExA(HKEY key, LPCSTR subkey, DWORD, LPSTR, DWORD, REGSAM access, void*,
                     HKEY* result, LPDWORD disposition) {
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    HKEY root;
    std::string path;
    if (!Resolve(key, subkey, root, path))
        return ERROR_INVALID_HANDLE;
    if (root == HKEY_CLASSES_ROOT) {
        // This root can't gain keys: creating one that exists merely opens it, and any other is
        // denied.
        if (!ClassesKeyExists(path))
            return ERROR_ACCESS_DENIED;
        if (disposition)
            *disposition = REG_OPENED_EXISTING_KEY;
    } else {
        bool existed = path.empty() || zendra::registry::KeyExists(path);
        if (!existed && !zendra::registry::CreateKey(path))
            return ERROR_CANTWRITE;
        if (disposition)
            *disposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    }
    *result = MakeHandle(root, path, access);
    return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
    if (!key || IsRoot(key))
        return ERROR_INVALID_HANDLE;
    // The access asked for at opening is enforced here. KEY_READ contains the KEY_QUERY_VALUE bit;
    // KEY_WRITE does not.
    if (!(key->access & KEY_QUERY_VALUE))
        return ERROR_ACCESS_DENIED;
    std::string value_name = name ? name : "";
    std::optional<std::string> value = key->root == HKEY_CLASSES_ROOT
                                           ? ClassesValue(key->path, value_name)
                                           : zendra::registry::GetValue(key->path, value_name);
    if (!value)
        return ERROR_FILE_NOT_FOUND;
    if (type)
        *type = REG_SZ;
    // Counts the terminating zero, so "abc" needs 4 bytes.
    DWORD needed = static_cast<DWORD>(value->size() + 1);
    if (!data) {
        if (size)
            *size = needed;
        return ERROR_SUCCESS;
    }
    if (!size)
        return ERROR_INVALID_PARAMETER;
    // The needed size is reported and the buffer left untouched, so the caller can enlarge it and
    // retry.
    if (*size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    std::memcpy(data, value->c_str(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

LONG RegSetValueExA(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
    if (!key || IsRoot(key))
        return ERROR_INVALID_HANDLE;
    if (key->root == HKEY_CLASSES_ROOT || !(key->access & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    // Null data is accepted with size 0 and stores an empty text.
    if (type != REG_SZ || (!data && size))
        return ERROR_INVALID_PARAMETER;
    std::string text;
    // strnlen stops at the first zero or at size, so the data need not be terminated.
    if (data)
        text.assign(reinterpret_cast<const char*>(data),
                    strnlen(reinterpret_cast<const char*>(data), size));
    return zendra::registry::SetValue(key->path, name ? name : "", text) ? ERROR_SUCCESS
                                                                         : ERROR_CANTWRITE;
}

LONG RegCloseKey(HKEY key) {
    // The predefined roots were never allocated, so they are refused here instead of deleted.
    if (!key || IsRoot(key))
        return ERROR_INVALID_HANDLE;
    delete key;
    return ERROR_SUCCESS;
}
