// The backend behind every window: a real display (FLTK) or the headless
// desktop. Backends draw the window models and deliver input through
// platform/ui/input.h; modal dialogs go through platform/ui/dialogs.h.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/window.h"

namespace zendra::ui {

struct MessageBoxRequest {
    HWND owner = nullptr;
    std::string text;
    std::string caption;
    unsigned flags = 0;
};

struct FileFilter {
    std::string description;
    std::string pattern;
};

struct FileDialogRequest {
    HWND owner = nullptr;
    bool save = false;
    std::string title;
    std::string initial_dir;
    std::string initial_file;
    std::vector<FileFilter> filters;
    int filter_index = 1; // 1-based; updated when the user picks another
    std::string chosen;   // the answer
};

struct FolderDialogRequest {
    HWND owner = nullptr;
    std::string title;
    std::string chosen;
};

class Backend {
  public:
    virtual ~Backend() = default;
    // Work area of the screen in pixels.
    virtual Rect WorkArea() = 0;
    // Decorations the backend puts around a top-level window's client area.
    virtual FrameInsets Insets() = 0;
    // Brings the display up to date with the models of every window.
    virtual void Sync() = 0;
    // Waits for input and delivers it; false when no input can come any more.
    virtual bool Pump() = 0;
    // Interactive dialogs, used when no answer queue is in charge.
    virtual int AskMessageBox(const MessageBoxRequest& request) = 0;
    virtual bool AskFile(FileDialogRequest& request) = 0;
    virtual bool AskFolder(FolderDialogRequest& request) = 0;
    // The top-level window's pixels as they are on screen (0x00RRGGBB rows),
    // or false when the backend cannot read them back.
    virtual bool Capture(HWND frame, Picture& out) = 0;
};

void SetBackend(std::unique_ptr<Backend> backend);
Backend& CurrentBackend();
bool HasBackend();

} // namespace zendra::ui
