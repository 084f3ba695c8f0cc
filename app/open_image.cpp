// Opening images: the Open button, dropped files, the file dialog's filter
// choice and the readers behind them.
#include "app/open_image.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>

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

// Pairs of description and pattern, closed by an empty pair.
// clang-format off
const char* const kOpenFilters[] = {
    " VKL compressed (*.vkl)", "*.vkl",
    " VKM compressed (*.vkm)", "*.vkm",
    " VKN compressed (*.vkn)", "*.vkn",
    " Windows OS/2 Bitmap Graphics (*.bmp)", "*.bmp",
    " PC Paintbrush Bitmap Graphic (*.pcx)", "*.pcx",
    " Tagged Image Format File (*.tif)", "*.tif",
    " Tagged Image Format File (*.tiff)", "*.tiff",
    " Photoshop Format (*.psd)", "*.psd",
    " Portable Pixelmap Graphic (*.ppm)", "*.ppm",
    " Sun Raster Graphic (*.ras)", "*.ras",
    " Truevision Targa Bitmap (*.tga)", "*.tga",
    " UNIX Portable Bitmap Graphic (*.pbm)", "*.pbm",
    " X Bitmap Graphic (*.xbm)", "*.xbm",
    " Windows Icon (*.ico)", "*.ico",
    " Joint Photographic Experts Group (*.jpg)", "*.jpg",
    " JPEG JIFF Interchange Format File (*.jpeg)", "*.jpeg",
    " JPEG Network Graphic Bitmap (*.jng)", "*.jng",
    " Interchangeable File Format (*.iff)", "*.iff",
    " Lbm Interchangeable File Format (*.lbm)", "*.lbm",
    " Multi-image Network Graphic Animation (*.mng)", "*.mng",
    " Photo-CD Image (*.pcd)", "*.pcd",
    " Portable Graymap Graphic (*.pgm)", "*.pgm",
    " Portable (Public) Network Graphic (*.png)", "*.png",
    " UNIX Icon File (*.xpm)", "*.xpm",
    " Graphic Interchange Format (*.gif)", "*.gif",
    " FAX (Often a TIFF-format file) (*.fax)", "*.fax",
    " FAX (G3 FAX File) (*.g3)", "*.g3",
    " Silicon Graphics IRIS Graphic File (*.sgi)", "*.sgi",
    " WAP Wireless Bitmap File Format (*.wbmp)", "*.wbmp",
    "", "",
};
// clang-format on

bool OpenVkm(Form1* form) {
    if (!DecodeVkm(form, form->current_path, form->decode_temp_path) ||
        !form->load_bitmap.Load(form->decode_temp_path))
        return false;
    ShowImage(form, form->current_path, form->decode_temp_path);
    std::remove(form->decode_temp_path);
    return true;
}

bool OpenWithImageLibrary(Form1* form, int format) {
    const auto within_budget = [form](const LibraryImageSize& size) {
        return !zendra::RefuseOverBudget(form, size.width, size.height, size.library_bytes);
    };
    if (!SaveAsBmpWithImageLibrary(format, form->current_path, form->decode_temp_path,
                                   within_budget) ||
        !form->load_bitmap.Load(form->decode_temp_path))
        return false;
    // Shown from a plain 24-bit file, whatever depth the library wrote.
    (void)form->load_bitmap.Save(form->decode_temp_path);
    ShowImage(form, form->current_path, form->decode_temp_path);
    return true;
}

bool Read(const ReaderChoice& choice, Form1* form) {
    switch (choice.reader) {
    case ImageReader::kVkm:
        return OpenVkm(form);
    case ImageReader::kVkl:
        return ReadVkl(form, form->current_path);
    case ImageReader::kVkn:
        return ReadVkn(form, form->current_path);
    case ImageReader::kImageLibrary:
        return OpenWithImageLibrary(form, choice.library_format);
    case ImageReader::kNone:
        break;
    }
    return true;
}

WString OrgBmpPath(const Form1* form) {
    return form->ScratchFile("org.bmp");
}

} // namespace

namespace {

// The path is copied first: it may be `current_path` itself, which the
// decoder replaces.
bool ReadLossless(Form1* form, const char* path, bool (*decode_for_showing)(Form1*, const char*)) {
    const std::string source(path);
    if (!decode_for_showing(form, source.c_str()))
        return false;
    ShowImage(form, source.c_str(), form->decode_temp_path);
    return true;
}

} // namespace

bool ReadVkl(Form1* form, const char* path) {
    return ReadLossless(form, path, &DecodeVklForShowing);
}

bool ReadVkn(Form1* form, const char* path) {
    return ReadLossless(form, path, &DecodeVknForShowing);
}

bool OpenImageFile(Form1* form, const char* extension) {
    // Asked without opening: a FIFO or a device would block the readers.
    struct stat info {};
    if (stat(form->current_path, &info) == 0 && !S_ISREG(info.st_mode)) {
        ShowErrorBox(form, (WString("Not a regular file: ") + form->current_path).GetText());
        return false;
    }
    if (!Read(ChooseReader(extension), form))
        return false;
    WString size;
    size.Sprintf(" Size: %ld", static_cast<long>(GetFileSize(form, form->current_path)));
    form->statb_Status->SetText(2, size);
    NoImageYet = 0;
    form->Repaint();
    return true;
}

namespace {

// An open the user asked for says so when the file cannot be shown and no
// reader has said why already.
void OpenForUser(Form1* form, const WString& extension) {
    const unsigned long boxes_before = WMessageBox::ShownCount();
    if (!OpenImageFile(form, extension) && WMessageBox::ShownCount() == boxes_before)
        WMessageBox::Show(form, WString("Cannot read ") + form->current_path, "Warning",
                          MB_ICONEXCLAMATION | MB_OK | MB_TASKMODAL);
}

} // namespace

bool Form1::OnOpenClick(WObject* target, WEventData*) {
    auto* form = static_cast<Form1*>(target);
    WRegistryKey key;
    key.Open(HKEY_CURRENT_USER, kSettingsKey, KEY_ALL_ACCESS);
    form->fdlg_Image->SetInitialFile(key.GetStringValue("LoadPath"));
    form->fdlg_Image->SetFilters(kOpenFilters);
    form->fdlg_Image->SetTitle(" Load Image");
    if (!form->fdlg_Image->ShowOpen()) {
        key.Close();
        return false;
    }
    const WFilePath path = form->fdlg_Image->GetFileName();
    const WString extension = LowerCaseExtension(path);
    key.SetStringValue("LoadPath", path);
    key.Close();

    form->current_path = path;
    form->decode_temp_path = OrgBmpPath(form);
    form->statb_Status->SetText(1, "");
    form->statb_Status->SetText(2, "");
    OpenForUser(form, extension);
    return false;
}

bool Form1::OnDropFile(WObject* target, WEventData* event) {
    auto* form = static_cast<Form1*>(target);
    form->decode_temp_path = OrgBmpPath(form);
    const auto* drop = static_cast<const WDropFileEventData*>(event);
    if (!drop || drop->Count() != 1)
        return false;
    form->current_path = WFilePath(drop->files[0].c_str());
    OpenForUser(form, LowerCaseExtension(form->current_path));
    return false;
}

bool Form1::OnFileTypeChange(WObject* target, WEventData* event) {
    auto* form = static_cast<Form1*>(target);
    if (const auto* change = static_cast<const WFileTypeEventData*>(event))
        form->file_type_index = change->index;
    return false;
}
