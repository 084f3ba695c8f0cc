// Fuzz target of the decompressor: any bytes as a JPEG stream. The first two
// bytes choose the options (scale, DCT method, smoothing, upsampling;
// whether the input arrives in small pieces so that the suspension paths
// run; the output: plain rows, colour-mapped rows from either quantiser
// with a dither and a colour count, raw rows, or buffered passes); the rest
// is the stream. Frames whose coefficients would pass the memory cap are
// only read to their header.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/support/piece_source.h"
#include "jpeg/jpeg.h"

namespace {

using namespace zendra::jpeg;
using zendra::fuzz::PieceSource;

constexpr uint64_t max_samples = uint64_t{1} << 22;

void count_only(CodecCommon* record, int level) {
    if (level < 0)
        record->error_manager->warning_count++;
}

// What the second option byte asks of the output.
enum class OutputMode { rows, one_pass, two_pass, raw, buffered, buffered_colours, grey_colours };

OutputMode output_mode(uint8_t feeding) {
    constexpr OutputMode modes[8] = {OutputMode::rows,         OutputMode::one_pass,
                                     OutputMode::two_pass,     OutputMode::raw,
                                     OutputMode::buffered,     OutputMode::buffered_colours,
                                     OutputMode::grey_colours, OutputMode::rows};
    return modes[(feeding >> 4) & 7];
}

void read_rows(DecompressRecord* record) {
    const size_t stride = size_t{record->out_width} * record->pixel_component_count;
    std::vector<uint8_t> rows(stride * 4);
    SampleRow pointers[4];
    for (int i = 0; i < 4; ++i)
        pointers[i] = rows.data() + stride * i;
    while (record->output_row < record->out_height)
        decompress_rows(record, pointers, 4);
}

void read_raw_rows(DecompressRecord* record) {
    RawRowBuffers buffers(record);
    while (record->output_row < record->out_height)
        decompress_raw_rows(record, buffers.arrays.data(), buffers.mcu_height);
}

// One output pass per scan, at most eight, a new colour map for each.
void read_buffered_passes(DecompressRecord* record) {
    for (int pass = 0; pass < 8; ++pass) {
        if (record->reduce_colours)
            record->colour_map = nullptr;
        while (!begin_output_pass(record, record->input_scan_index)) {
        }
        read_rows(record);
        while (!end_output_pass(record)) {
        }
        if (is_input_complete(record) && record->output_scan_index == record->input_scan_index)
            return;
    }
}

void decode(DecompressRecord* record, uint8_t options, uint8_t feeding) {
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
    const OutputMode mode = output_mode(feeding);
    record->raw_output = mode == OutputMode::raw;
    record->buffered_mode = mode == OutputMode::buffered || mode == OutputMode::buffered_colours;
    if (mode == OutputMode::one_pass || mode == OutputMode::two_pass ||
        mode == OutputMode::buffered_colours || mode == OutputMode::grey_colours) {
        record->reduce_colours = true;
        record->two_pass_quantizing = mode != OutputMode::one_pass;
        record->dithering = static_cast<DitherMode>(feeding % 3);
        record->desired_colour_count = 256 >> ((feeding >> 1) & 7);
        if (mode == OutputMode::grey_colours)
            record->output_colour_space = ColourSpace::greyscale;
    }
    while (!begin_decompression(record)) {
    }
    if (record->raw_output)
        read_raw_rows(record);
    else if (record->buffered_mode)
        read_buffered_passes(record);
    else
        read_rows(record);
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
        decode(&record, options, feeding);
    } catch (const EngineError&) {
    }
    destroy_decompressor(&record);
    return 0;
}
