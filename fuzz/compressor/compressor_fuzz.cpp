// Fuzz target of the compressor: the first bytes choose the image size, the
// input and stream colour spaces, quality, sampling factors, scaling, DCT,
// smoothing, restarts, Huffman optimisation and the progressive script; the
// rest are the samples (repeated to fill the image). A stream the compressor
// finishes must decompress again to the frame size it wrote.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/support/piece_source.h"
#include "jpeg/jpeg.h"

namespace {

using namespace zendra::jpeg;

// Compress and SetParameters take at most 14 bytes, with four components. Samples start at this
// fixed offset however many were taken.
constexpr size_t kParameterBytes = 16;

// The compressed stream collected in memory.
struct MemoryDestination {
    DestinationManager manager; // first, so `destination` points at it
    uint8_t buffer[512];
    std::vector<uint8_t> output;

    static MemoryDestination* of(CompressRecord* record) {
        // The cast holds only while manager is the first member and record->destination points at
        // it.
        return reinterpret_cast<MemoryDestination*>(record->destination);
    }
    static void open(CompressRecord* record) {
        MemoryDestination* self = of(record);
        self->output.clear();
        self->manager.next_byte = self->buffer;
        self->manager.bytes_free = sizeof self->buffer;
    }
    static bool flush(CompressRecord* record) {
        MemoryDestination* self = of(record);
        // Takes all 512 bytes without looking at bytes_free, so it must be called only when the
        // buffer is full.
        self->output.insert(self->output.end(), self->buffer, self->buffer + sizeof self->buffer);
        self->manager.next_byte = self->buffer;
        self->manager.bytes_free = sizeof self->buffer;
        return true;
    }
    static void close(CompressRecord* record) {
        MemoryDestination* self = of(record);
        // Appends only the used part: with 500 bytes free, the last 12 bytes are added.
        self->output.insert(self->output.end(), self->buffer,
                            self->buffer + (sizeof self->buffer - self->manager.bytes_free));
    }
};

void Quiet(CodecCommon*, int) {}

// An error manager whose fatal path throws and which keeps warnings quiet.
ErrorManager* QuietErrors(ErrorManager* errors) {
    init_error_manager(errors);
    errors->raise_fatal = throw_engine_error;
    errors->report = Quiet;
    return errors;
}

// Parameters taken one byte at a time from the front of the input.
struct Parameters {
    const uint8_t* bytes;
    size_t at = 0;
    // There is no bounds check here; the size test in LLVMFuzzerTestOneInput keeps the reads
    // inside the input.
    uint8_t Next() { return bytes[at++]; }
};

const ColourSpace kSpaces[] = {ColourSpace::greyscale, ColourSpace::rgb, ColourSpace::ycbcr,
                               ColourSpace::cmyk, ColourSpace::ycck};

// Runs after set_compression_defaults, overriding its choices. The number of sampling bytes
// follows component_count, so later options shift: the scale is byte 7 for one component and byte
// 10 for four, counting from 0.
void SetParameters(CompressRecord* record, Parameters& p) {
    const uint8_t coded = p.Next();
    // The top bit decides whether to override the default space: 0x83 is 131, and 131 % 5 = 1
    // picks rgb.
    if (coded & 0x80)
        set_jpeg_colour_space(record, kSpaces[coded % 5]);
    const uint8_t quality = p.Next();
    // The low seven bits give a quality from 0 to 127, so values above 100 are tried too.
    set_quality_both(record, quality & 0x7F, (quality & 0x80) != 0);
    const uint8_t chroma = p.Next();
    if (chroma & 0x80)
        set_quality_chroma(record, chroma & 0x7F, false);
    for (int c = 0; c < record->component_count && c < 4; ++c) {
        const uint8_t sampling = p.Next();
        // Two bits for each factor, giving 1 to 4: a byte of 6 sets horizontal 3 and vertical 2.
        record->components[c].h_sampling = 1 + (sampling & 3);
        record->components[c].v_sampling = 1 + ((sampling >> 2) & 3);
    }
    const uint8_t scale = p.Next();
    // Both terms run from 1 to 16; 0x7F gives 16/8.
    record->scale_numerator = 1 + (scale & 15);
    record->scale_denominator = 1 + (scale >> 4);
    const uint8_t flags = p.Next();
    // The remainder uses the whole byte, so the flag bits also move the DCT choice: 13 gives kind
    // 1 with Huffman optimisation and the progressive script.
    record->dct_kind = static_cast<DctMethod>(flags % 3);
    record->optimise_huffman = (flags & 4) != 0;
    if (flags & 8)
        set_progressive_script(record);
    record->ccir601_cosited = (flags & 16) != 0;
    record->write_jfif = (flags & 32) != 0;
    const uint8_t smoothing = p.Next();
    record->smoothing = smoothing & 0x80 ? smoothing & 0x7F : 0;
    const uint8_t restart = p.Next();
    // One byte sets either a restart interval in rows, 0 to 7, or a spacing of 0 to 127, never
    // both.
    if (restart & 0x80)
        record->restart_rows = restart & 7;
    else
        record->restart_spacing = restart;
}

// Returns true only when finish_compression came back without throwing; width and height are
// written only then. The stream is handed over either way, possibly cut short.
bool Compress(const uint8_t* data, size_t size, std::vector<uint8_t>& stream, uint32_t& width,
              uint32_t& height) {
    Parameters p{data};
    ErrorManager errors;
    CompressRecord record{};
    // Attached before create_compressor, so that a fatal error raised there is already thrown and
    // caught below.
    record.error_manager = QuietErrors(&errors);
    MemoryDestination destination{};
    destination.manager.open_destination = MemoryDestination::open;
    destination.manager.flush_full_buffer = MemoryDestination::flush;
    destination.manager.close_destination = MemoryDestination::close;
    bool finished = false;
    try {
        create_compressor(&record, engine_api_version, sizeof record);
        record.destination = &destination.manager;
        record.width = 1 + p.Next() % 48;
        record.height = 1 + p.Next() % 48;
        record.input_colour_space = kSpaces[p.Next() % 5];
        record.input_component_count = colour_space_components(record.input_colour_space);
        set_compression_defaults(&record);
        SetParameters(&record, p);
        begin_compression(&record, true);
        const size_t stride = size_t{record.width} * record.input_component_count;
        std::vector<uint8_t> row(stride);
        const size_t samples = size - kParameterBytes;
        size_t next = 0;
        while (record.rows_accepted < record.height) {
            // The position carries over between rows: with 3 samples and a 4-byte row, the first
            // row takes 0, 1, 2, 0 and the next starts at 1. The test for no samples also avoids a
            // remainder by zero.
            for (uint8_t& sample : row)
                sample = samples == 0 ? 128 : data[kParameterBytes + next++ % samples];
            SampleRow pointer = row.data();
            compress_rows(&record, &pointer, 1);
        }
        finish_compression(&record);
        // The frame size is kept rather than the input size, since scaling can make the two
        // differ.
        width = record.frame_width;
        height = record.frame_height;
        finished = true;
    } catch (const EngineError&) {
    }
    // Outside the try block, so the record is released after a refusal as well.
    destroy_compressor(&record);
    stream = std::move(destination.output);
    return finished;
}

// Decodes the whole stream; false when the decompressor refuses it or the
// size differs from the frame the compressor wrote.
bool DecodesTo(const std::vector<uint8_t>& stream, uint32_t width, uint32_t height) {
    ErrorManager errors;
    DecompressRecord record{};
    record.error_manager = QuietErrors(&errors);
    zendra::fuzz::PieceSource source{};
    // A piece size of 0 turns off piecewise feeding, so the calls below have no retry loops for
    // suspension.
    source.Install(stream.data(), stream.size(), 0);
    bool same = false;
    try {
        create_decompressor(&record, engine_api_version, sizeof record);
        record.source = &source.manager;
        read_stream_header(&record, true);
        begin_decompression(&record);
        // One row is enough, as each decoded row overwrites the last: the pixels are not compared.
        std::vector<uint8_t> rows(size_t{record.out_width} * record.colour_component_count);
        SampleRow pointer = rows.data();
        while (record.output_row < record.out_height)
            decompress_rows(&record, &pointer, 1);
        finish_decompression(&record);
        // Reached only after the whole stream has decoded; any fatal error leaves the result
        // false.
        same = record.width == width && record.height == height;
    } catch (const EngineError&) {
    }
    destroy_decompressor(&record);
    return same;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kParameterBytes)
        return 0;
    std::vector<uint8_t> stream;
    uint32_t width = 0;
    uint32_t height = 0;
    // Parameters the compressor refuses are a normal outcome and skip the decode. Only a finished
    // stream that fails to decode to its frame size aborts, which libFuzzer reports as a crash.
    if (Compress(data, size, stream, width, height) && !DecodesTo(stream, width, height))
        std::abort();
    return 0;
}
