// The image library behind the common formats, kept apart from the GDI
// headers (it declares Win32 names of its own).
#pragma once

#include <cstdint>
#include <functional>

// The size of the picture in a file, and the bytes the library's bitmaps of
// it take while SaveAsBmpWithImageLibrary converts it.
struct LibraryImageSize {
    uint64_t width = 0;
    uint64_t height = 0;
    uint64_t library_bytes = 0;
};
// Called with the size before the pixels are read (where the library's
// reader can read the header alone; otherwise right after the whole load);
// false stops the conversion.
using LibraryImageCheck = std::function<bool(const LibraryImageSize&)>;

// The image library's numbers of the formats it reads for the program.
enum LibraryFormat : int {
    kLibraryBmp = 0,
    kLibraryIco = 1,
    kLibraryJpeg = 2,
    kLibraryJng = 3,
    kLibraryIff = 5,
    kLibraryMng = 6,
    kLibraryPbm = 7,
    kLibraryPcd = 9,
    kLibraryPcx = 10,
    kLibraryPgm = 11,
    kLibraryPng = 13,
    kLibraryPpm = 14,
    kLibraryRas = 16,
    kLibraryTarga = 17,
    kLibraryTiff = 18,
    kLibraryWbmp = 19,
    kLibraryPsd = 20,
    kLibraryXbm = 22,
    kLibraryXpm = 23,
    kLibraryGif = 25,
    kLibraryFaxG3 = 27,
    kLibrarySgi = 28,
};

// Reads the file with the image library's reader `format` (the library's
// format number) and writes the image as a BMP file at `bmp_path`. Images
// that a BMP file cannot hold (16 bits per sample, floating point) are
// brought to 8 bits per sample first (16-bit RGB and RGBA as 24-bit RGB).
// `check` (when set) sees the picture's size first. False, with nothing
// written, when `check` refuses, when the file cannot be read or the BMP
// file cannot be written; every bitmap of the library is released before it
// returns.
[[nodiscard]] bool SaveAsBmpWithImageLibrary(int format, const char* path, const char* bmp_path,
                                             const LibraryImageCheck& check);
