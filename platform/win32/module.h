// Loading libraries by name, and the program's own module. A name "X.dll"
// (or "X") stands for the shared library "<program directory>/libX.so",
// loaded with RTLD_NOW | RTLD_LOCAL; names with a '/' are refused.
#pragma once

#include <string>

#include "platform/win32/windef.h"

using FARPROC = void (*)();

HMODULE LoadLibraryA(LPCSTR name);
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
BOOL FreeLibrary(HMODULE module);

namespace zendra::win32 {

// The program's module (its file and resources); GetModuleHandleA(null) and
// GetModuleFileNameA(null) answer from it. Without one, the executable.
void SetProgramModule(HINSTANCE module);
HINSTANCE ProgramModule();
// The executable's own file.
std::string ExecutablePath();
// Directory of the program's file, ending with '/'.
std::string ProgramDirectory();
// The shared-library file a library name stands for, or empty.
std::string LibraryFileFor(const std::string& name);

} // namespace zendra::win32
