/*
 * Maps Windows-style library names to shared objects beside the program, loads them and reports
 * module paths. LoadLibraryA builds the path through LibraryFileFor, which depends on
 * ProgramDirectory and so on the module last given to SetProgramModule; that call therefore has to
 * come before the first load if the program's directory differs from the executable's. The module
 * it returns then serves GetProcAddress until FreeLibrary closes and deletes it.
 */
#include "platform/win32/module.h"

#include <climits>
#include <cstring>
#include <dlfcn.h>
#include <strings.h>
#include <unistd.h>

#include "platform/resource/resource.h"
#include "platform/win32/winuser.h"

namespace zendra::win32 {
namespace {
HINSTANCE g_program = nullptr;
} // namespace

std::string ExecutablePath() {
    char buffer[PATH_MAX];
    // readlink adds no terminating zero, so the returned count alone sets the string's length.
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return std::string();
    return std::string(buffer, static_cast<size_t>(n));
}

void SetProgramModule(HINSTANCE module) {
    g_program = module;
}
HINSTANCE ProgramModule() {
    return g_program;
}

std::string ProgramDirectory() {
    std::string path = g_program ? g_program->path : ExecutablePath();
    // The slash is kept: "/opt/app/main" gives "/opt/app/". With no slash, npos + 1 wraps to 0 and
    // the result is empty.
    return path.substr(0, path.find_last_of('/') + 1);
}

std::string LibraryFileFor(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos)
        return std::string();
    std::string base = name;
    // The suffix is matched in any case: "Codec.DLL" becomes "Codec", while a bare ".dll" becomes
    // empty and is refused below.
    if (base.size() >= 4 && strcasecmp(base.c_str() + base.size() - 4, ".dll") == 0)
        base.resize(base.size() - 4);
    if (base.empty())
        return std::string();
    return ProgramDirectory() + "lib" + base + ".so";
}

} // namespace zendra::win32

// Adds the dlopen handle to the public module type. The downcasts from HMODULE are unchecked, so
// they rely on the module having come from LoadLibraryA.
struct LoadedLibrary : HINSTANCE__ {
    void* handle = nullptr;
};

HMODULE LoadLibraryA(LPCSTR name) {
    std::string file = zendra::win32::LibraryFileFor(name ? name : "");
    if (file.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    auto* module = new LoadedLibrary;
    module->path = file;
    module->handle = handle;
    return module;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
    auto* library = static_cast<LoadedLibrary*>(module);
    if (!library || !library->handle || !name) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    void* symbol = dlsym(library->handle, name);
    if (!symbol) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

BOOL FreeLibrary(HMODULE module) {
    auto* library = static_cast<LoadedLibrary*>(module);
    if (!library || !library->handle)
        return FALSE;
    dlclose(library->handle);
    delete library;
    return TRUE;
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
    if (!buffer || size == 0)
        return 0;
    HINSTANCE program = zendra::win32::ProgramModule();
    std::string path = module    ? module->path
                       : program ? program->path
                                 : zendra::win32::ExecutablePath();
    // The size counts the terminating zero: a five-character path needs 6. With 5, four characters
    // and a zero are written and 5 is returned.
    if (path.size() >= size) {
        std::memcpy(buffer, path.data(), size - 1);
        buffer[size - 1] = '\0';
        SetLastError(122); // ERROR_INSUFFICIENT_BUFFER
        return size;
    }
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
}

HMODULE GetModuleHandleA(LPCSTR name) {
    if (name)
        return nullptr;
    return zendra::win32::ProgramModule();
}
