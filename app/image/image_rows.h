// The application's row interfaces to the JPEG engine: an `ImageReader`
// hands a compression its input rows, an `ImageWriter` takes the rows a
// decompression returns. Each is a record of operations that a file-format
// module fills in (bmp_reader.h, bmp_writer.h); the caller sets `file` and
// drives the operations in order.
#pragma once

#include <cstdint>
#include <cstdio>

#include "jpeg/jpeg.h"

namespace zendra {

struct ImageReader {
    // Reads the file's headers and sets the record's image fields.
    using BeginInput = void (*)(jpeg::CompressRecord* record, ImageReader* reader);
    // Places the next rows into `row_buffer` and returns how many.
    using ReadRows = uint32_t (*)(jpeg::CompressRecord* record, ImageReader* reader);
    using EndInput = void (*)(jpeg::CompressRecord* record, ImageReader* reader);

    BeginInput begin_input;
    ReadRows read_rows; // set by begin_input
    EndInput end_input;
    std::FILE* file; // the caller's open stream; the caller closes it
    jpeg::SampleArray row_buffer;
    uint32_t row_buffer_height;
};

struct ImageWriter {
    using BeginOutput = void (*)(jpeg::DecompressRecord* record, ImageWriter* writer);
    // Takes `row_count` rows (at most `row_buffer_height`) from `row_buffer`.
    using WriteRows = void (*)(jpeg::DecompressRecord* record, ImageWriter* writer,
                               uint32_t row_count);
    // Finishes the file.
    using EndOutput = void (*)(jpeg::DecompressRecord* record, ImageWriter* writer);

    BeginOutput begin_output;
    WriteRows write_rows;
    EndOutput end_output;
    std::FILE* file;              // the caller's open stream; the caller closes it
    jpeg::SampleArray row_buffer; // where the decompressor puts its rows
    uint32_t row_buffer_height;
};

} // namespace zendra
