// Process start-up: picks the backend (FLTK when DISPLAY is set, otherwise
// the headless desktop), sets up the script runner for `--script FILE`,
// builds the program's module and hands over to ProgramEntry.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/entry/program.h"
#include "platform/script/script.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/fltk_backend.h"
#include "platform/ui/headless.h"
#include "platform/win32/module.h"
#include "platform/win32/winuser.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: zendra [--script FILE]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string script_path;
    // Just two forms are accepted: no arguments, or `--script` with a file. An empty file name
    // leaves `script_path` empty and so runs as if no script was given.
    if (argc == 3 && std::strcmp(argv[1], "--script") == 0)
        script_path = argv[2];
    else if (argc != 1)
        return Usage();

    std::unique_ptr<zendra::script::ScriptRunner> runner;
    if (!script_path.empty()) {
        std::vector<std::string> lines;
        if (!zendra::script::ScriptRunner::ReadLines(script_path, lines)) {
            std::fprintf(stderr, "zendra: cannot read the script %s\n", script_path.c_str());
            return zendra::script::kScriptFailure;
        }
        runner = std::make_unique<zendra::script::ScriptRunner>(std::move(lines));
        // The handler and `step` below capture `runner` by reference, so it is declared first and
        // has to outlive the backend.
        zendra::ui::SetDialogFailureHandler(
            [&runner](const std::string& what) { runner->Fail(what); });
    }

    const char* display = std::getenv("DISPLAY");
    // Stays empty without a script; the backend factory receives it either way.
    std::function<bool()> step;
    if (runner)
        step = [&runner] { return runner->Step(); };
    // An empty DISPLAY counts as unset and leads to the headless branch, which requires a script.
    if (display && *display) {
        auto backend = zendra::ui::MakeFltkBackend(step);
        if (!backend) {
            std::fprintf(stderr, "zendra: cannot open the display %s\n", display);
            return 1;
        }
        zendra::ui::SetBackend(std::move(backend));
        if (runner)
            zendra::ui::SetQueuedAnswers(true);
    } else {
        if (!runner) {
            std::fprintf(
                stderr,
                "zendra: no display (DISPLAY is not set); run a script with --script FILE\n");
            return 1;
        }
        zendra::ui::SetBackend(zendra::ui::MakeHeadlessBackend(step));
    }

    HINSTANCE module =
        zendra::res::CreateModule(zendra::win32::ExecutablePath(), &kProgramResources);
    zendra::win32::SetProgramModule(module);
    std::string command_line;
    // Joins the arguments with single spaces and no quoting, so an argument containing spaces
    // can't be told apart from several.
    for (int i = 0; i < argc; ++i)
        command_line += (i ? " " : "") + std::string(argv[i]);
    if (runner)
        runner->QueueLeadingAnswers();
    int result = ProgramEntry(module, nullptr, command_line.data(), SW_SHOWDEFAULT);
    std::fflush(stdout);
    // The backend goes first, while `runner`, which its step function may use, is still alive. The
    // module is then unregistered before it is destroyed, so the program module never refers to a
    // destroyed one.
    zendra::ui::SetBackend(nullptr);
    zendra::win32::SetProgramModule(nullptr);
    zendra::res::DestroyModule(module);
    return result;
}
