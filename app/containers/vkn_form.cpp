// The form's VKN writer and reader, with their "Error" boxes.
#include <cstdio>
#include <optional>
#include <vector>

#include "app/containers/container_file.h"
#include "app/containers/lossless_form.h"
#include "app/containers/lossless_form_support.h"
#include "app/containers/vkn_codec.h"
#include "app/form1.h"
#include "app/image/dib.h"
#include "platform/wclass/dialogs.h"
#include "platform/win32/winuser.h"

namespace {

void ShowError(Form1* form, const char* text) {
    WMessageBox::Show(form, text, "Error", MB_OK | MB_ICONHAND | MB_TASKMODAL);
}

// The scratch copy of the shown image, loaded into `work_bitmap`, and its
// pixels; null when it cannot be made. The caller deletes the file.
const uint8_t* LoadScratchCopy(Form1* form, const WFilePath& scratch) {
    if (!SaveDibToBmp(scratch, form->shown_dib) || !form->work_bitmap.Load(scratch))
        return nullptr;
    return Bgr24Pixels(form->work_bitmap.Handle(), form->work_bitmap.Width(),
                       form->work_bitmap.Height());
}

// The failures with a box return an empty reason.
WString WriteVknFromScratch(Form1* form, const char* path, const uint8_t* pixels) {
    const QuorbisLibrary quorbis;
    if (!quorbis.Loaded()) {
        ShowError(form, "DLL not found");
        return WString();
    }
    const QuorbisFunction encode = quorbis.Find("Encode");
    if (!encode) {
        ShowError(form, "DLL init failed");
        return WString();
    }
    // The scratch copy goes as soon as its pixels are in the encoder's bytes.
    const std::optional<std::vector<uint8_t>> file =
        zendra::EncodeVknFile(pixels, form->work_bitmap.Width(), form->work_bitmap.Height(), encode,
                              [form] { form->work_bitmap.Release(); });
    if (!file) {
        ShowError(form, "Compress failed");
        return WString();
    }
    const WriteStatus status = WriteWholeFile(path, *file);
    if (status == WriteStatus::kOpenFailed) {
        ShowError(form, "File open failed");
        return WString();
    }
    return WriteFailureText(status);
}

} // namespace

WString WriteVkn(Form1* form, const char* path) {
    const WFilePath scratch = form->program_dir + "DST_Dump.bmp";
    WString failure = "the scratch copy of the image cannot be made";
    if (const uint8_t* pixels = LoadScratchCopy(form, scratch))
        failure = WriteVknFromScratch(form, path, pixels);
    form->work_bitmap.Release();
    std::remove(scratch);
    return failure;
}

bool DecodeVknForShowing(Form1* form, const char* path) {
    DecodedSection decoded;
    const std::optional<zendra::VknReadResult> result =
        DecodeWithLibrary(zendra::ReadVknFile(path), decoded, zendra::DecodeVknFile);
    if (result == zendra::VknReadResult::kDecoded)
        return KeepForShowing(form, decoded);
    if (result == zendra::VknReadResult::kDecodeFailed)
        ShowError(form, "File creation failed");
    return false;
}
