// The writer's public constructor: it needs the output size before the
// decompression begins, so it asks the decompressor for it first.
#include "app/image/bmp_writer.h"

namespace zendra {

BmpWriter* NewBmpWriter(jpeg::DecompressRecord* record, bool os2_header) {
    jpeg::compute_output_dimensions(record);
    return NewBmpWriterForSize(record, os2_header);
}

} // namespace zendra
