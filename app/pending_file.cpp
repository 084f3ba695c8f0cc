#include "app/pending_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

namespace {

constexpr int kReserveAttempts = 64;

std::string RandomSuffix(std::mt19937& random) {
    static const char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::uniform_int_distribution<int> pick(0, 35);
    std::string suffix(6, ' ');
    for (char& c : suffix)
        c = kDigits[pick(random)];
    return suffix;
}

} // namespace

PendingFile::PendingFile(std::string target) : target_(std::move(target)) {
    // A short name of its own in the target's folder (so that the rename
    // stays within one file system), whatever the length of the target's.
    const size_t slash = target_.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < kReserveAttempts; ++attempt) {
        std::string candidate = folder + ".zendra-" + RandomSuffix(random) + ".tmp";
        // Created new, with the permissions an ordinary new file gets.
        int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            close(fd);
            path_ = std::move(candidate);
            return;
        }
        if (errno != EEXIST) {
            error_ = errno;
            return;
        }
    }
    error_ = EEXIST;
}

PendingFile::~PendingFile() {
    if (!path_.empty())
        std::remove(path_.c_str());
}

bool PendingFile::Commit() {
    struct stat written {};
    if (path_.empty() || stat(path_.c_str(), &written) != 0 || written.st_size == 0)
        return false;
    if (std::rename(path_.c_str(), target_.c_str()) != 0) {
        error_ = errno;
        return false;
    }
    path_.clear();
    return true;
}
