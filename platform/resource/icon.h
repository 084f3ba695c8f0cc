// Icon files as the resources hold them:
//
//   0  ICONDIR: reserved 0, type 1, count (16-bit little-endian each)
//   6  ICONDIRENTRY per image: width, height, colours, reserved (a byte
//      each), planes, bits per pixel (16-bit), size, offset (32-bit)
//   image: a 40-byte BITMAPINFOHEADER whose height is twice the icon's, the
//      colour table, the colour rows bottom-up, then the 1-bit AND mask rows
//      bottom-up, every row padded to 4 bytes
//
// Only the first image is read, and only at 8 bits per pixel. The result is
// 0xAARRGGBB with alpha 0 where the mask is set.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/ui/window.h"

namespace zendra::res {

std::shared_ptr<const ui::Picture> DecodeIcon(const unsigned char* data, std::size_t size);

} // namespace zendra::res
