// The BMP row reader: the ImageReader through which a compression reads a
// BMP file. begin_input parses the headers into the record and registers a
// whole-image array; the first read_rows loads every pixel row into it
// (after the engine has realised its arrays), and each read_rows hands out
// one RGB row, from the top image row down.
//
// Memory comes from the record's image pool; errors are raised through the
// record's error manager (the application's codes need
// InstallImageMessages on it).
#pragma once

#include <cstdint>

#include "app/image/image_rows.h"
#include "jpeg/jpeg.h"

namespace zendra {

struct BmpReader : ImageReader {
    jpeg::CompressRecord* compress_record; // for messages
    // Rows R, G and B of 256 entries each, entries the file does not give
    // black; null for a 24-bit file.
    jpeg::SampleArray colour_map;
    jpeg::VirtualSampleArray* image_array; // the pixel rows in file order
    uint32_t next_source_row;              // rows still to hand out
    uint32_t row_stride;                   // bytes of one file row, a multiple of 4
    int pixel_bits;                        // 8 or 24
    bool top_down;                         // the file stores the top row first
};

// A reader on `record`, allocated from its image pool; the caller sets
// `file`, then calls begin_input before begin_compression.
BmpReader* NewBmpReader(jpeg::CompressRecord* record);

} // namespace zendra
