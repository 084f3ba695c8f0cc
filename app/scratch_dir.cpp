/*
 * Creates and removes per-process scratch directories. The process id in a directory's name lets a
 * later run tell whether its maker still exists, so each creation first clears what ended
 * processes left in the same base directory.
 */
#include "app/scratch_dir.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kPrefix = "zendra-";

std::string BaseDir() {
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* value = std::getenv(name);
        // An empty or relative value is passed over, and the next variable is tried.
        if (value != nullptr && value[0] == '/')
            return value;
    }
    return "/tmp";
}

// The process that made `name` ("zendra-<pid>-..."), or 0 when the name is
// not one of ours.
pid_t MakerOf(const std::string& name) {
    if (name.rfind(kPrefix, 0) != 0)
        return 0;
    const char* digits = name.c_str() + std::char_traits<char>::length(kPrefix);
    char* end = nullptr;
    const long pid = std::strtol(digits, &end, 10);
    // "zendra-1234-abcdef" gives 1234; "zendra-export-bench-abcdef" has no digits and gives 0.
    // Only positive ids may reach kill, for which 0 and negative numbers mean process groups.
    return end != digits && *end == '-' && pid > 0 ? static_cast<pid_t>(pid) : 0;
}

// Our own directories (not links) whose process no longer runs.
void RemoveStale(const std::string& base) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(base, error)) {
        const pid_t pid = MakerOf(entry.path().filename().string());
        struct stat info {};
        if (pid == 0 || pid == getpid() || lstat(entry.path().c_str(), &info) != 0 ||
            !S_ISDIR(info.st_mode) || info.st_uid != getuid())
            continue;
        // Signal 0 only tests for existence. A failure such as EPERM means the process exists, so
        // only ESRCH permits removal.
        if (kill(pid, 0) != 0 && errno == ESRCH)
            RemoveScratchDir(entry.path().string());
    }
}

} // namespace

std::string MakeScratchDir() {
    const std::string base = BaseDir();
    RemoveStale(base);
    std::string dir = base + "/" + kPrefix + std::to_string(getpid()) + "-XXXXXX";
    // mkdtemp replaces the X's in place.
    if (mkdtemp(dir.data()) == nullptr)
        return std::string();
    return dir + "/";
}

void RemoveScratchDir(const std::string& dir) {
    std::error_code error;
    std::filesystem::remove_all(dir, error);
}
