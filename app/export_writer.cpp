#include "app/export_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "app/containers/container_file.h"
#include "app/containers/lossless_form.h"
#include "app/containers/lossless_form_support.h"
#include "app/containers/vkl_codec.h"
#include "app/containers/vkm_container.h"
#include "app/containers/vkn_codec.h"
#include "app/error_box.h"
#include "app/form1.h"
#include "app/pending_file.h"
#include "platform/wclass/dialogs.h"
#include "platform/win32/winuser.h"

namespace {

constexpr ExportFormat kFormats[] = {
    {1, "VKL compressed Image (*.vkl)", "*.vkl", ".vkl"},
    {2, "VKM compressed Image (*.vkm)", "*.vkm", ".vkm"},
    {3, "VKN compressed Image (*.vkn)", "*.vkn", ".vkn"},
};

// Whether a lossless file decodes whole: the library's check of the
// restored bytes catches a short write.
bool LosslessFileDecodes(int format, const char* path) {
    const std::optional<std::vector<uint8_t>> file =
        format == 1 ? zendra::ReadVklFile(path) : zendra::ReadVknFile(path);
    if (!file)
        return false;
    const QuorbisLibrary quorbis;
    const QuorbisFunction decode = quorbis.Find("Decode");
    if (!decode)
        return false;
    std::vector<uint8_t> pixels;
    const zendra::BitmapAllocator into_memory = [&pixels](int width, int height) {
        pixels.resize(zendra::BgrStride(width) * static_cast<size_t>(height));
        return pixels.data();
    };
    if (format == 1)
        return zendra::DecodeVklFile(*file, decode, into_memory);
    return zendra::DecodeVknFile(*file, decode, into_memory) == zendra::VknReadResult::kDecoded;
}

// An existing target that may not be replaced: no write permission for
// anyone (the read-only attribute), or none for this process.
bool IsReadOnlyTarget(const char* path) {
    struct stat info {};
    if (stat(path, &info) != 0)
        return false;
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(path, W_OK) != 0;
}

} // namespace

const ExportFormat& CheckedFormat(const Form1* form) {
    if (form->optb_VKL->IsChecked())
        return kFormats[0];
    if (form->optb_VKM->IsChecked())
        return kFormats[1];
    return kFormats[2];
}

bool WriteExportFile(Form1* form, const ExportFormat& format, const char* temp_bmp,
                     const WFilePath& out, const ReadBack& read_back) {
    if (IsReadOnlyTarget(out)) {
        ShowErrorBox(form, (WString("Cannot replace the read-only file ") + out).GetText());
        return false;
    }
    PendingFile pending(out.Str());
    if (!pending.Reserved()) {
        // The folder takes no new file: VKN says so as its writer would.
        if (format.number == 3)
            WMessageBox::Show(form, "File open failed", "Error",
                              MB_ICONHAND | MB_OK | MB_TASKMODAL);
        return false;
    }
    if (format.number == 2)
        return EncodeVkm(form, temp_bmp, pending.Path()) && pending.Commit();
    if (format.number == 1)
        WriteVkl(form, pending.Path());
    else
        WriteVkn(form, pending.Path());
    const bool complete =
        read_back ? read_back(pending.Path()) : LosslessFileDecodes(format.number, pending.Path());
    return complete && pending.Commit();
}
