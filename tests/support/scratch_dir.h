// A fresh directory under the system's temporary directory for one test,
// removed with everything in it when the object goes out of scope, so test
// cases that write files never see each other's files and can run in
// parallel.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace zendra::test {

class ScratchDir {
  public:
    ScratchDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zendra-test-XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            std::abort();
        path_ = tmpl;
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The directory as text with a trailing '/', the way program paths are built.
    std::string dir() const { return path_.string() + "/"; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

} // namespace zendra::test
