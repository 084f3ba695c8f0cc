// Image files for the flow tests, written and read independently of the
// program: BMP files by hand, PNG files through the image library, VKL and
// VKN files decoded with the codecs and Quorbis directly.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "tests/containers/test_bitmap.h"

namespace zendra::test {

// A bottom-up 24-bit BMP file with a 54-byte header.
void WriteBmp24(const std::string& path, const Bitmap& image);
// The pixels of a bottom-up 24-bit BMP file (any pixel-data offset); none
// for anything else.
std::optional<Bitmap> ReadBmp24(const std::string& path);
// biBitCount of a BMP file, 0 when it is none.
int BmpBitCount(const std::string& path);

// PNG files: 8 bits per sample RGB, 16 bits per sample RGB, or 8-bit
// palette indices (`palette` holds the image's colours; pixel (x, y) gets
// the entry (x + y) mod entries).
void WritePng24(const std::string& path, const Bitmap& image);
void WritePng48(const std::string& path, const Bitmap& image);
Bitmap WritePalettePng(const std::string& path, int width, int height,
                       const std::vector<std::array<uint8_t, 3>>& palette);

// The width x height pixels at (x, y) of a PNG file (a screenshot).
std::optional<Bitmap> ReadPngRegion(const std::string& path, int x, int y, int width, int height);

std::optional<Bitmap> DecodeVklFile(const std::string& path);
std::optional<Bitmap> DecodeVknFile(const std::string& path);

// Names of the entries of a folder, sorted.
std::vector<std::string> FilesIn(const std::string& dir);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadBytes(const std::string& path);

} // namespace zendra::test
