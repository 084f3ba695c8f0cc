// The RGB to YCbCr conversion of whole runs of pixels by arithmetic, giving
// exactly the results of the colour converter's table (each table entry is
// its constant times the sample, with the rounding terms folded in):
//   Y  = ( 19595 R + 38470 G +  7471 B + 32768) >> 16
//   Cb = (-11059 R - 21709 G + 32768 B + 8421375) >> 16
//   Cr = ( 32768 R - 27439 G -  5329 B + 8421375) >> 16
#pragma once

#include <cstdint>

namespace zendra::jpeg {

// Converts `count` pixels given as separate R, G and B samples; Cb and Cr
// are left out when `cb` is null.
void convert_rgb_planes(const uint8_t* r, const uint8_t* g, const uint8_t* b, uint32_t count,
                        uint8_t* y, uint8_t* cb, uint8_t* cr);

// Splits `count` interleaved RGB pixels into separate R, G and B samples.
void split_rgb(const uint8_t* pixels, uint32_t count, uint8_t* r, uint8_t* g, uint8_t* b);

} // namespace zendra::jpeg
