// The types of file the program opens: which reader opens a file, chosen
// by its extension, and the Open dialog's filters, from one table.
#pragma once

#include "platform/wclass/string.h"

enum class ImageReader { kNone, kVkm, kVkl, kVkn, kImageLibrary };

struct ImageFileType {
    const char* description; // the Open dialog's text
    const char* pattern;     // '*' and the extension with its dot
    ImageReader reader;
    int library_format; // the image library's format (image_library.h), or -1
    constexpr const char* Extension() const { return pattern + 1; }
};

struct ReaderChoice {
    ImageReader reader = ImageReader::kNone;
    int library_format = -1; // the image library's format number
};

// The extension of the path with its dot, lower-cased ("" without one).
WString LowerCaseExtension(const WFilePath& path);

// The reader of a lower-cased extension with its dot, compared exactly.
ReaderChoice ChooseReader(const char* extension);

// The extensions a batch exports: VKL and those of the image library.
bool IsBatchExtension(const char* extension);

// The Open dialog's pairs of description and pattern, one for each type in
// the table's order, closed by an empty pair.
const char* const* OpenDialogFilters();
