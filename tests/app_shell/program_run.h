// Runs the real program in a program directory of its own (a copy of the
// built executable and its support page in a scratch directory) with its
// own XDG_CONFIG_HOME and TMPDIR (where its private scratch directory goes),
// and collects its exit code and output.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"

namespace zendra::test {

struct ProgramRun {
    int exit_code = -1000; // the exit status, or -1000 when it did not exit normally
    std::string out;
    std::string err;
};

class ProgramSandbox {
  public:
    ProgramSandbox();
    // Directory of the copied program, ending with '/'.
    std::string ProgramDir() const { return scratch_.dir() + "prog/"; }
    std::string ConfigHome() const { return scratch_.dir() + "config"; }
    std::string RegistryFile() const { return ConfigHome() + "/zendra/registry"; }
    // Where the program makes its scratch directory, ending with '/'.
    std::string TempDir() const { return scratch_.dir() + "tmp/"; }
    std::string File(const std::string& name) const { return scratch_.file(name); }
    const ScratchDir& Scratch() const { return scratch_; }

    // Environment changes for the run; an empty value removes the variable.
    std::map<std::string, std::string> env;

    // Runs `zendra --script` on the script text (headless: DISPLAY unset).
    ProgramRun RunScript(const std::string& script);
    // Runs with the given arguments; waits at most `timeout_seconds`.
    ProgramRun Run(const std::vector<std::string>& args, int timeout_seconds = 60);

    // Starts the program without waiting; returns its process id.
    int Start(const std::vector<std::string>& args);
    // Waits for a started program; false on timeout (it is then killed).
    bool Wait(int pid, int timeout_seconds, int& exit_code);

    // Writes the registry file with these values under Software\Zendra.
    void WriteSettings(const std::map<std::string, std::string>& values);

  private:
    ScratchDir scratch_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);
bool Exists(const std::string& path);

} // namespace zendra::test
