// Creates the modules of one compression in their fixed order and writes the
// start of the stream.
#include "jpeg/compress/compress_init.h"

namespace zendra::jpeg {

void select_compress_modules(CompressRecord* record) {
    init_compress_master(record);
    if (!record->raw_input) {
        init_colour_converter(record);
        init_downsampler(record);
        init_preprocess_controller(record, false);
    }
    init_forward_dct(record);
    if (record->arithmetic_coding)
        init_arithmetic_encoder(record);
    else if (record->progressive)
        init_progressive_huffman_encoder(record);
    else
        init_huffman_encoder(record);
    init_compress_coefficient_controller(record,
                                         record->scan_count > 1 || record->optimise_huffman);
    init_compress_main_controller(record, false);
    init_marker_writer(record);
    record->memory_manager->realize_virtual_arrays(record);
    record->marker_writer->write_stream_start(record);
}

} // namespace zendra::jpeg
