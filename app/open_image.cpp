// Opening images: the Open button, dropped files, the file dialog's filter
// choice and the readers behind them.
#include "app/open_image.h"

#include <sys/stat.h>

#include <cstdio>

#include "app/containers/container_file.h"
#include "app/containers/lossless_form.h"
#include "app/containers/vkm_container.h"
#include "app/error_box.h"
#include "app/form1.h"
#include "app/image/dib.h"
#include "app/image/image_library.h"
#include "app/image/memory_budget.h"
#include "app/image_view.h"
#include "app/reader_table.h"
#include "platform/wclass/dialogs.h"
#include "platform/wclass/system.h"
#include "platform/win32/winuser.h"

namespace {

// Decodes into the scratch BMP and loads that into load_bitmap, because ShowImage takes the size
// from the bitmap and the pixels from the file.
bool OpenVkm(Form1* form, const char* path) {
    if (!DecodeVkm(form, path, form->decode_temp_path) ||
        !form->load_bitmap.Load(form->decode_temp_path))
        return false;
    ShowImage(form, path, form->decode_temp_path);
    // Only now, since ShowImage has loaded both of its sections from this file.
    std::remove(form->decode_temp_path);
    return true;
}

bool OpenWithImageLibrary(Form1* form, int format, const char* path) {
    // Turns the answer round: RefuseOverBudget returns true for a refusal, while the conversion
    // goes on only when the check returns true. A refusal has already shown its own box.
    const auto within_budget = [form](const LibraryImageSize& size) {
        return !zendra::RefuseOverBudget(form, size.width, size.height, size.library_bytes);
    };
    if (!SaveAsBmpWithImageLibrary(format, path, form->decode_temp_path, within_budget) ||
        !form->load_bitmap.Load(form->decode_temp_path))
        return false;
    // Shown from a plain 24-bit file, whatever depth the library wrote.
    (void)form->load_bitmap.Save(form->decode_temp_path);
    ShowImage(form, path, form->decode_temp_path);
    return true;
}

// Hands the file to the chosen reader and passes on its result.
bool Read(const ReaderChoice& choice, Form1* form, const char* path) {
    switch (choice.reader) {
    case ImageReader::kVkm:
        return OpenVkm(form, path);
    case ImageReader::kVkl:
        return ReadVkl(form, path);
    case ImageReader::kVkn:
        return ReadVkn(form, path);
    case ImageReader::kImageLibrary:
        return OpenWithImageLibrary(form, choice.library_format, path);
    case ImageReader::kNone:
        break;
    }
    // No reader for the extension counts as success, so OpenImageFile goes on to show the file's
    // size.
    return true;
}

WString OrgBmpPath(const Form1* form) {
    return form->ScratchFile("org.bmp");
}

} // namespace

namespace {

// The part that VKL and VKN share. The decoder passed in must leave the image both in load_bitmap
// and in the file at decode_temp_path, as ShowImage needs the two.
bool ReadLossless(Form1* form, const char* path, bool (*decode_for_showing)(Form1*, const char*)) {
    if (!decode_for_showing(form, path))
        return false;
    ShowImage(form, path, form->decode_temp_path);
    return true;
}

} // namespace

bool ReadVkl(Form1* form, const char* path) {
    return ReadLossless(form, path, &DecodeVklForShowing);
}

bool ReadVkn(Form1* form, const char* path) {
    return ReadLossless(form, path, &DecodeVknForShowing);
}

bool OpenImageFile(Form1* form, const WFilePath& path) {
    // A copy: `path` may be `current_path` itself.
    const WFilePath source = path;
    // Set before the checks, so current_path names the new file even when the open then fails.
    form->current_path = source;
    // Asked without opening: a FIFO or a device would block the readers.
    struct stat info {};
    // stat follows links, so a link to a regular file passes and a folder does not. When stat
    // itself fails, as for a missing file, the reader is left to find that out.
    if (stat(source, &info) == 0 && !S_ISREG(info.st_mode)) {
        ShowErrorBox(form, (WString("Not a regular file: ") + source).GetText());
        return false;
    }
    if (!Read(ChooseReader(LowerCaseExtension(source)), form, source))
        return false;
    WString size;
    size.Sprintf(" Size: %ld", static_cast<long>(GetFileSize(form, source)));
    form->statb_Status->SetText(2, size);
    NoImageYet = 0;
    form->Repaint();
    return true;
}

namespace {

// An open the user asked for says so when the file cannot be shown and no
// reader has said why already.
void OpenForUser(Form1* form, const WFilePath& path) {
    // Compared with the count after the open: if it was 3 and a reader's box made it 4, the
    // general warning is left out, and the user sees one box instead of two.
    const unsigned long boxes_before = WMessageBox::ShownCount();
    if (!OpenImageFile(form, path) && WMessageBox::ShownCount() == boxes_before)
        WMessageBox::Show(form, WString("Cannot read ") + path, "Warning",
                          MB_ICONEXCLAMATION | MB_OK | MB_TASKMODAL);
}

} // namespace

bool Form1::OnOpenClick(WObject* target, WEventData*) {
    auto* form = static_cast<Form1*>(target);
    WRegistryKey key;
    // The key stays open while the dialog is up, since it gives the starting path and then takes
    // the chosen one. Both ways out below close it.
    key.Open(HKEY_CURRENT_USER, kSettingsKey, KEY_ALL_ACCESS);
    form->fdlg_Image->SetInitialFile(key.GetStringValue("LoadPath"));
    form->fdlg_Image->SetFilters(OpenDialogFilters());
    form->fdlg_Image->SetTitle(" Load Image");
    // A cancelled dialog leaves the stored path, the status bar and the shown image as they were.
    if (!form->fdlg_Image->ShowOpen()) {
        key.Close();
        return false;
    }
    const WFilePath path = form->fdlg_Image->GetFileName();
    key.SetStringValue("LoadPath", path);
    key.Close();

    // Must be set before OpenForUser, because the readers write their decoded BMP to this path.
    form->decode_temp_path = OrgBmpPath(form);
    form->statb_Status->SetText(1, "");
    // Cleared first, so that a failed open does not leave the previous file's size on show.
    form->statb_Status->SetText(2, "");
    OpenForUser(form, path);
    return false;
}

bool Form1::OnDropFile(WObject* target, WEventData* event) {
    auto* form = static_cast<Form1*>(target);
    form->decode_temp_path = OrgBmpPath(form);
    const auto* drop = static_cast<const WDropFileEventData*>(event);
    // Just a single file is opened; a drop of several is ignored without a message.
    if (!drop || drop->Count() != 1)
        return false;
    OpenForUser(form, WFilePath(drop->files[0].c_str()));
    return false;
}

bool Form1::OnFileTypeChange(WObject* target, WEventData* event) {
    auto* form = static_cast<Form1*>(target);
    // Without event data the earlier choice is kept.
    if (const auto* change = static_cast<const WFileTypeEventData*>(event))
        form->file_type_index = change->index;
    return false;
}
