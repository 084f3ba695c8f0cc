/*
 * Runs the desktop without a display: the work area and insets are constants, Pump takes input
 * from the step function, and Capture composes the frame's picture from the models.
 */
#include "platform/ui/headless.h"

#include "platform/ui/compose.h"
#include "platform/ui/dialogs.h"

namespace zendra::ui {
namespace {

class Headless : public Backend {
  public:
    explicit Headless(std::function<bool()> step) : step_(std::move(step)) {
        SetQueuedAnswers(true);
    }
    Rect WorkArea() override { return Rect{0, 0, kHeadlessScreenWidth, kHeadlessScreenHeight}; }
    FrameInsets Insets() override { return kHeadlessInsets; }
    void Sync() override {}
    // False means that no input is left, which is also the answer when no step was given.
    bool Pump() override { return step_ ? step_() : false; }
    // Only reached when queued answers were switched off: still answer from
    // the queue, there is nobody to ask.
    int AskMessageBox(const MessageBoxRequest& request) override {
        // Must come before the call below: with queued answers off, ShowMessageBox would ask this
        // backend again and never end.
        SetQueuedAnswers(true);
        return ShowMessageBox(request);
    }
    bool AskFile(FileDialogRequest& request) override {
        SetQueuedAnswers(true);
        return ShowFileDialog(request);
    }
    bool AskFolder(FolderDialogRequest& request) override {
        SetQueuedAnswers(true);
        return ShowFolderDialog(request);
    }
    bool Capture(HWND frame, Picture& out) override {
        // There is no screen to copy, so the picture is composed afresh for each request.
        out = ComposeFrame(frame);
        return true;
    }

  private:
    std::function<bool()> step_;
};

} // namespace

std::unique_ptr<Backend> MakeHeadlessBackend(std::function<bool()> step) {
    return std::make_unique<Headless>(std::move(step));
}

} // namespace zendra::ui
