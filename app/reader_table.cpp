#include "app/reader_table.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

struct ReaderEntry {
    const char* extension;
    ImageReader reader;
    int library_format;
};

constexpr ImageReader kLib = ImageReader::kImageLibrary;

// The library's numbers: 0 BMP, 1 ICO, 2 JPEG, 3 JNG, 5 IFF, 6 MNG, 7 PBM,
// 9 PCD, 10 PCX, 11 PGM, 13 PNG, 14 PPM, 16 RAS, 17 TARGA, 18 TIFF,
// 19 WBMP, 20 PSD, 22 XBM, 23 XPM, 25 GIF, 27 G3 fax, 28 SGI.
constexpr ReaderEntry kReaders[] = {
    {".vkm", ImageReader::kVkm, -1},
    {".vkl", ImageReader::kVkl, -1},
    {".vkn", ImageReader::kVkn, -1},
    {".bmp", kLib, 0},
    {".ico", kLib, 1},
    {".jpg", kLib, 2},
    {".jpeg", kLib, 2},
    {".jng", kLib, 3},
    {".iff", kLib, 5},
    {".lbm", kLib, 5},
    {".mng", kLib, 6},
    {".pbm", kLib, 7},
    {".pcd", kLib, 9},
    {".pcx", kLib, 10},
    {".pgm", kLib, 11},
    {".png", kLib, 13},
    {".ppm", kLib, 14},
    {".ras", kLib, 16},
    {".tga", kLib, 17},
    {".tif", kLib, 18},
    {".tiff", kLib, 18},
    {".wbmp", kLib, 19},
    {".psd", kLib, 20},
    {".xbm", kLib, 22},
    {".xpm", kLib, 23},
    {".gif", kLib, 25},
    {".fax", kLib, 27},
    {".g3", kLib, 27},
    {".sgi", kLib, 28},
};

} // namespace

WString LowerCaseExtension(const WFilePath& path) {
    std::string extension = path.GetExtension().Str();
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return WString(extension);
}

ReaderChoice ChooseReader(const char* extension) {
    for (const ReaderEntry& entry : kReaders)
        if (std::strcmp(entry.extension, extension) == 0)
            return ReaderChoice{entry.reader, entry.library_format};
    return ReaderChoice{};
}

bool IsBatchExtension(const char* extension) {
    const ImageReader reader = ChooseReader(extension).reader;
    return reader == ImageReader::kVkl || reader == ImageReader::kImageLibrary;
}
