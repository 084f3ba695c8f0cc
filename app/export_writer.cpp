#include "app/export_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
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

namespace {

// The VKM encoder boxes every failure except a file it cannot open; the
// output is the reserved file, so that leaves the scratch bitmap.
WString UnboxedVkmFailure(const char* temp_bmp) {
    std::FILE* file = std::fopen(temp_bmp, "rb");
    if (!file)
        return WString(std::strerror(errno));
    std::fclose(file);
    return WString();
}

WString Reason(int error) {
    return WString(std::strerror(error));
}

} // namespace

bool WriteExportFile(Form1* form, const ExportFormat& format, const char* temp_bmp,
                     const WFilePath& out, const ReadBack& read_back, WString* untold) {
    if (untold)
        *untold = WString();
    if (IsReadOnlyTarget(out)) {
        ShowErrorBox(form, (WString("Cannot replace the read-only file ") + out).GetText());
        return false;
    }
    WString reason;
    const bool written = [&] {
        PendingFile pending(out.Str());
        if (!pending.Reserved()) {
            // The folder takes no new file: VKN says so as its writer would.
            if (format.number == 3)
                WMessageBox::Show(form, "File open failed", "Error",
                                  MB_ICONHAND | MB_OK | MB_TASKMODAL);
            else
                reason = Reason(pending.Error());
            return false;
        }
        if (format.number == 2) {
            if (!EncodeVkm(form, temp_bmp, pending.Path())) {
                reason = UnboxedVkmFailure(temp_bmp);
                return false;
            }
        } else {
            reason = format.number == 1 ? WriteVkl(form, pending.Path())
                                        : WriteVkn(form, pending.Path());
            // A write known to have failed is not read back.
            const bool complete = reason.IsEmpty() &&
                                  (read_back ? read_back(pending.Path())
                                             : LosslessFileDecodes(format.number, pending.Path()));
            if (!complete) {
                if (reason.IsEmpty() && format.number == 1)
                    reason = "the written file does not read back whole";
                return false;
            }
        }
        if (!pending.Commit()) {
            reason = Reason(pending.Error());
            return false;
        }
        return true;
    }();
    if (untold)
        *untold = written ? WString() : reason;
    return written;
}
