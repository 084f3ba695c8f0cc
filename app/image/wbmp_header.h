// The header of a WBMP (type 0) file, read by us because the image
// library's reader cannot read it alone and trusts whatever size it claims:
//
//   type            multi-byte integer, 0
//   fixed header    one byte; bit 7 set: extension headers follow, of the
//                   kind in bits 5-6 (0: multi-byte bit field; 3: parameter
//                   and value pairs, each byte giving their lengths in bits
//                   4-6 and 0-3, bit 7 set while another pair follows)
//   width, height   multi-byte integers (7 bits a byte, high bit: more)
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
