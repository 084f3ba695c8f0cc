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

#include "jpeg/common/codec_common.h"
#include "jpeg/common/engine_error.h"
#include "jpeg/common/error_manager.h"
#include "jpeg/decompress/decompress_api.h"
#include "jpeg/decompress/marker_reader.h"
#include "jpeg/decompress/raw_row_buffers.h"

namespace {

using namespace zendra::jpeg;

constexpr uint64_t max_samples = uint64_t{1} << 22;

// Hands out the stream `piece` bytes per refill, suspending once before
// each piece; after the data an end-of-image marker.
struct PieceSource {
    SourceManager manager; // first, so `source` points at it
    const uint8_t* data;
    size_t size;
    size_t arrived;
    size_t piece;
    const uint8_t end_marker[2] = {0xFF, 0xD9};

    static PieceSource* of(DecompressRecord* record) {
        return reinterpret_cast<PieceSource*>(record->source);
    }
    size_t next_offset() const {
        if (manager.next_byte == nullptr)
            return 0;
        if (manager.next_byte >= end_marker && manager.next_byte <= end_marker + 2)
            return size;
        return static_cast<size_t>(manager.next_byte - data) + manager.bytes_left;
    }
    static void open(DecompressRecord*) {}
    static bool refill(DecompressRecord* record) {
        PieceSource* src = of(record);
        const size_t start = src->next_offset();
        if (start >= src->arrived && src->arrived < src->size) {
            src->arrived =
                src->size - src->arrived < src->piece ? src->size : src->arrived + src->piece;
            return false;
        }
        if (start >= src->size) {
            src->manager.next_byte = src->end_marker;
            src->manager.bytes_left = 2;
            return true;
        }
        src->manager.next_byte = src->data + start;
        src->manager.bytes_left = static_cast<uint32_t>(src->arrived - start);
        return true;
    }
    static void skip(DecompressRecord* record, int count) {
        PieceSource* src = of(record);
        while (count > 0) {
            if (src->manager.bytes_left == 0) {
                src->arrived = src->size; // skipping cannot suspend
                refill(record);
            }
            const uint32_t n = static_cast<uint32_t>(count) < src->manager.bytes_left
                                   ? static_cast<uint32_t>(count)
                                   : src->manager.bytes_left;
            src->manager.next_byte += n;
            src->manager.bytes_left -= n;
            count -= static_cast<int>(n);
        }
    }
    static void close(DecompressRecord*) {}
};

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
    source.data = data + 2;
    source.size = size - 2;
    source.piece = feeding < 128 ? source.size + 1 : 1 + (feeding & 15);
    source.arrived = feeding < 128 ? source.size : 0;
    source.manager.open_source = PieceSource::open;
    source.manager.refill = PieceSource::refill;
    source.manager.skip_bytes = PieceSource::skip;
    source.manager.resync_after_restart = resynchronize_at_restart;
    source.manager.close_source = PieceSource::close;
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
