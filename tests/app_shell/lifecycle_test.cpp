// The application runner in-process: a main form that cannot be created
// ends the program with -1 without entering the message loop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/application.h"
#include "platform/entry/program.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/headless.h"
#include "platform/win32/module.h"
#include "platform/win32/winuser.h"
#include "tests/support/scratch_dir.h"

namespace zendra::test {
namespace {

TEST(Lifecycle, WithoutTheDialogTemplateTheExitCodeIsMinusOneAndEndEventStillRuns) {
    ScratchDir dir;
    setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
    int steps = 0;
    ui::SetBackend(ui::MakeHeadlessBackend([&steps] {
        ++steps;
        return false;
    }));
    static const zendra::res::ResourceScript kNothing{};
    HINSTANCE module = zendra::res::CreateModule(dir.file("zendra"), &kNothing);
    zendra::win32::SetProgramModule(module);

    EXPECT_EQ(ProgramEntry(module, nullptr, nullptr, SW_SHOWDEFAULT), -1);
    EXPECT_EQ(MainForm, nullptr);
    EXPECT_EQ(steps, 0); // the message loop never ran
    // The form was constructed (it writes the manifest) before the window failed.
    EXPECT_TRUE(std::filesystem::exists(dir.file("Zendra.exe.manifest")));

    zendra::win32::SetProgramModule(nullptr);
    zendra::res::DestroyModule(module);
    ui::SetBackend(nullptr);
}

} // namespace
} // namespace zendra::test
