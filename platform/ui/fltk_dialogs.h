// The modal dialogs of the FLTK backend: the message box with its icon and
// buttons, and the file and folder choosers, each centred over its owner.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/desktop.h"

namespace zendra::ui {

// `owner` is the owner's rectangle on the screen, or null; `work_area` the
// screen's.
int RunFltkMessageBox(const MessageBoxRequest& request, const Rect* owner, const Rect& work_area);
bool RunFltkFileChooser(FileDialogRequest& request, const Rect* owner, const Rect& work_area);
bool RunFltkFolderChooser(FolderDialogRequest& request, const Rect* owner, const Rect& work_area);

// The chooser's filter text: "name (pattern)" entries separated by tabs.
// The chooser takes the first bracketed part of an entry as its pattern, so
// brackets in a description become square ones, and a description that
// already ends with its pattern in brackets loses that repeat.
std::string ChooserFilter(const std::vector<FileFilter>& filters);

} // namespace zendra::ui
