// The writer's public constructor: it needs the output size before the
// decompression begins, so it asks the decompressor for it first.
#include "app/image/bmp_writer.h"

namespace zendra::jpeg {
// Public call of the decompressor (state 202): sets out_width, out_height
// and the output component counts from the header and the scale.
void compute_output_dimensions(DecompressRecord* record);
} // namespace zendra::jpeg

namespace zendra {

BmpWriter* NewBmpWriter(jpeg::DecompressRecord* record, bool os2_header) {
    jpeg::compute_output_dimensions(record);
    return NewBmpWriterForSize(record, os2_header);
}

} // namespace zendra
