// The export formats and the writing of one export file, shared by the
// Export button and the batch.
#pragma once

#include <functional>

#include "platform/wclass/string.h"

class Form1;

struct ExportFormat {
    int number; // 1 VKL, 2 VKM, 3 VKN
    const char* filter_description;
    const char* filter_pattern;
    const char* extension;
};

// The format of the checked option button, read in the order VKL, VKM,
// VKN (one of them is always checked).
const ExportFormat& CheckedFormat(const Form1* form);

// Whether a written VKL or VKN file reads back whole, given its path.
using ReadBack = std::function<bool(const char* path)>;

// Writes the shown image to `out` in the format: VKL and VKN from the shown
// image, VKM from the 24-bit BMP file `temp_bmp`. The file is written
// beside `out` and renamed over it only once it is complete: VKM when its
// encoder says so, VKL and VKN when `read_back` accepts the written file
// (by default it is decoded in memory; the writers report no short write).
// A failure leaves whatever `out` held before; a read-only `out` is
// refused with an "Error" box before anything is written. True when `out`
// now holds the new file. On a failure that no box has told the user of
// yet, `untold` (when given) receives the reason: the system's error text or
// what the writer could not do.
[[nodiscard]] bool WriteExportFile(Form1* form, const ExportFormat& format, const char* temp_bmp,
                                   const WFilePath& out, const ReadBack& read_back = {},
                                   WString* untold = nullptr);
