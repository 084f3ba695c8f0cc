/*
 * Owns one GDI bitmap handle and moves its pixels between BMP files and memory. Loading and
 * creating both obtain the new handle first and only then pass it to Adopt, which frees the old
 * one, so a failed call leaves the object as it was. Saving looks the handle up with FindBitmap
 * and streams the pixels through Write24, which either copies rows that already have the file's
 * layout or converts them one by one.
 */
#include "platform/gdi/wbitmap.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/files/rewrite_file.h"
#include "platform/gdi/gdi_objects.h"

using namespace zendra::gdi;

namespace {

// Stores the low 16 bits, low byte first, whatever the host's byte order. PutU32 builds on it, so
// 54 goes out as 36 00 00 00.
void PutU16(BYTE* p, std::uint32_t v) {
    p[0] = BYTE(v), p[1] = BYTE(v >> 8);
}
void PutU32(BYTE* p, std::uint32_t v) {
    PutU16(p, v), PutU16(p + 2, v >> 16);
}

// Writes the bitmap's pixels as a bottom-up 24-bit BMP file.
bool Write24(const Bitmap& bitmap, std::FILE* file) {
    const PixelView view = bitmap.View();
    const std::uint64_t stride = DibStride(view.width, 24);
    const std::uint64_t image = stride * std::uint64_t(view.height);
    // The header's size field has 32 bits, so a larger image is refused before any byte goes out.
    if (54 + image > 0xFFFFFFFF)
        return false;
    BYTE header[54] = {'B', 'M'};
    PutU32(header + 2, std::uint32_t(54 + image));
    PutU32(header + 10, 54);
    PutU32(header + 14, 40);
    PutU32(header + 18, std::uint32_t(view.width));
    PutU32(header + 22, std::uint32_t(view.height));
    PutU16(header + 26, 1);
    PutU16(header + 28, 24);
    PutU32(header + 34, std::uint32_t(image));
    if (std::fwrite(header, 1, sizeof header, file) != sizeof header)
        return false;
    // A bottom-up 24-bit bitmap already holds the file's rows, in file
    // order; only its padding bytes, which may hold anything, are written as
    // zeros.
    const std::size_t row_bytes = 3 * std::size_t(view.width);
    if (view.bit_count == 24 && view.bottom_up && view.stride == stride) {
        // Rows that fill the stride, such as 4 pixels in 12 bytes, have no padding, so one write
        // covers the image.
        if (row_bytes == stride)
            return std::fwrite(view.bits, 1, std::size_t(image), file) == image;
        std::vector<BYTE> row(std::size_t(stride), 0);
        for (int r = 0; r < view.height; ++r) {
            std::memcpy(row.data(), view.bits + std::size_t(r) * stride, row_bytes);
            if (std::fwrite(row.data(), 1, row.size(), file) != row.size())
                return false;
        }
        return true;
    }
    std::vector<Rgb> pixels(std::size_t(view.width));
    std::vector<BYTE> row(std::size_t(stride), 0);
    // The file wants the bottom row first, so y counts down. The padding at the end of row is
    // zeroed once and never touched by the loop.
    for (int y = view.height - 1; y >= 0; --y) {
        ReadSpan(view, 0, y, view.width, pixels.data());
        for (std::size_t x = 0; x < pixels.size(); ++x) {
            row[3 * x] = pixels[x].b, row[3 * x + 1] = pixels[x].g, row[3 * x + 2] = pixels[x].r;
        }
        if (std::fwrite(row.data(), 1, row.size(), file) != row.size())
            return false;
    }
    return true;
}

} // namespace

WBitmap::~WBitmap() {
    Release();
}

// Takes ownership of the handle. It must be one FindBitmap knows, and not the one already held,
// because Release deletes that first.
void WBitmap::Adopt(HBITMAP handle) {
    Release();
    handle_ = handle;
    const Bitmap* b = FindBitmap(handle);
    width_ = b->Width();
    height_ = b->Height();
}

void WBitmap::Release() {
    if (handle_) {
        // GDI does not delete a bitmap that is still selected into a device context, so it is
        // taken out first.
        Deselect(handle_);
        DeleteObject(handle_);
    }
    handle_ = nullptr;
    width_ = height_ = 0;
}

bool WBitmap::Load(const char* path) {
    HANDLE handle =
        LoadImageA(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION);
    if (!handle)
        return false;
    Adopt(static_cast<HBITMAP>(handle));
    return true;
}

bool WBitmap::Save(const char* path) const {
    const Bitmap* b = FindBitmap(handle_);
    if (!b || !path)
        return false;
    std::FILE* file = zendra::OpenForRewrite(path);
    if (!file)
        return false;
    const bool written = Write24(*b, file);
    // CloseRewritten stands on the left of && so that the file is closed even after a failed
    // write.
    return zendra::CloseRewritten(file) && written;
}

bool WBitmap::CreateCompatible(int width, int height) {
    HDC screen = GetDC(nullptr);
    HBITMAP handle = CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(nullptr, screen);
    if (!handle)
        return false;
    Adopt(handle);
    return true;
}
