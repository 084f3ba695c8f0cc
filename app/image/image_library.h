// The image library behind the common formats, kept apart from the GDI
// headers (it declares Win32 names of its own).
#pragma once

// Reads the file with the image library's reader `format` (the library's
// format number) and writes the image as a BMP file at `bmp_path`. Images
// that a BMP file cannot hold (16 bits per sample, floating point) are
// brought to 8 bits per sample first (16-bit RGB and RGBA as 24-bit RGB). False when the file
// cannot be read or the BMP file cannot be written; every bitmap of the library is released before
// it returns.
[[nodiscard]] bool SaveAsBmpWithImageLibrary(int format, const char* path, const char* bmp_path);
