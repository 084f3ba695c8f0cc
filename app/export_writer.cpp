/*
 * Writes an export to a reserved pending file and commits it to the target path only after the
 * write and, for formats that have one, the read-back check succeed. CheckedFormat picks a table
 * of function pointers and texts, and WriteExportFile drives the writer, the check and the commit
 * from that table. Some failures are told in a box on the way; a failure that has a reason text
 * instead hands it back to the caller through `untold`.
 */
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
#include "app/image/dib.h"
#include "app/pending_file.h"
#include "platform/wclass/dialogs.h"
#include "platform/win32/winuser.h"

namespace {

// Whether a lossless file decodes whole with `decode_file`: the library's
// check of the restored bytes catches a short write.
template <class Decode>
bool LosslessFileDecodes(const std::optional<std::vector<uint8_t>>& file, Decode decode_file) {
    if (!file)
        return false;
    // Declared before the function pointer taken from it, so the library object outlives the
    // decoding.
    const QuorbisLibrary quorbis;
    const QuorbisFunction decode = quorbis.Find("Decode");
    if (!decode)
        return false;
    std::vector<uint8_t> pixels;
    // The decoder writes into this vector, which is dropped on return; only the success of the
    // decoding matters here.
    const zendra::BitmapAllocator into_memory = [&pixels](int width, int height) {
        pixels.resize(zendra::BgrStride(width) * static_cast<size_t>(height));
        return pixels.data();
    };
    return decode_file(*file, decode, into_memory);
}

// An existing target that may not be replaced: no write permission for
// anyone (the read-only attribute), or none for this process.
bool IsReadOnlyTarget(const char* path) {
    struct stat info {};
    // A target that does not exist yet ends up here and counts as replaceable.
    if (stat(path, &info) != 0)
        return false;
    // The mode bits are tested separately because access() can grant a privileged process write
    // access to a file that has no write bit set.
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(path, W_OK) != 0;
}

bool VklFileDecodes(const char* path) {
    return LosslessFileDecodes(zendra::ReadVklFile(path), zendra::DecodeVklFile);
}

bool VknFileDecodes(const char* path) {
    // Reduces the three-way result to the bool that the template returns: refused and failed to
    // decode both count as not whole.
    return LosslessFileDecodes(zendra::ReadVknFile(path), [](std::span<const uint8_t> file,
                                                             QuorbisFunction decode,
                                                             const zendra::BitmapAllocator& into) {
        return zendra::DecodeVknFile(file, decode, into) == zendra::VknReadResult::kDecoded;
    });
}

bool WriteVklExport(Form1* form, const char*, const char* path, WString* reason) {
    *reason = WriteVkl(form, path);
    return reason->IsEmpty();
}

// The VKM encoder boxes every failure except a file it cannot open; the
// output is the reserved file, so that leaves the scratch bitmap.
WString UnboxedVkmFailure(const char* scratch_bmp) {
    // Opens the bitmap again just to learn why it cannot be opened; errno is read before any other
    // call can change it. When it does open, the empty text tells the caller that there is nothing
    // left to report.
    std::FILE* file = std::fopen(scratch_bmp, "rb");
    if (!file)
        return WString(std::strerror(errno));
    std::fclose(file);
    return WString();
}

bool WriteVkmExport(Form1* form, const char* scratch_bmp, const char* path, WString* reason) {
    if (EncodeVkm(form, scratch_bmp, path))
        return true;
    *reason = UnboxedVkmFailure(scratch_bmp);
    return false;
}

// WriteVkn also returns an empty reason for failures it has already shown in a box, so true does
// not prove that a file was written. The read-back check that follows has to catch those.
bool WriteVknExport(Form1* form, const char*, const char* path, WString* reason) {
    *reason = WriteVkn(form, path);
    return reason->IsEmpty();
}

constexpr ExportFormat kVkl = {
    .filter_description = "VKL compressed Image (*.vkl)",
    .filter_pattern = "*.vkl",
    .extension = ".vkl",
    .write = WriteVklExport,
    .decodes_whole = VklFileDecodes,
    .decode_for_showing = DecodeVklForShowing,
    .incomplete_reason = "the written file does not read back whole",
    .needs_scratch_bmp = false,
    .reports_open_failure = false,
};
// The null `decodes_whole` makes WriteExportFile commit without reading back, and the null
// `decode_for_showing` tells the export handler to decode the file once it is in place.
constexpr ExportFormat kVkm = {
    .filter_description = "VKM compressed Image (*.vkm)",
    .filter_pattern = "*.vkm",
    .extension = ".vkm",
    .write = WriteVkmExport,
    .decodes_whole = nullptr,
    .decode_for_showing = nullptr,
    .incomplete_reason = nullptr,
    .needs_scratch_bmp = true,
    .reports_open_failure = false,
};
// No incomplete reason is given, so a failed read-back adds no text of its own to what the writer
// or reader may have shown.
constexpr ExportFormat kVkn = {
    .filter_description = "VKN compressed Image (*.vkn)",
    .filter_pattern = "*.vkn",
    .extension = ".vkn",
    .write = WriteVknExport,
    .decodes_whole = VknFileDecodes,
    .decode_for_showing = DecodeVknForShowing,
    .incomplete_reason = nullptr,
    .needs_scratch_bmp = false,
    .reports_open_failure = true,
};

} // namespace

const ExportFormat& CheckedFormat(const Form1* form) {
    if (form->optb_VKL->IsChecked())
        return kVkl;
    if (form->optb_VKM->IsChecked())
        return kVkm;
    // VKN is also the answer when no button is checked. The tables have static lifetime, so the
    // returned reference stays valid.
    return kVkn;
}

void PrepareScratchBmp(Form1* form, const char* scratch_bmp) {
    SaveDibToBmp(scratch_bmp, form->shown_dib);
    // When the load fails, the file stays as SaveDibToBmp left it.
    if (form->work_bitmap.Load(scratch_bmp))
        (void)form->work_bitmap.Save(scratch_bmp);
    // Leaves the shared work bitmap free; the VKN writer loads its own scratch copy into it.
    form->work_bitmap.Release();
}

namespace {

WString Reason(int error) {
    return WString(std::strerror(error));
}

} // namespace

bool WriteExportFile(Form1* form, const ExportFormat& format, const char* temp_bmp,
                     const WFilePath& out, const ReadBack& read_back, WString* untold) {
    // Cleared first, so the read-only refusal below, which shows its own box, returns with no text
    // for the caller to show again.
    if (untold)
        *untold = WString();
    if (IsReadOnlyTarget(out)) {
        ShowErrorBox(form, (WString("Cannot replace the read-only file ") + out).GetText());
        return false;
    }
    WString reason;
    // The lambda ends the life of `pending` on every path before the outcome is passed on.
    const bool written = [&] {
        PendingFile pending(out.Str());
        if (!pending.Reserved()) {
            // The folder takes no new file: VKN says so as its writer would.
            if (format.reports_open_failure)
                WMessageBox::Show(form, "File open failed", "Error",
                                  MB_ICONHAND | MB_OK | MB_TASKMODAL);
            else
                reason = Reason(pending.Error());
            return false;
        }
        // A write known to have failed is not read back.
        if (!format.write(form, temp_bmp, pending.Path(), &reason))
            return false;
        // The format alone decides whether a check takes place; without `decodes_whole` a supplied
        // `read_back` is not called either.
        if (format.decodes_whole) {
            // A supplied `read_back` replaces the format's own check, so a caller that decodes the
            // file for display does not have it decoded twice.
            const bool complete =
                read_back ? read_back(pending.Path()) : format.decodes_whole(pending.Path());
            if (!complete) {
                if (format.incomplete_reason)
                    reason = format.incomplete_reason;
                return false;
            }
        }
        // The last step, so a failed write or check returns before the target is replaced.
        if (!pending.Commit()) {
            reason = Reason(pending.Error());
            return false;
        }
        return true;
    }();
    // On failure the reason may still be empty, as when a box has already told it.
    if (untold)
        *untold = written ? WString() : reason;
    return written;
}
