// The BMP row writer: the ImageWriter through which a decompression writes
// a BMP file. Rows arrive top-down; each is stored in its final byte order
// in a whole-image array, and end_output writes the headers, the colour
// map and the rows bottom row first.
//
// Memory comes from the record's image pool; errors are raised through the
// record's error manager (the application's codes need
// InstallImageMessages on it). The caller closes the file.
#pragma once

#include <cstdint>

#include "app/image/image_rows.h"
#include "jpeg/jpeg.h"

namespace zendra {

struct BmpWriter : ImageWriter {
    bool os2_header; // a 12-byte OS/2 1.x info header instead of the 40-byte one
    jpeg::VirtualSampleArray* image_array; // the image, top row first, rows in file form
    uint32_t row_bytes;                    // pixel bytes of one row
    uint32_t row_stride;                   // row_bytes rounded up to a multiple of 4
    uint32_t row_padding;                  // row_stride - row_bytes
    uint32_t current_row;                  // rows stored so far
};

// A writer for the record's stream, whose header has been read: computes
// the output size with the decompressor's compute_output_dimensions, then
// builds the writer as NewBmpWriterForSize does. Call it before
// begin_decompression; the caller sets `file`.
BmpWriter* NewBmpWriter(jpeg::DecompressRecord* record, bool os2_header);

// The writer for the output the record already describes: `out_width`,
// `out_height`, `output_colour_space`, `reduce_colours`, the density fields
// and, for colour-mapped output, `colour_map`, `colour_component_count` and
// `actual_colour_count`. Allocated from the image pool; its whole-image
// array must be realised before the first write_rows.
BmpWriter* NewBmpWriterForSize(jpeg::DecompressRecord* record, bool os2_header);

} // namespace zendra
