// The export formats and the writing of one export file, shared by the
// Export button and the batch.
#pragma once

#include <functional>

#include "platform/wclass/string.h"

class Form1;

// An export format and its operations.
struct ExportFormat {
    const char* filter_description;
    const char* filter_pattern;
    const char* extension;
    // Writes the file at `path`: VKL and VKN from the shown image, VKM from
    // the scratch BMP. False when the writer reports a failure; `reason`
    // then holds what no box has told the user (empty when a box did).
    bool (*write)(Form1* form, const char* scratch_bmp, const char* path, WString* reason);
    // Whether a written file decodes whole; null when the writer's answer
    // is final (VKM).
    bool (*decodes_whole)(const char* path);
    // Decodes a written file up to showing it, before it replaces the
    // target; null for a format shown only once it is in place (VKM).
    bool (*decode_for_showing)(Form1* form, const char* path);
    // The reason given when a written file does not decode whole; null when
    // the read-back tells the user itself (VKN's box).
    const char* incomplete_reason;
    // The writer reads the shown image from the scratch BMP.
    bool needs_scratch_bmp;
    // A folder that takes no new file is reported as the writer would
    // report it (VKN's "File open failed").
    bool reports_open_failure;
};

// The format of the checked option button, read in the order VKL, VKM,
// VKN (one of them is always checked).
const ExportFormat& CheckedFormat(const Form1* form);

// Whether a written VKL or VKN file reads back whole, given its path.
using ReadBack = std::function<bool(const char* path)>;

// Writes the shown image as the 24-bit BMP scratch file `scratch_bmp` the
// VKM writer and the quality report read.
void PrepareScratchBmp(Form1* form, const char* scratch_bmp);

// Writes the shown image to `out` in the format: VKL and VKN from the shown
// image, VKM from the 24-bit BMP file `temp_bmp`. The file is written
// beside `out` and renamed over it only once it is complete: VKM when its
// encoder says so, VKL and VKN when `read_back` accepts the written file
// (by default the format's `decodes_whole`; the writers report no short
// write). A failure leaves whatever `out` held before; a read-only `out` is
// refused with an "Error" box before anything is written. True when `out`
// now holds the new file. On a failure that no box has told the user of
// yet, `untold` (when given) receives the reason: the system's error text or
// what the writer could not do.
[[nodiscard]] bool WriteExportFile(Form1* form, const ExportFormat& format, const char* temp_bmp,
                                   const WFilePath& out, const ReadBack& read_back = {},
                                   WString* untold = nullptr);
