// The header of a WBMP (type 0) file, read by us because the image
// library's reader cannot read it alone and trusts whatever size it claims:
//
//   type            multi-byte integer, 0
//   fixed header    one byte, 0 (extension headers are refused: readers
//                   disagree on them, and a disagreement on where the
//                   size starts lets a short file claim any size)
//   width, height   multi-byte integers (7 bits a byte, high bit: more),
//                   here of at most four bytes
//   pixels          rows of (width + 7) / 8 bytes, one bit a pixel
#pragma once

#include <cstdint>
#include <optional>

struct WbmpSize {
    uint64_t width = 0;
    uint64_t height = 0;
};

// The size a WBMP file at `path` claims, when its header reads whole and
// the file is long enough to hold the pixels it claims; otherwise none.
[[nodiscard]] std::optional<WbmpSize> ReadWbmpSize(const char* path);
