/*
 * Starts programs from a Windows command line. CreateProcessA turns away the options it doesn't
 * support, has SplitCommandLine build the argument list, spawns the first argument as the program
 * and leaves a detached thread to collect its exit status. The handle it gives out holds just the
 * process id, so CloseHandle frees memory without touching the running process.
 */
#include "platform/win32/process.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace zendra::win32 {

std::vector<std::string> SplitCommandLine(const std::string& line) {
    std::vector<std::string> args;
    size_t i = 0, n = line.size();
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (i < n && blank(line[i]))
        ++i;
    // A blank line gives no arguments at all, which CreateProcessA reports as
    // ERROR_FILE_NOT_FOUND.
    if (i >= n)
        return args;

    std::string first;
    if (line[i] == '"') {
        ++i;
        while (i < n && line[i] != '"')
            first += line[i++];
        if (i < n)
            ++i;
    } else {
        while (i < n && !blank(line[i]))
            first += line[i++];
    }
    args.push_back(first);

    while (true) {
        while (i < n && blank(line[i]))
            ++i;
        if (i >= n)
            break;
        std::string arg;
        bool quoted = false;
        while (i < n && (quoted || !blank(line[i]))) {
            if (line[i] == '\\') {
                size_t slashes = 0;
                while (i < n && line[i] == '\\') {
                    ++slashes;
                    ++i;
                }
                // Three backslashes and a quote add one backslash and a literal quote. With two,
                // one backslash is added and the quote is left for the next pass, which toggles
                // quoting.
                if (i < n && line[i] == '"') {
                    arg.append(slashes / 2, '\\');
                    if (slashes % 2) {
                        arg += '"';
                        ++i;
                    }
                } else {
                    arg.append(slashes, '\\');
                }
            } else if (line[i] == '"') {
                // A doubled quote adds one quote and leaves quoting on, so blanks after it still
                // belong to the argument.
                if (quoted && i + 1 < n && line[i + 1] == '"') {
                    arg += '"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                arg += line[i++];
            }
        }
        // Pushed even when empty, so a quoted empty text still counts as an argument.
        args.push_back(arg);
    }
    return args;
}

} // namespace zendra::win32

namespace {
struct ProcessHandle {
    pid_t pid;
};
} // namespace

BOOL CreateProcessA(LPCSTR application, LPSTR command_line, void*, void*, BOOL inherit_handles,
                    DWORD flags, LPVOID environment, LPCSTR current_directory, STARTUPINFOA*,
                    PROCESS_INFORMATION* info) {
    if (application || !command_line || inherit_handles || environment || current_directory ||
        (flags & ~NORMAL_PRIORITY_CLASS)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<std::string> args = zendra::win32::SplitCommandLine(command_line);
    if (args.empty() || args[0].empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    // These pointers lead into the strings of args, which must stay alive and unchanged until the
    // spawn returns.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Closes descriptors from 3 upwards in the child, leaving it standard input, output and error.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        SetLastError(rc == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // Nobody waits for the program; reap it when it ends.
    std::thread([pid] {
        // The pid is captured by value because this thread outlives the call. A wait interrupted
        // by a signal is retried, otherwise the ended child would stay a zombie.
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    if (info) {
        info->hProcess = new ProcessHandle{pid};
        info->hThread = nullptr;
        info->dwProcessId = static_cast<DWORD>(pid);
        info->dwThreadId = 0;
    }
    return TRUE;
}

BOOL CloseHandle(HANDLE handle) {
    if (!handle)
        return FALSE;
    // Deleted as a ProcessHandle without a check, so the handle must be one that CreateProcessA
    // made.
    delete static_cast<ProcessHandle*>(handle);
    return TRUE;
}
