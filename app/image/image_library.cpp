#include "app/image/image_library.h"

#include <FreeImage.h>

#include "app/image/wbmp_header.h"

// Our names of the formats are the library's own numbers.
static_assert(int{kLibraryBmp} == int{FIF_BMP});
static_assert(int{kLibraryIco} == int{FIF_ICO});
static_assert(int{kLibraryJpeg} == int{FIF_JPEG});
static_assert(int{kLibraryJng} == int{FIF_JNG});
static_assert(int{kLibraryIff} == int{FIF_IFF});
static_assert(int{kLibraryMng} == int{FIF_MNG});
static_assert(int{kLibraryPbm} == int{FIF_PBM});
static_assert(int{kLibraryPcd} == int{FIF_PCD});
static_assert(int{kLibraryPcx} == int{FIF_PCX});
static_assert(int{kLibraryPgm} == int{FIF_PGM});
static_assert(int{kLibraryPng} == int{FIF_PNG});
static_assert(int{kLibraryPpm} == int{FIF_PPM});
static_assert(int{kLibraryRas} == int{FIF_RAS});
static_assert(int{kLibraryTarga} == int{FIF_TARGA});
static_assert(int{kLibraryTiff} == int{FIF_TIFF});
static_assert(int{kLibraryWbmp} == int{FIF_WBMP});
static_assert(int{kLibraryPsd} == int{FIF_PSD});
static_assert(int{kLibraryXbm} == int{FIF_XBM});
static_assert(int{kLibraryXpm} == int{FIF_XPM});
static_assert(int{kLibraryGif} == int{FIF_GIF});
static_assert(int{kLibraryFaxG3} == int{FIF_FAXG3});
static_assert(int{kLibrarySgi} == int{FIF_SGI});

namespace {

// The library is initialised once, at the first use, and ended at exit.
class ImageLibrary {
  public:
    ImageLibrary() { FreeImage_Initialise(FALSE); }
    ~ImageLibrary() { FreeImage_DeInitialise(); }
    ImageLibrary(const ImageLibrary&) = delete;
    ImageLibrary& operator=(const ImageLibrary&) = delete;
};

void EnsureInitialised() {
    static ImageLibrary library;
}

// Owns one bitmap of the library.
class LibraryBitmap {
  public:
    explicit LibraryBitmap(FIBITMAP* bitmap) : bitmap_(bitmap) {}
    ~LibraryBitmap() { Reset(nullptr); }
    LibraryBitmap(const LibraryBitmap&) = delete;
    LibraryBitmap& operator=(const LibraryBitmap&) = delete;
    FIBITMAP* get() const { return bitmap_; }
    void Reset(FIBITMAP* bitmap) {
        if (bitmap_)
            FreeImage_Unload(bitmap_);
        bitmap_ = bitmap;
    }

  private:
    FIBITMAP* bitmap_;
};

LibraryImageSize SizeOf(FIBITMAP* bitmap) {
    LibraryImageSize size;
    size.width = FreeImage_GetWidth(bitmap);
    size.height = FreeImage_GetHeight(bitmap);
    const uint64_t bits = FreeImage_GetBPP(bitmap);
    // The bitmap read and, at most, one converted to 24 bits.
    size.library_bytes =
        ((size.width * bits + 31) / 32 * 4 + (size.width * 3 + 3) / 4 * 4) * size.height;
    return size;
}

// The header alone, where the format's reader can read it without pixels:
// false when `check` refuses the size it gives.
bool HeaderPasses(FREE_IMAGE_FORMAT format, const char* path, const LibraryImageCheck& check) {
    if (format == FIF_WBMP) {
        // The library's WBMP reader believes any size, however short the file.
        const std::optional<WbmpSize> size = ReadWbmpSize(path);
        return size && check({size->width, size->height,
                              ((size->width + 31) / 32 * 4 + (size->width * 3 + 3) / 4 * 4) *
                                  size->height});
    }
    if (!FreeImage_FIFSupportsNoPixels(format))
        return true;
    const LibraryBitmap header(FreeImage_Load(format, path, FIF_LOAD_NOPIXELS));
    return !header.get() || check(SizeOf(header.get()));
}

} // namespace

bool SaveAsBmpWithImageLibrary(int format, const char* path, const char* bmp_path,
                               const LibraryImageCheck& check) {
    EnsureInitialised();
    const auto library_format = static_cast<FREE_IMAGE_FORMAT>(format);
    if (!HeaderPasses(
            library_format, path, check ? check : [](const LibraryImageSize&) { return true; }))
        return false;
    const LibraryBitmap image(FreeImage_Load(library_format, path, 0));
    if (!image.get())
        return false;
    if (check && !FreeImage_FIFSupportsNoPixels(library_format) && !check(SizeOf(image.get())))
        return false;
    if (FreeImage_GetImageType(image.get()) == FIT_BITMAP)
        return FreeImage_Save(FIF_BMP, image.get(), bmp_path, 0) != FALSE;
    // Single-channel and complex types scale to 8-bit grey; 16-bit RGB(A)
    // becomes 24-bit RGB.
    LibraryBitmap standard(FreeImage_ConvertToStandardType(image.get(), TRUE));
    if (!standard.get())
        standard.Reset(FreeImage_ConvertTo24Bits(image.get()));
    return standard.get() && FreeImage_Save(FIF_BMP, standard.get(), bmp_path, 0) != FALSE;
}
