// The YCbCr-to-RGB conversion tables shared in form by the colour
// deconverter and the merged upsampler, each of which builds its own.
//
// For x = i - 128: cr_to_r[i] and cb_to_b[i] are 1.402 x and 1.772 x to the
// nearest integer; cr_to_g[i] and cb_to_g[i] are -0.71414 x and -0.34414 x
// with 16 fraction bits, cb_to_g carrying the rounding half.
#pragma once

#include <cstdint>

#include "jpeg/common/engine_types.h"

namespace zendra::jpeg {

struct YccRgbTables {
    int32_t cr_to_r[256];
    int32_t cb_to_b[256];
    int32_t cr_to_g[256];
    int32_t cb_to_g[256];
};

void build_ycc_rgb_tables(YccRgbTables* tables);

// The red, green and blue offsets of one chroma pair.
struct ChromaOffsets {
    int red;
    int green;
    int blue;
};

inline ChromaOffsets chroma_offsets(const YccRgbTables& tables, Sample cb, Sample cr) {
    return {tables.cr_to_r[cr], (tables.cb_to_g[cb] + tables.cr_to_g[cr]) >> 16,
            tables.cb_to_b[cb]};
}

// Converts pixels from the start of a row to interleaved RGB, eight at a
// time, with the table values computed in SSE2 registers.
// Returns the count of pixels converted; the caller converts the rest.
// Without SSE2 it converts none.
uint32_t ycc_to_rgb_leading_pixels(const Sample* y, const Sample* cb, const Sample* cr, Sample* rgb,
                                   uint32_t width);

} // namespace zendra::jpeg
