#include "app/image/image_library.h"

#include <FreeImage.h>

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

} // namespace

bool SaveAsBmpWithImageLibrary(int format, const char* path, const char* bmp_path) {
    EnsureInitialised();
    const LibraryBitmap image(FreeImage_Load(static_cast<FREE_IMAGE_FORMAT>(format), path, 0));
    if (!image.get())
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
