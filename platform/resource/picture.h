// Decoding of bitmap and icon resources into pictures a window can show.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/gdi/gdi.h"
#include "platform/ui/window.h"

namespace zendra::res {

// A BMP file's bytes (any layout the GDI loader reads); null when damaged.
std::shared_ptr<const ui::Picture> DecodeBitmap(const unsigned char* data, std::size_t size);
// The pixels of a GDI bitmap, top row first; null for a bad handle.
std::shared_ptr<const ui::Picture> PictureFromBitmap(HBITMAP bitmap);

} // namespace zendra::res
