// Batch export of a folder: every listed image file is opened, shown and
// written next to itself in the chosen format.
#include "app/batch_export.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/export_writer.h"
#include "app/form1.h"
#include "app/image/dib.h"
#include "app/open_image.h"
#include "app/reader_table.h"
#include "platform/win32/commdlg.h"
#include "platform/win32/winuser.h"

namespace {

// The progress bar's range is a 16-bit quantity.
constexpr int kMaxProgressRange = 0xFFFF;

// Whether the name is a regular file (or a link to one); asked without
// opening it, so a FIFO or a device never blocks the batch.
bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Lists the folder's regular files with an extension a batch exports into
// the list box (extension lower-cased, as shown) and returns their names as
// they are on disk, in the listing's order; `not_regular` counts the names
// left out for not being regular files. False when the folder cannot be
// listed.
bool ListFolder(Form1* form, const WFilePath& folder, std::vector<std::string>& names,
                int& not_regular) {
    const int count = CountDirEntries(form, folder);
    DIR* listing = opendir(folder);
    if (!listing)
        return false;
    for (int i = 0; i < count; ++i) {
        const dirent* entry = readdir(listing);
        if (!entry)
            break;
        if (entry->d_name[0] == '.')
            continue;
        WFilePath name(entry->d_name);
        const WString extension = LowerCaseExtension(name);
        if (!IsBatchExtension(extension))
            continue;
        if (!IsRegularFile(folder.Str() + entry->d_name)) {
            ++not_regular;
            continue;
        }
        names.emplace_back(entry->d_name);
        name.SetExtension(extension);
        form->lb_List->AddString(name);
    }
    closedir(listing);
    return true;
}

// The name a listed file is exported to.
std::string OutputName(const std::string& name, const ExportFormat& format) {
    WFilePath output(name.c_str());
    output.SetExtension(format.extension);
    return output.Str();
}

// Marks the files whose export would destroy another file of the batch: an
// output that is another listed file (its own name is an export in place),
// or one that two listed files would both write. Returns how many.
int MarkDestructiveOutputs(const std::vector<std::string>& names, const ExportFormat& format,
                           std::vector<bool>& skip) {
    std::map<std::string, int> writers;
    for (const std::string& name : names)
        ++writers[OutputName(name, format)];
    const std::set<std::string> inputs(names.begin(), names.end());
    int skipped = 0;
    skip.assign(names.size(), false);
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string output = OutputName(names[i], format);
        if (writers[output] > 1 || (output != names[i] && inputs.count(output) > 0)) {
            skip[i] = true;
            ++skipped;
        }
    }
    return skipped;
}

// One box for everything the batch left out, with the reasons.
void ReportSkipped(Form1* form, int destructive, int not_regular) {
    if (destructive == 0 && not_regular == 0)
        return;
    std::string text;
    if (destructive > 0)
        text += std::to_string(destructive) +
                " file(s) skipped: the export would replace another file of the folder's batch";
    if (not_regular > 0)
        text += std::string(text.empty() ? "" : "\n") + std::to_string(not_regular) +
                " file(s) skipped: not a regular file";
    WMessageBox::Show(form, text.c_str(), "Warning", MB_ICONEXCLAMATION | MB_OK | MB_TASKMODAL);
}

// A format that needs it is written from the shown image as a 24-bit BMP
// scratch file.
void WriteBatchFile(Form1* form, const ExportFormat& format, const WFilePath& temp,
                    const WFilePath& out) {
    if (format.needs_scratch_bmp)
        PrepareScratchBmp(form, temp);
    (void)WriteExportFile(form, format, temp, out);
    if (format.needs_scratch_bmp)
        std::remove(temp);
}

} // namespace

bool ChooseFolder(Form1*, WWindow* owner, const char* title, WFilePath& folder) {
    char display_name[MAX_PATH] = {};
    BROWSEINFOA info{};
    info.hwndOwner = owner ? owner->GetHandle() : nullptr;
    info.pidlRoot = nullptr;
    info.pszDisplayName = display_name;
    info.lpszTitle = title;
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    LPITEMIDLIST list = SHBrowseForFolderA(&info);
    if (!list)
        return false;
    char path[MAX_PATH] = {};
    const bool found = SHGetPathFromIDListA(list, path) != FALSE;
    IMalloc* allocator = nullptr;
    if (SHGetMalloc(&allocator) == S_OK && allocator) {
        allocator->Free(list);
        allocator->Release();
    }
    if (found)
        folder = WFilePath(path);
    return found;
}

int CountDirEntries(Form1*, const char* folder) {
    DIR* listing = opendir(folder);
    if (!listing)
        return 0;
    int count = 0;
    while (readdir(listing) && count < INT_MAX)
        ++count;
    closedir(listing);
    return count;
}

bool Form1::OnBatchClick(WObject* target, WEventData*) {
    auto* form = static_cast<Form1*>(target);
    WFilePath folder;
    if (!ChooseFolder(form, form, "Select Directory", folder))
        return false;
    if (folder.IsEmpty() || folder.Str().back() != '/')
        folder = WFilePath(folder + "/");

    form->lb_List->Clear();
    std::vector<std::string> names;
    int not_regular = 0;
    if (!ListFolder(form, folder, names, not_regular))
        return false;
    const int n = form->lb_List->GetCount();
    if (n <= 0) {
        WMessageBox::Show(form, "Nothing to export", "Warning",
                          MB_ICONEXCLAMATION | MB_OK | MB_TASKMODAL);
        return false;
    }
    WString question;
    question.Sprintf("%d files to export", n);
    if (WMessageBox::Show(form, "Start Batch processing?", question,
                          MB_ICONQUESTION | MB_YESNO | MB_DEFBUTTON3 | MB_SYSTEMMODAL) == IDNO)
        return false;

    form->statb_Status->SetText(1, "");
    form->statb_Status->SetText(2, "");
    form->progb_Progress->SetRange(0, std::min(n, kMaxProgressRange));
    form->progb_Progress->SetPosition(0);

    const ExportFormat& format = CheckedFormat(form);
    std::vector<bool> skip;
    const int destructive = MarkDestructiveOutputs(names, format, skip);
    form->decode_temp_path = form->ScratchFile("org.bmp");
    const WFilePath temp = form->ScratchFile("temp.bmp");
    for (int i = 0; i < n; ++i) {
        if (skip[static_cast<size_t>(i)])
            continue;
        // Files are opened by their names on disk; the list shows them with
        // the extension lower-cased.
        const WFilePath source(folder + names[static_cast<size_t>(i)].c_str());
        if (!OpenImageFile(form, source))
            continue;
        form->progb_Progress->Advance(1);
        WString counter;
        counter.Sprintf("File %d / %d", i + 1, n);
        form->statb_Status->SetText(1, counter);
        form->statb_Status->SetText(2, form->lb_List->GetString(i));
        // The file written next to the source becomes the current one.
        WFilePath out = source;
        out.SetExtension(format.extension);
        form->current_path = out;
        WriteBatchFile(form, format, temp, out);
    }

    if (form->shown_dib)
        DeleteObject(form->shown_dib);
    if (form->shown_palette)
        DeleteObject(form->shown_palette);
    form->shown_dib = nullptr;
    form->shown_palette = nullptr;
    form->progb_Progress->SetPosition(0);
    form->statb_Status->SetText(1, "");
    form->statb_Status->SetText(2, "");
    form->caption = " Zendra";
    form->SetCaption(form->caption);
    form->Repaint();
    ReportSkipped(form, destructive, not_regular);
    return false;
}
