// Starting processes. The command line is split into arguments by the
// Windows rules (see SplitCommandLine) and the program is started directly
// with posix_spawnp, searched on PATH: no shell ever sees the line. The new
// process gets our environment and current directory, no descriptors but
// the standard three, and is not waited for (a thread of ours reaps it).
#pragma once

#include <string>
#include <vector>

#include "platform/win32/windef.h"

constexpr DWORD NORMAL_PRIORITY_CLASS = 0x00000020;

struct STARTUPINFOA {
    DWORD cb;
    LPSTR lpReserved;
    LPSTR lpDesktop;
    LPSTR lpTitle;
    DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute, dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput, hStdOutput, hStdError;
};

struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};

// The application name must be null: the program is the first argument of
// the command line. Handle inheritance, creation flags other than the
// priority class, and a different environment or directory are refused.
BOOL CreateProcessA(LPCSTR application, LPSTR command_line, void* process_attributes,
                    void* thread_attributes, BOOL inherit_handles, DWORD flags, LPVOID environment,
                    LPCSTR current_directory, STARTUPINFOA* startup, PROCESS_INFORMATION* info);
BOOL CloseHandle(HANDLE handle);

namespace zendra::win32 {

// Splits a command line into arguments as Windows programs do. Blanks and
// tabs separate arguments outside quotation marks. The first argument runs
// to the next blank, or, when it starts with '"', to the next '"', taking
// backslashes literally. In the others, 2n backslashes before '"' give n
// backslashes and the '"' opens or closes quoting; 2n+1 backslashes before
// '"' give n backslashes and a literal '"'; backslashes before anything else
// are literal; inside quotation marks "" gives one literal '"'.
std::vector<std::string> SplitCommandLine(const std::string& line);

} // namespace zendra::win32
