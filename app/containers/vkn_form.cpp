// The form's VKN writer and reader, with their "Error" boxes.
#include <cstdio>
#include <optional>
#include <vector>

#include "app/containers/container_file.h"
#include "app/containers/lossless_form.h"
#include "app/containers/lossless_form_support.h"
#include "app/containers/vkn_codec.h"
#include "app/error_box.h"
#include "app/form1.h"
#include "app/image/dib.h"
#include "app/image/memory_budget.h"
#include "platform/wclass/dialogs.h"
#include "platform/win32/winuser.h"

namespace {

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
        ShowErrorBox(form, "DLL not found");
        return WString();
    }
    const QuorbisFunction encode = quorbis.Find("Encode");
    if (!encode) {
        ShowErrorBox(form, "DLL init failed");
        return WString();
    }
    // The scratch copy goes as soon as its pixels are in the encoder's bytes.
    const std::optional<std::vector<uint8_t>> file =
        zendra::EncodeVknFile(pixels, form->work_bitmap.Width(), form->work_bitmap.Height(), encode,
                              [form] { form->work_bitmap.Release(); });
    if (!file) {
        ShowErrorBox(form, "Compress failed");
        return WString();
    }
    const WriteStatus status = WriteWholeFile(path, *file);
    if (status == WriteStatus::kOpenFailed) {
        ShowErrorBox(form, "File open failed");
        return WString();
    }
    return WriteFailureText(status);
}

} // namespace

WString WriteVkn(Form1* form, const char* path) {
    const WFilePath scratch = form->ScratchFile("DST_Dump.bmp");
    WString failure = "the scratch copy of the image cannot be made";
    if (const uint8_t* pixels = LoadScratchCopy(form, scratch))
        failure = WriteVknFromScratch(form, path, pixels);
    form->work_bitmap.Release();
    std::remove(scratch);
    return failure;
}

bool DecodeVknForShowing(Form1* form, const char* path) {
    const std::optional<std::vector<uint8_t>> file = zendra::ReadVknFile(path);
    if (file) {
        const std::optional<zendra::VknSize> size = zendra::ParseVknHeader(*file);
        if (size && zendra::RefuseOverBudget(form, size->width, size->height,
                                             zendra::VknPixelBytesSize(size->width, size->height)))
            return false;
    }
    DecodedSection decoded;
    const std::optional<zendra::VknReadResult> result =
        DecodeWithLibrary(file, decoded, zendra::DecodeVknFile);
    if (result == zendra::VknReadResult::kDecoded)
        return KeepForShowing(form, decoded);
    if (result == zendra::VknReadResult::kDecodeFailed)
        ShowErrorBox(form, "File creation failed");
    return false;
}
