// The program run in the test's own process on the headless desktop, so a
// test can look at the form, its controls and the view's pixels between
// the steps it drives. The program directory is a scratch directory with
// the Quorbis library in it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/form1.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/window.h"
#include "tests/support/scratch_dir.h"

namespace zendra::test {

class LiveProgram {
  public:
    using Step = std::function<void(Form1& form)>;

    explicit LiveProgram(bool with_quorbis = true);
    ~LiveProgram();
    LiveProgram(const LiveProgram&) = delete;
    LiveProgram& operator=(const LiveProgram&) = delete;

    // Runs the program; each step runs in its own turn of the message loop,
    // after what the one before it left to paint has been painted. The run
    // ends after the last step. Returns the exit code.
    int Run(std::vector<Step> steps);

    std::string Dir() const { return dir_.dir(); }
    std::string File(const std::string& name) const { return dir_.file(name); }

    // Dialogs that found no answer queued, as the platform words them;
    // `on_unanswered` (when set) sees each one instead, while it is open.
    std::vector<std::string> unanswered;
    std::function<void(const std::string& what)> on_unanswered;

    // With `inspect_file_dialogs` set, every open and save dialog is kept
    // here as it was asked and answered with the next of `file_answers`
    // (a path, or "cancel").
    bool inspect_file_dialogs = false;
    std::vector<ui::FileDialogRequest> file_dialogs;
    std::vector<std::string> file_answers;

    static HWND Frame();
    static HWND Control(const std::string& name);
    static void Answer(ui::DialogKind kind, const std::string& path);
    static void AnswerBox(int result);

  private:
    ScratchDir dir_;
    HINSTANCE module_ = nullptr;
};

// The view's pixel (x, y) of its client area as 0x00RRGGBB.
uint32_t ViewPixel(int x, int y);
// A bitmap pixel (x from the left, y from the top) as 0x00RRGGBB.
uint32_t Rgb(const uint8_t* bgr);

} // namespace zendra::test
