/*
 * Loads a bitmap file as a section and, unless the caller asked to keep that, copies its pixels
 * into a 32-bit bitmap and deletes the section.
 */
#include <cstdio>

#include "platform/gdi/bmp_loader.h"
#include "platform/gdi/gdi_objects.h"

using namespace zendra::gdi;

namespace {

// A 32-bit bitmap compatible with the display holding the section's pixels.
HBITMAP ToDisplayBitmap(HBITMAP section) {
    const Bitmap& from = *FindBitmap(section);
    DibFormat format;
    format.width = from.Width();
    // Height() drops the sign, so the copy is stored bottom up whatever the source order. The
    // picture stays upright because both views count rows from the top.
    format.height = from.Height();
    format.bits = 32;
    HBITMAP handle = NewBitmap(format, false);
    if (!handle)
        return nullptr;
    const PixelView in = from.View();
    // The writer keeps a reference to this view, so it must outlive the writer.
    const PixelView out = FindBitmap(handle)->View();
    std::vector<Rgb> row(std::size_t(in.width));
    PixelWriter writer(out);
    for (int y = 0; y < in.height; ++y) {
        ReadSpan(in, 0, y, in.width, row.data());
        writer.WriteSpan(0, y, in.width, row.data());
    }
    return handle;
}

} // namespace

HANDLE LoadImageA(HINSTANCE, LPCSTR name, UINT type, int cx, int cy, UINT flags) {
    // Only bitmap files at their own size; there are no resources to load from.
    if (!name || type != IMAGE_BITMAP || !(flags & LR_LOADFROMFILE) || cx != 0 || cy != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::FILE* file = std::fopen(name, "rb");
    if (!file) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    FileSource source(file);
    HBITMAP section = LoadBmp(source);
    std::fclose(file);
    if (!section || (flags & LR_CREATEDIBSECTION))
        return section;
    HBITMAP display = ToDisplayBitmap(section);
    // The section goes even when the conversion failed, so a null result leaves no bitmap behind.
    DeleteObject(section);
    return display;
}
