/*
 * Runs the built program as a separate process inside a scratch folder and hands back its exit
 * code and output. The constructor copies the program in; a run then spawns it, polls until it
 * ends or its time is up, and reads the two output files. Scripted runs go the same way after the
 * script is written to a file. Settings and changes to `env` must be made before the start, and a
 * second run in the same sandbox overwrites the output of the first.
 */
#include "tests/app_shell/program_run.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace zendra::test {

// A file that is missing or cannot be opened reads as an empty string, with no error raised.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

bool Exists(const std::string& path) {
    return std::filesystem::exists(path);
}

ProgramSandbox::ProgramSandbox() {
    namespace fs = std::filesystem;
    std::string from = ZENDRA_BUILT_PROGRAM_DIR;
    fs::create_directories(ProgramDir());
    fs::create_directories(ConfigHome());
    fs::create_directories(TempDir());
    fs::copy_file(from + "/zendra", ProgramDir() + "zendra");
    fs::copy_file(from + "/support.html", ProgramDir() + "support.html");
}

int ProgramSandbox::Start(const std::vector<std::string>& args) {
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        size_t eq = kv.find('=');
        if (eq != std::string::npos)
            vars[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    // Without a display the program cannot open windows on the tester's screen. A test that wants
    // one puts it back through `env`, which is applied last.
    vars.erase("DISPLAY");
    vars["XDG_CONFIG_HOME"] = ConfigHome();
    vars.erase("XDG_RUNTIME_DIR");
    vars["TMPDIR"] = TempDir();
    // An empty value removes the variable, so a test cannot pass one that is set but empty.
    for (const auto& [k, v] : env) {
        if (v.empty())
            vars.erase(k);
        else
            vars[k] = v;
    }
    std::vector<std::string> envs;
    for (const auto& [k, v] : vars)
        envs.push_back(k + "=" + v);
    std::vector<char*> envp;
    // The pointers lead into `envs`, so they are taken only once it is complete; growing it later
    // could move the strings.
    for (auto& s : envs)
        envp.push_back(s.data());
    envp.push_back(nullptr);

    std::vector<std::string> argv_s{ProgramDir() + "zendra"};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : argv_s)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, File("stdout.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, File("stderr.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The program path has to be absolute, as a relative one would be looked up from the new
    // folder.
    posix_spawn_file_actions_addchdir_np(&actions, scratch_.path().c_str());
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Returns false after a timeout and then leaves `exit_code` as the caller set it.
bool ProgramSandbox::Wait(int pid, int timeout_seconds, int& exit_code) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    int status = 0;
    while (true) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (std::chrono::steady_clock::now() > until) {
            kill(pid, SIGKILL);
            // Collects the killed process, which would otherwise remain as a zombie.
            waitpid(pid, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Exit statuses run from 0 to 255, so -1000 marks an end by a signal unmistakably.
    exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1000;
    return true;
}

ProgramRun ProgramSandbox::Run(const std::vector<std::string>& args, int timeout_seconds) {
    ProgramRun run;
    int pid = Start(args);
    if (pid < 0)
        return run;
    // The result is not needed: after a timeout the exit code keeps its initial value, and
    // whatever was printed is still collected.
    Wait(pid, timeout_seconds, run.exit_code);
    run.out = ReadFile(File("stdout.txt"));
    run.err = ReadFile(File("stderr.txt"));
    return run;
}

ProgramRun ProgramSandbox::RunScript(const std::string& script) {
    WriteFile(File("script.zs"), script);
    return Run({"--script", File("script.zs")});
}

void ProgramSandbox::WriteSettings(const std::map<std::string, std::string>& values) {
    // Opening a file for writing does not create its folder.
    std::filesystem::create_directories(ConfigHome() + "/zendra");
    std::string text = "ZENDRA-REGISTRY 1\n[Software\\Zendra]\n";
    // Keys and values are written as given, so quotes and backslashes must arrive already escaped.
    for (const auto& [k, v] : values)
        text += "\"" + k + "\"=\"" + v + "\"\n";
    WriteFile(RegistryFile(), text);
}

} // namespace zendra::test
