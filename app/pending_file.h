// A new file written beside its target and renamed over it only once it is
// complete, so a failed or interrupted write leaves the old file (or none),
// never a truncated one.
#pragma once

#include <string>

class PendingFile {
  public:
    // Reserves an empty file ".zendra-XXXXXX.tmp" in the target's folder: a
    // name that fits beside any target a folder can hold.
    explicit PendingFile(std::string target);
    // Removes the reserved file unless it was committed.
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // False when no file could be reserved; nothing should be written then.
    bool Reserved() const { return !path_.empty(); }
    // The system's error number of a failed reservation or commit.
    int Error() const { return error_; }
    // Where the writer writes; empty when nothing was reserved.
    const char* Path() const { return path_.c_str(); }
    // Renames the written file over the target; false (the target untouched)
    // when nothing was reserved, the file is empty or the rename fails.
    [[nodiscard]] bool Commit();

  private:
    std::string target_;
    std::string path_;
    int error_ = 0;
};
