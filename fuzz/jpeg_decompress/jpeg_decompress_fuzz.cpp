// Fuzz target of the decompressor: any bytes as a JPEG stream. The first two
// bytes choose the options (scale, DCT method, smoothing, upsampling, and
// whether the input arrives in small pieces so that the suspension paths
// run); the rest is the stream. Frames whose coefficients would pass the
// memory cap are only read to their header.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/support/piece_source.h"
#include "jpeg/common/codec_common.h"
#include "jpeg/common/engine_error.h"
#include "jpeg/common/error_manager.h"
#include "jpeg/decompress/decompress_api.h"
#include "jpeg/decompress/marker_reader.h"

namespace {

using namespace zendra::jpeg;
using zendra::fuzz::PieceSource;

constexpr uint64_t max_samples = uint64_t{1} << 22;

void count_only(CodecCommon* record, int level) {
    if (level < 0)
        record->error_manager->warning_count++;
}

void decode(DecompressRecord* record, uint8_t options) {
    while (read_stream_header(record, true) == header_suspended) {
    }
    const uint64_t samples =
        uint64_t{record->width} * record->height * static_cast<uint64_t>(record->component_count);
    if (samples > max_samples)
        return;
    record->scale_numerator = 1 + (options & 15);
    record->scale_denominator = 8;
    record->dct_kind = static_cast<DctMethod>((options >> 4) % 3);
    record->interblock_smoothing = (options & 0x40) == 0;
    record->triangle_upsampling = (options & 0x80) == 0;
    while (!begin_decompression(record)) {
    }
    std::vector<uint8_t> rows(size_t{record->out_width} * record->colour_component_count * 4);
    SampleRow pointers[4];
    for (int i = 0; i < 4; ++i)
        pointers[i] = rows.data() + size_t{record->out_width} * record->colour_component_count * i;
    while (record->output_row < record->out_height)
        decompress_rows(record, pointers, 4);
    while (!finish_decompression(record)) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const uint8_t options = data[0];
    const uint8_t feeding = data[1];
    ErrorManager errors;
    DecompressRecord record{};
    record.error_manager = init_error_manager(&errors);
    errors.raise_fatal = throw_engine_error;
    errors.report = count_only;
    PieceSource source{};
    source.Install(data + 2, size - 2, feeding < 128 ? 0 : 1 + (feeding & 15));
    try {
        create_decompressor(&record, engine_api_version, sizeof(record));
        set_marker_saving(&record, 0xE9, 512);
        record.source = &source.manager;
        decode(&record, options);
    } catch (const EngineError&) {
    }
    destroy_decompressor(&record);
    return 0;
}
