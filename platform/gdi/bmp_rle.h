// Run-length decoding of BMP pixel data (BI_RLE8 and BI_RLE4). The data is a
// sequence of byte pairs, rows from the bottom up:
//   n c        n > 0: n pixels of index c (RLE4: the two nibbles of c in turn)
//   0 0        end of row: next row, column 0
//   0 1        end of bitmap
//   0 2 dx dy  move right dx columns and up dy rows
//   0 n ...    n >= 3: n literal indices (RLE4: two per byte), padded to an
//              even number of bytes
#pragma once

#include <cstddef>

#include "platform/gdi/win_types.h"

namespace zendra::gdi {

// Decodes into bottom-up rows of `bits` (4 or 8) bits per pixel. Pixels the
// data skips keep their value. False, with the rows partly written, when a
// run or a move leaves the bitmap or the data ends before end of bitmap.
bool DecodeRle(const BYTE* data, std::size_t size, int bits, BYTE* rows, std::size_t stride,
               int width, int height);

} // namespace zendra::gdi
