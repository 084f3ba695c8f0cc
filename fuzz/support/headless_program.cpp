/*
 * Sets up the application once per process, on first use, and hands out its main form together
 * with paths inside a temporary directory. The directory, environment, memory budget, dialog
 * handling and program module are all prepared before the form is created, and the exit hook is
 * registered last. Whichever accessor is called first triggers the setup, so callers need no
 * separate start step.
 */
#include "fuzz/support/headless_program.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>

#include "app/application.h"
#include "app/form1.h"
#include "app/image/memory_budget.h"
#include "platform/entry/program.h"
#include "platform/resource/resource.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/headless.h"
#include "platform/ui/window.h"
#include "platform/win32/module.h"

namespace zendra::fuzz {

namespace {

constexpr uint64_t kFuzzBudget = uint64_t{256} << 20;

// MakeForm first calls this before it registers RemoveDir, so at exit the hook runs while the
// string still exists.
std::string& Dir() {
    static std::string dir;
    return dir;
}

// The form goes before the directory it works in; the error_code overload keeps a failed removal
// from throwing during exit.
void RemoveDir() {
    DestroyMainForm();
    std::error_code error;
    std::filesystem::remove_all(Dir(), error);
}

Form1* MakeForm() {
    std::string dir = (std::filesystem::temp_directory_path() / "zendra-fuzz-XXXXXX").string();
    // mkdtemp rewrites the X's in place, so from here on `dir` holds the real name.
    if (mkdtemp(dir.data()) == nullptr)
        std::abort();
    Dir() = dir + "/";
    std::error_code error;
    std::filesystem::create_symlink(std::string(ZENDRA_BUILT_PROGRAM_DIR) + "/libQuorbis.so",
                                    Dir() + "libQuorbis.so", error);
    // Kept mapped for good: the form loads and frees the library around each
    // call, and the fuzzer must never lose the coverage counters inside it.
    if (dlopen((Dir() + "libQuorbis.so").c_str(), RTLD_NOW | RTLD_NODELETE) == nullptr)
        std::abort();
    // Set before CreateMainForm, so lookups through these variables during its creation already
    // land in the private directory.
    setenv("XDG_CONFIG_HOME", (Dir() + "config").c_str(), 1);
    setenv("TMPDIR", Dir().c_str(), 1);
    SetMemoryBudget(kFuzzBudget);
    ui::SetBackend(ui::MakeHeadlessBackend(nullptr));
    ui::SetDialogFailureHandler([](const std::string&) {});
    win32::SetProgramModule(res::CreateModule(Dir() + "zendra", &kProgramResources));
    Form1* form = CreateMainForm();
    if (form == nullptr)
        std::abort();
    std::atexit(RemoveDir);
    return form;
}

} // namespace

Form1& HeadlessMainForm() {
    static Form1* form = MakeForm();
    return *form;
}

// Touching the form first guarantees that Dir() is filled; otherwise the first path would be a
// bare name relative to the working directory.
std::string ProgramFile(const std::string& name) {
    HeadlessMainForm();
    return Dir() + name;
}

void WriteFileBytes(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);
}

} // namespace zendra::fuzz
