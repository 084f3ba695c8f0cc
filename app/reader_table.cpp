/*
 * Maps a path to the code that can open it, by searching one constant table. A path is first
 * reduced to its lower-cased extension, which the search then compares exactly, so the lowering
 * has to come first. The batch test reuses the same search, and the Open dialog's filters are
 * built from the same rows, so a new row reaches all three.
 */
#include "app/reader_table.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "app/image/image_library.h"

namespace {

constexpr ImageReader kLib = ImageReader::kImageLibrary;
// The same -1 that ReaderChoice starts with, so a row without a library format and a failed search
// give the same number.
constexpr int kNoLibrary = -1;

// Every type the program opens, in the Open dialog's order; the extension
// is the pattern without its '*'.
// clang-format off
constexpr ImageFileType kImageFileTypes[] = {
    {" VKL compressed (*.vkl)", "*.vkl", ImageReader::kVkl, kNoLibrary},
    {" VKM compressed (*.vkm)", "*.vkm", ImageReader::kVkm, kNoLibrary},
    {" VKN compressed (*.vkn)", "*.vkn", ImageReader::kVkn, kNoLibrary},
    {" Windows OS/2 Bitmap Graphics (*.bmp)", "*.bmp", kLib, kLibraryBmp},
    {" PC Paintbrush Bitmap Graphic (*.pcx)", "*.pcx", kLib, kLibraryPcx},
    {" Tagged Image Format File (*.tif)", "*.tif", kLib, kLibraryTiff},
    {" Tagged Image Format File (*.tiff)", "*.tiff", kLib, kLibraryTiff},
    {" Photoshop Format (*.psd)", "*.psd", kLib, kLibraryPsd},
    {" Portable Pixelmap Graphic (*.ppm)", "*.ppm", kLib, kLibraryPpm},
    {" Sun Raster Graphic (*.ras)", "*.ras", kLib, kLibraryRas},
    {" Truevision Targa Bitmap (*.tga)", "*.tga", kLib, kLibraryTarga},
    {" UNIX Portable Bitmap Graphic (*.pbm)", "*.pbm", kLib, kLibraryPbm},
    {" X Bitmap Graphic (*.xbm)", "*.xbm", kLib, kLibraryXbm},
    {" Windows Icon (*.ico)", "*.ico", kLib, kLibraryIco},
    {" Joint Photographic Experts Group (*.jpg)", "*.jpg", kLib, kLibraryJpeg},
    {" JPEG JIFF Interchange Format File (*.jpeg)", "*.jpeg", kLib, kLibraryJpeg},
    {" JPEG Network Graphic Bitmap (*.jng)", "*.jng", kLib, kLibraryJng},
    {" Interchangeable File Format (*.iff)", "*.iff", kLib, kLibraryIff},
    {" Lbm Interchangeable File Format (*.lbm)", "*.lbm", kLib, kLibraryIff},
    {" Multi-image Network Graphic Animation (*.mng)", "*.mng", kLib, kLibraryMng},
    {" Photo-CD Image (*.pcd)", "*.pcd", kLib, kLibraryPcd},
    {" Portable Graymap Graphic (*.pgm)", "*.pgm", kLib, kLibraryPgm},
    {" Portable (Public) Network Graphic (*.png)", "*.png", kLib, kLibraryPng},
    {" UNIX Icon File (*.xpm)", "*.xpm", kLib, kLibraryXpm},
    {" Graphic Interchange Format (*.gif)", "*.gif", kLib, kLibraryGif},
    {" FAX (Often a TIFF-format file) (*.fax)", "*.fax", kLib, kLibraryFaxG3},
    {" FAX (G3 FAX File) (*.g3)", "*.g3", kLib, kLibraryFaxG3},
    {" Silicon Graphics IRIS Graphic File (*.sgi)", "*.sgi", kLib, kLibrarySgi},
    {" WAP Wireless Bitmap File Format (*.wbmp)", "*.wbmp", kLib, kLibraryWbmp},
};
// clang-format on

} // namespace

WString LowerCaseExtension(const WFilePath& path) {
    std::string extension = path.GetExtension().Str();
    // The cast to unsigned char matters: std::tolower is undefined for negative values, which
    // bytes above 127 become where char is signed.
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return WString(extension);
}

// The first matching row wins. ".jpeg" matches "*.jpeg" from its second character on and gives
// kImageLibrary with kLibraryJpeg; "jpeg", ".JPEG" and "" match no row and give kNone with -1.
ReaderChoice ChooseReader(const char* extension) {
    for (const ImageFileType& type : kImageFileTypes)
        if (std::strcmp(type.Extension(), extension) == 0)
            return ReaderChoice{type.reader, type.library_format};
    return ReaderChoice{};
}

const char* const* OpenDialogFilters() {
    // Built on the first call and kept for the life of the program, so the returned pointer stays
    // valid; the entries point to string literals.
    static const std::vector<const char*> filters = [] {
        std::vector<const char*> pairs;
        for (const ImageFileType& type : kImageFileTypes) {
            pairs.push_back(type.description);
            pairs.push_back(type.pattern);
        }
        // Two empty strings make the closing pair: 29 rows give 58 pointers, 60 with the end mark.
        pairs.push_back("");
        pairs.push_back("");
        return pairs;
    }();
    return filters.data();
}

// False for ".vkm" and ".vkn", which do have readers, and for unknown extensions, whose reader is
// kNone.
bool IsBatchExtension(const char* extension) {
    const ImageReader reader = ChooseReader(extension).reader;
    return reader == ImageReader::kVkl || reader == ImageReader::kImageLibrary;
}
