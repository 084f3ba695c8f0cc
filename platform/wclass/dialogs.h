// The class library's file dialog and message box.
#pragma once

#include <vector>

#include "platform/ui/desktop.h"
#include "platform/wclass/window.h"

// The open and save dialog. When the user picks another filter it raises
// NewFileTypeEvent with the new 1-based filter index.
class WFileDialog : public WEventGenerator {
  public:
    bool SetOwner(WWindow* owner);
    bool SetFlags(DWORD flags);
    DWORD GetFlags() const { return flags_; }
    bool SetInitialDirectory(const WString& dir);
    bool SetInitialFile(const WString& file);
    // Pairs of description and pattern, closed by a pair whose description
    // is empty (or null).
    bool SetFilters(const char* const* pairs);
    bool SetFilterIndex(int index);
    int GetFilterIndex() const { return filter_index_; }
    bool SetTitle(const WString& title);
    // True when the user chose a file; GetFileName then gives it.
    bool ShowOpen();
    bool ShowSave();
    WFilePath GetFileName() const { return chosen_; }

  private:
    bool Show(bool save);

    WWindow* owner_ = nullptr;
    DWORD flags_ = 0;
    WString initial_dir_;
    WString initial_file_;
    std::vector<zendra::ui::FileFilter> filters_;
    int filter_index_ = 1;
    WString title_;
    WFilePath chosen_;
};

class WMessageBox : public WObject {
  public:
    // Shows the box; IDOK, IDCANCEL, IDYES or IDNO.
    static int Show(WWindow* owner, const WString& text, const WString& caption, UINT flags);
    // How many boxes this process has shown, so a caller can tell whether a
    // step it ran has already told the user of its failure.
    static unsigned long ShownCount();
};
