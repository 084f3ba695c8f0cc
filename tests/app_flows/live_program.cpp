#include "tests/app_flows/live_program.h"

#include <cstdlib>
#include <filesystem>

#include "app/application.h"
#include "platform/entry/program.h"
#include "platform/registry/store.h"
#include "platform/ui/headless.h"
#include "platform/ui/windows.h"
#include "platform/win32/module.h"
#include "platform/win32/winuser.h"

namespace zendra::test {
namespace {

// The headless desktop, except that file dialogs go to the test.
class InspectingBackend : public ui::Backend {
  public:
    InspectingBackend(std::unique_ptr<ui::Backend> inner, LiveProgram& program)
        : inner_(std::move(inner)), program_(program) {}
    ui::Rect WorkArea() override { return inner_->WorkArea(); }
    ui::FrameInsets Insets() override { return inner_->Insets(); }
    void Sync() override { inner_->Sync(); }
    bool Pump() override {
        ui::SetQueuedAnswers(false);
        return inner_->Pump();
    }
    // Boxes and folders are answered from the queue, as on the headless
    // desktop (which switches queued answers on for them).
    int AskMessageBox(const ui::MessageBoxRequest& request) override {
        const int result = inner_->AskMessageBox(request);
        ui::SetQueuedAnswers(false);
        return result;
    }
    bool AskFile(ui::FileDialogRequest& request) override {
        program_.file_dialogs.push_back(request);
        if (program_.file_answers.empty()) {
            program_.unanswered.push_back("file dialog");
            return false;
        }
        const std::string answer = program_.file_answers.front();
        program_.file_answers.erase(program_.file_answers.begin());
        request.chosen = answer;
        return answer != "cancel";
    }
    bool AskFolder(ui::FolderDialogRequest& request) override {
        const bool chosen = inner_->AskFolder(request);
        ui::SetQueuedAnswers(false);
        return chosen;
    }
    bool Capture(HWND frame, ui::Picture& out) override { return inner_->Capture(frame, out); }

  private:
    std::unique_ptr<ui::Backend> inner_;
    LiveProgram& program_;
};

} // namespace

LiveProgram::LiveProgram(bool with_quorbis) {
    setenv("XDG_CONFIG_HOME", dir_.file("config").c_str(), 1);
    registry::ResetMemory();
    if (with_quorbis)
        std::filesystem::create_symlink(std::string(std::getenv("ZENDRA_PROGRAM_DIR")) +
                                            "/libQuorbis.so",
                                        dir_.file("libQuorbis.so"));
    module_ = res::CreateModule(dir_.file("zendra"), &kProgramResources);
    win32::SetProgramModule(module_);
    ui::SetDialogFailureHandler([this](const std::string& what) {
        if (on_unanswered)
            on_unanswered(what);
        else
            unanswered.push_back(what);
    });
    for (auto kind :
         {ui::DialogKind::Open, ui::DialogKind::Save, ui::DialogKind::Folder, ui::DialogKind::Box})
        while (ui::Answers().Take(kind)) {
        }
}

LiveProgram::~LiveProgram() {
    ui::SetDialogFailureHandler(nullptr);
    win32::SetProgramModule(nullptr);
    res::DestroyModule(module_);
    registry::ResetMemory();
}

int LiveProgram::Run(std::vector<Step> steps) {
    size_t next = 0;
    auto headless = ui::MakeHeadlessBackend([&] {
        if (next >= steps.size() || !MainForm)
            return false;
        steps[next++](*MainForm);
        return true;
    });
    if (inspect_file_dialogs)
        ui::SetBackend(std::make_unique<InspectingBackend>(std::move(headless), *this));
    else
        ui::SetBackend(std::move(headless));
    const int result = ProgramEntry(module_, nullptr, nullptr, SW_SHOWDEFAULT);
    ui::SetBackend(nullptr);
    return result;
}

HWND LiveProgram::Frame() {
    return MainForm ? MainForm->GetHandle() : nullptr;
}

HWND LiveProgram::Control(const std::string& name) {
    return ui::FindByName(Frame(), name);
}

void LiveProgram::Answer(ui::DialogKind kind, const std::string& path) {
    ui::Answer answer;
    answer.cancel = path == "cancel";
    answer.path = path;
    ui::Answers().Push(kind, answer);
}

void LiveProgram::AnswerBox(int result) {
    ui::Answer answer;
    answer.result = result;
    ui::Answers().Push(ui::DialogKind::Box, answer);
}

uint32_t ViewPixel(int x, int y) {
    const ui::Surface& surface = LiveProgram::Control("pictb_L")->surface;
    return surface.pixels[static_cast<size_t>(y) * static_cast<size_t>(surface.width) +
                          static_cast<size_t>(x)];
}

uint32_t Rgb(const uint8_t* bgr) {
    return uint32_t{bgr[2]} << 16 | uint32_t{bgr[1]} << 8 | bgr[0];
}

} // namespace zendra::test
