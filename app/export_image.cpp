// Export of the shown image with the quality report: write the chosen
// format, decode it again, show it and report the PSNR against the image as
// it was and both file sizes.
#include <cstdio>

#include "app/containers/lossless_form.h"
#include "app/containers/lossless_form_support.h"
#include "app/containers/vkm_container.h"
#include "app/export_writer.h"
#include "app/form1.h"
#include "app/image/dib.h"
#include "app/image_view.h"
#include "app/psnr.h"
#include "platform/wclass/system.h"
#include "platform/win32/winuser.h"

namespace {

// Asks for the output path, seeded with the last export path; stores the
// answer without its extension. False when cancelled.
bool AskExportPath(Form1* form, const ExportFormat& format, WFilePath& out) {
    const char* const filters[] = {format.filter_description, format.filter_pattern, "", ""};
    form->fdlg_Image->SetFilters(filters);
    form->fdlg_Image->SetFilterIndex(1);
    form->fdlg_Image->SetTitle("");
    WRegistryKey key;
    key.Open(HKEY_CURRENT_USER, kSettingsKey, KEY_ALL_ACCESS);
    const WString saved = key.GetStringValue("ImgSavePath");
    form->fdlg_Image->SetInitialFile(saved.IsEmpty() ? WString("Exp_Img") : saved);
    if (!form->fdlg_Image->ShowSave()) {
        key.Close();
        return false;
    }
    const WFilePath chosen = form->fdlg_Image->GetFileName();
    out = WFilePath(chosen.GetDrive() + chosen.GetDirectory() + chosen.GetBaseName());
    key.SetStringValue("ImgSavePath", out);
    key.Close();
    return true;
}

// A file not decoded before it replaces the target (VKM) is decoded once it
// is in place; its scratch file goes again.
void ShowExportedVkm(Form1* form, const WFilePath& out) {
    if (DecodeVkm(form, out, form->decode_temp_path) &&
        form->load_bitmap.Load(form->decode_temp_path))
        ShowImage(form, out, form->decode_temp_path);
    std::remove(form->decode_temp_path);
}

void DropReference(Form1* form) {
    if (form->reference_dib)
        DeleteObject(form->reference_dib);
    if (form->reference_palette)
        DeleteObject(form->reference_palette);
    form->reference_dib = nullptr;
    form->reference_palette = nullptr;
}

void LoadReference(Form1* form, const char* path) {
    DropReference(form);
    LoadBmpAsDib(path, &form->reference_dib, &form->reference_palette);
}

// "PSNR: %3.3f" of the shown image against the reference; empty when the
// two are not 24-bit images of the shown size.
WString PsnrText(const Form1* form) {
    const uint8_t* shown = Bgr24Pixels(form->shown_dib, form->shown_width, form->shown_height);
    const uint8_t* reference =
        Bgr24Pixels(form->reference_dib, form->shown_width, form->shown_height);
    WString text;
    if (shown && reference)
        text.Sprintf("PSNR: %3.3f",
                     static_cast<double>(ComputePsnr(form, shown, reference, form->shown_width,
                                                     form->shown_height, kPsnrWeightRed,
                                                     kPsnrWeightGreen, kPsnrWeightBlue)));
    return text;
}

} // namespace

bool Form1::OnExportClick(WObject* target, WEventData*) {
    auto* form = static_cast<Form1*>(target);
    if (!form->shown_dib) {
        WMessageBox::Show(form, "Nothing to export", "Warning",
                          MB_ICONEXCLAMATION | MB_OK | MB_TASKMODAL);
        return false;
    }
    const ExportFormat& format = CheckedFormat(form);
    WFilePath out;
    if (!AskExportPath(form, format, out))
        return false;

    // The reference is replaced by the image of temp.bmp below whatever
    // happens, so the export runs with one copy of the image fewer.
    DropReference(form);
    const WFilePath temp = form->ScratchFile("temp.bmp");
    PrepareScratchBmp(form, temp);

    out.SetExtension(format.extension);
    const WFilePath source = form->current_path;
    bool decoded = false;
    // Decoding the written file up to showing it also shows that it is
    // whole before it replaces the target.
    WString failure;
    const bool written = WriteExportFile(
        form, format, temp, out,
        [&](const char* written_path) {
            decoded = format.decode_for_showing(form, written_path);
            return decoded;
        },
        &failure);
    form->progb_Progress->SetPosition(0);
    if (!failure.IsEmpty())
        WMessageBox::Show(form, WString("Cannot export ") + out + ": " + failure, "Error",
                          MB_ICONHAND | MB_OK | MB_TASKMODAL);

    const long original_size = GetFileSize(form, source);
    const long exported_size = written ? GetFileSize(form, out) : 0;
    if (written && !format.decode_for_showing) {
        ShowExportedVkm(form, out);
    } else if (written && decoded) {
        form->current_path = out;
        ShowImage(form, out, form->decode_temp_path);
    }

    LoadReference(form, temp);
    std::remove(temp);

    WString sizes;
    sizes.Sprintf(" Original Size: %ld - Exported: %ld", original_size, exported_size);
    // A failed export has no quality to report.
    form->statb_Status->SetText(1, written ? PsnrText(form) : WString());
    form->statb_Status->SetText(2, sizes);
    form->Repaint();
    return false;
}
