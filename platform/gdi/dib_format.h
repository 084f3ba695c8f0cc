// The layout of a device-independent bitmap as the stand-in keeps it, and
// the parser of the info headers that describe one (in a BITMAPINFO block or
// in a BMP file):
//
//   offset  size  field (little-endian)
//   0       4     header size: 12 (core), 40, 52, 56, 108 or 124
//   core:   2+2+2+2 width, height (unsigned), planes, bits per pixel
//   others: 4+4+2+2 width, height (negative: rows top-down), planes, bits
//           4 compression, 4 image size, 4+4 pixels per metre, 4 colours
//           used, 4 colours important; from 52 bytes on the red, green and
//           blue masks follow at 40, 44, 48 (and alpha at 52, not used)
//   then    the three masks when the header has 40 bytes and BI_BITFIELDS,
//           then the colour table: RGBTRIPLEs after a core header, RGBQUADs
//           otherwise; 2^bits entries (or "colours used") up to 8 bits.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gdi/gdi.h"

namespace zendra::gdi {

// The largest pixel block a bitmap may have: what a 32-bit process could map.
constexpr std::uint64_t kMaxPixelBytes = 0x7FFFFFFF;

struct DibFormat {
    std::int64_t width = 0;
    std::int64_t height = 0; // negative: rows top-down in memory
    int planes = 1;
    int bits = 0;
    DWORD compression = BI_RGB;
    DWORD masks[3] = {0, 0, 0};  // red, green, blue; set for 16 and 32 bits
    std::vector<RGBQUAD> colors; // the entries given, at most 2^bits
    DWORD clr_used = 0;
    DWORD clr_important = 0;
    LONG x_pels_per_meter = 0;
    LONG y_pels_per_meter = 0;
    DWORD size_image = 0; // compressed size of an RLE file
};

enum class ParseResult { kOk, kBad, kUnsupported };

// Parses an info header and what follows it from `bytes` (`size` bytes from
// the start of the header). A colour table cut short by `size` keeps the
// entries that are there; a header or masks cut short are bad. Planes,
// widths and heights are checked by CheckFormat, not here.
// `end` receives the offset just past the colour table.
ParseResult ParseDibHeader(const BYTE* bytes, std::size_t size, DibFormat& format,
                           std::size_t& end);

// Whether a section of this format can be made: 1, 4, 8, 16, 24 or 32 bits,
// BI_RGB (or BI_BITFIELDS at 16 and 32 bits with contiguous masks inside
// the pixel), a positive width, a non-zero height and a pixel block within
// kMaxPixelBytes. Fills in the masks of 16 and 32 bits BI_RGB.
DWORD CheckFormat(DibFormat& format); // ERROR_SUCCESS or the error code

// Bytes of one row, padded to 4 bytes (64-bit: no wrap for any int width).
constexpr std::uint64_t DibStride(std::int64_t width, int bits) {
    return (std::uint64_t(width) * std::uint64_t(bits) + 31) / 32 * 4;
}

} // namespace zendra::gdi
