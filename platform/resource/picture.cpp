/*
 * Turns bitmap bytes or a GDI bitmap handle into a picture and leaves the format conversion to
 * GDI. DecodeBitmap loads the bytes through an in-memory file and passes the handle to
 * PictureFromBitmap, which blits it straight into the picture's own pixel buffer. A failure on the
 * way yields null.
 */
#include "platform/resource/picture.h"

#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace zendra::res {

std::shared_ptr<const ui::Picture> PictureFromBitmap(HBITMAP bitmap) {
    BITMAP info{};
    if (!bitmap || GetObject(bitmap, sizeof info, &info) == 0)
        return nullptr;
    int width = info.bmWidth, height = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
    if (width <= 0 || height <= 0)
        return nullptr;
    auto picture = std::make_shared<ui::Picture>();
    picture->width = width;
    picture->height = height;
    picture->pixels.assign(static_cast<size_t>(width) * height, 0);
    GdiSurface target;
    target.width = width;
    target.height = height;
    target.stride = 4 * width;
    // The surface borrows the picture's buffer, so the pixels must not be resized while dest is in
    // use.
    target.pixels = reinterpret_cast<BYTE*>(picture->pixels.data());
    HDC dest = CreateSurfaceDC(&target);
    HDC source = CreateCompatibleDC(nullptr);
    bool ok = false;
    if (dest && source) {
        HGDIOBJ old = SelectObject(source, bitmap);
        ok = old && StretchBlt(dest, 0, 0, width, height, source, 0, 0, width, height, SRCCOPY);
        if (old)
            SelectObject(source, old);
    }
    if (source)
        DeleteDC(source);
    if (dest)
        DeleteDC(dest);
    if (!ok)
        return nullptr;
    // Clears the top byte of each pixel: 0xFF3070C0 becomes 0x3070C0.
    for (auto& p : picture->pixels)
        p &= 0xFFFFFF;
    return picture;
}

std::shared_ptr<const ui::Picture> DecodeBitmap(const unsigned char* data, std::size_t size) {
    // The GDI loader reads files; hand it the bytes as an anonymous one.
    int fd = memfd_create("zendra-bitmap", MFD_CLOEXEC);
    if (fd < 0)
        return nullptr;
    size_t done = 0;
    while (done < size) {
        // A write may take fewer bytes than asked for, so the loop goes on from where it stopped.
        ssize_t n = write(fd, data + done, size - done);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    std::shared_ptr<const ui::Picture> picture;
    if (done == size) {
        std::string path = "/proc/self/fd/" + std::to_string(fd);
        auto bitmap = static_cast<HBITMAP>(LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0,
                                                      LR_LOADFROMFILE | LR_CREATEDIBSECTION));
        picture = PictureFromBitmap(bitmap);
        if (bitmap)
            DeleteObject(bitmap);
    }
    // The path names this descriptor, so it has to stay open until the loader is done.
    close(fd);
    return picture;
}

} // namespace zendra::res
