/*
 * Collects the settings of a file dialog and turns them into one call of the Win32 common dialogs,
 * then keeps the chosen path and filter for the caller. The message box wrapper passes its
 * arguments on and counts the boxes shown.
 */
#include "platform/wclass/dialogs.h"

#include <string>

#include "platform/win32/commdlg.h"
#include "platform/win32/winuser.h"

bool WFileDialog::SetOwner(WWindow* owner) {
    owner_ = owner;
    return true;
}

bool WFileDialog::SetFlags(DWORD flags) {
    flags_ = flags;
    return true;
}

bool WFileDialog::SetInitialDirectory(const WString& dir) {
    initial_dir_ = dir;
    return true;
}

bool WFileDialog::SetInitialFile(const WString& file) {
    initial_file_ = file;
    return true;
}

// Takes description and pattern in turn until a null or empty description. The old filters are
// dropped even when the call fails on null.
bool WFileDialog::SetFilters(const char* const* pairs) {
    filters_.clear();
    if (!pairs)
        return false;
    for (; pairs[0] && pairs[0][0]; pairs += 2)
        filters_.push_back({pairs[0], pairs[1] ? pairs[1] : ""});
    return true;
}

bool WFileDialog::SetFilterIndex(int index) {
    filter_index_ = index;
    return true;
}

bool WFileDialog::SetTitle(const WString& title) {
    title_ = title;
    return true;
}

bool WFileDialog::ShowOpen() {
    return Show(false);
}
bool WFileDialog::ShowSave() {
    return Show(true);
}

bool WFileDialog::Show(bool save) {
    std::string filter;
    for (const auto& f : filters_) {
        filter += f.description;
        filter += '\0';
        filter += f.pattern;
        filter += '\0';
    }
    // Windows expects each string to end in a zero and the list in one more, as in
    // "Text\0*.txt\0\0".
    filter += '\0';
    // Carries the initial name in and the chosen path out. Copying at most 4095 characters keeps
    // the last byte zero.
    std::vector<char> file(4096, '\0');
    initial_file_.Str().copy(file.data(), file.size() - 1);

    OPENFILENAMEA info{};
    info.lStructSize = sizeof info;
    info.hwndOwner = owner_ ? owner_->GetHandle() : nullptr;
    info.lpstrFilter = filter.c_str();
    info.nFilterIndex = static_cast<DWORD>(filter_index_);
    info.lpstrFile = file.data();
    info.nMaxFile = static_cast<DWORD>(file.size());
    info.lpstrInitialDir = initial_dir_.IsEmpty() ? nullptr : initial_dir_.GetText();
    info.lpstrTitle = title_.IsEmpty() ? nullptr : title_.GetText();
    info.Flags = flags_;
    BOOL ok = save ? GetSaveFileNameA(&info) : GetOpenFileNameA(&info);
    // When the call fails or the user cancels, the earlier path and filter index stay as they
    // were.
    if (!ok)
        return false;
    chosen_ = WFilePath(file.data());
    // The event is raised only when the user switched filters, after the path and index are
    // stored, so a handler already sees the new values.
    if (static_cast<int>(info.nFilterIndex) != filter_index_) {
        filter_index_ = static_cast<int>(info.nFilterIndex);
        WFileTypeEventData data;
        data.index = filter_index_;
        FireEvent(NewFileTypeEvent, &data);
    }
    return true;
}

namespace {

unsigned long boxes_shown = 0;

} // namespace

int WMessageBox::Show(WWindow* owner, const WString& text, const WString& caption, UINT flags) {
    // Counted before the call, which blocks until the box is closed, so a box still open is
    // included.
    ++boxes_shown;
    return MessageBoxA(owner ? owner->GetHandle() : nullptr, text, caption, flags);
}

unsigned long WMessageBox::ShownCount() {
    return boxes_shown;
}
