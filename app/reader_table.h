// Which reader opens a file, chosen by its extension.
#pragma once

#include "platform/wclass/string.h"

enum class ImageReader { kNone, kVkm, kVkl, kVkn, kImageLibrary };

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
