// Streams made by the engine's own compressor, and a whole decompression
// of a stream through the public calls, for round-trip tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "jpeg/common/codec_common.h"
#include "jpeg/common/error_manager.h"
#include "jpeg/compress/compress_api.h"
#include "jpeg/compress/compression_parameters.h"
#include "tests/jpeg_decompress_input/decoder_fixture.h"

namespace zendra::jpeg::test {

struct CompressSettings {
    // With the default 2x2 luma sampling an MCU covers 16x16 pixels, so 64x48 is exactly 4 by 3
    // MCUs with no partial ones at the edges.
    uint32_t width = 64;
    uint32_t height = 48;
    ColourSpace input = ColourSpace::rgb;     // greyscale, rgb or cmyk rows
    ColourSpace coded = ColourSpace::unknown; // unknown: the default for the input
    int quality = 90;
    bool progressive = false;
    bool optimise = false;
    DctMethod dct = DctMethod::accurate_integer;
    // Ignored when the coded image has a single component.
    int luma_h = 2, luma_v = 2; // sampling of component 0 (others 1x1)
    uint32_t restart_spacing = 0;
    bool arithmetic = false;
    int dc_lower = 0, dc_upper = 1, ac_threshold = 5; // arithmetic conditioning
};

// Settings changed one field at a time, so case tables read as a phrase.
inline CompressSettings progressive(CompressSettings s) {
    // The argument is a copy, so the base settings stay unchanged and calls can be nested, as in
    // restarts(optimised(s), 4).
    s.progressive = true;
    return s;
}
inline CompressSettings optimised(CompressSettings s) {
    s.optimise = true;
    return s;
}
inline CompressSettings arithmetic(CompressSettings s) {
    s.arithmetic = true;
    return s;
}
inline CompressSettings restarts(CompressSettings s, uint32_t spacing) {
    s.restart_spacing = spacing;
    return s;
}

// Any space other than greyscale and CMYK counts as three components, unknown included.
inline int components_of(ColourSpace space) {
    return space == ColourSpace::greyscale ? 1 : space == ColourSpace::cmyk ? 4 : 3;
}

// A smooth test picture with some edges, `channels` samples per pixel.
inline std::vector<uint8_t> test_picture(uint32_t width, uint32_t height, int channels) {
    // Widening the first factor makes the whole product size_t, so it does not wrap at 32 bits.
    std::vector<uint8_t> pixels(size_t{width} * height * channels);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                // The wave stays within 128 - 90 = 38 and 128 + 90 = 218, so the cast below cannot
                // overflow. The offsets by c shift its phase, which makes the channels differ.
                double v =
                    128 + 90 * std::sin((x + 3.0 * c) / 9.0) * std::cos((y + 5.0 * c) / 13.0);
                // Alternate 16x16 tiles get less contrast, which puts the edges on tile borders;
                // 38 becomes 66.6 and 218 becomes 192.6, still within a byte.
                if ((x / 16 + y / 16) % 2 == 0)
                    v = v * 0.7 + 40;
                pixels[(size_t{y} * width + x) * channels + c] = static_cast<uint8_t>(v);
            }
    return pixels;
}

// Gathers the compressed stream in memory. The compressor writes into the fixed buffer; each full
// buffer is appended to the output, and closing adds the partly filled last one. The object must
// outlive the compression that uses it.
struct StreamDestination {
    DestinationManager manager; // first, so `destination` points at it
    uint8_t buffer[4096];
    std::vector<uint8_t> output;

    static StreamDestination* of(CompressRecord* record) {
        return reinterpret_cast<StreamDestination*>(record->destination);
    }
    static void open(CompressRecord* record) {
        StreamDestination* self = of(record);
        self->output.clear();
        self->manager.next_byte = self->buffer;
        self->manager.bytes_free = sizeof(self->buffer);
    }
    static bool flush(CompressRecord* record) {
        StreamDestination* self = of(record);
        // The whole buffer is taken without consulting bytes_free, because this call means that it
        // is full.
        self->output.insert(self->output.end(), self->buffer, self->buffer + sizeof(self->buffer));
        self->manager.next_byte = self->buffer;
        self->manager.bytes_free = sizeof(self->buffer);
        // True reports that there is room again; this destination never suspends the compressor.
        return true;
    }
    static void close(CompressRecord* record) {
        StreamDestination* self = of(record);
        // Only the used part is added: with 4000 of the 4096 bytes free, 96 are appended.
        self->output.insert(self->output.end(), self->buffer,
                            self->buffer + (sizeof(self->buffer) - self->manager.bytes_free));
    }
};

// Compresses `pixels` (interleaved rows of the input colour space).
inline std::vector<uint8_t> compress_picture(const std::vector<uint8_t>& pixels,
                                             const CompressSettings& s) {
    ErrorManager errors;
    CompressRecord record{};
    record.error_manager = init_error_manager(&errors);
    // Fatal errors leave as exceptions, so a failing compression does not return a stream.
    errors.raise_fatal = throw_fatal;
    StreamDestination destination{};
    destination.manager.open_destination = StreamDestination::open;
    destination.manager.flush_full_buffer = StreamDestination::flush;
    destination.manager.close_destination = StreamDestination::close;
    create_compressor(&record, engine_api_version, sizeof(record));
    record.destination = &destination.manager;
    record.width = s.width;
    record.height = s.height;
    // The input space and component count have to be set before the defaults, which choose the
    // coded space from them.
    record.input_colour_space = s.input;
    record.input_component_count = components_of(s.input);
    set_compression_defaults(&record);
    if (s.coded != ColourSpace::unknown)
        set_jpeg_colour_space(&record, s.coded);
    set_quality_both(&record, s.quality, true);
    // This waits until the coded space is settled, since that decides the component count.
    if (record.component_count > 1) {
        record.components[0].h_sampling = s.luma_h;
        record.components[0].v_sampling = s.luma_v;
    }
    record.optimise_huffman = s.optimise;
    record.dct_kind = s.dct;
    record.restart_spacing = s.restart_spacing;
    record.arithmetic_coding = s.arithmetic;
    // Every conditioning table gets the same values, whichever ones the components use.
    for (int t = 0; t < arith_table_count; ++t) {
        record.arith_dc_lower[t] = static_cast<uint8_t>(s.dc_lower);
        record.arith_dc_upper[t] = static_cast<uint8_t>(s.dc_upper);
        record.arith_ac_threshold[t] = static_cast<uint8_t>(s.ac_threshold);
    }
    // The script comes last, when the components and the coded space are final.
    if (s.progressive)
        set_progressive_script(&record);
    begin_compression(&record, true);
    // Row pointers lead to writable samples, while the caller's pixels are const, so the rows are
    // passed from a copy.
    std::vector<uint8_t> copy = pixels;
    const size_t stride = size_t{s.width} * record.input_component_count;
    while (record.rows_accepted < record.height) {
        SampleRow row = copy.data() + record.rows_accepted * stride;
        compress_rows(&record, &row, 1);
    }
    // The output is complete only after this call, as the last partial buffer is added when the
    // destination is closed.
    finish_compression(&record);
    destroy_compressor(&record);
    return destination.output;
}

struct DecodedImage {
    uint32_t width = 0, height = 0;
    int channels = 0;
    std::vector<uint8_t> pixels;
};

// Decompresses through the public calls with the fixture's record and
// source; `setup` may change the output parameters after the header.
template <class Setup>
DecodedImage decompress_all(DecompressRecord* record, Setup&& setup, uint32_t rows_per_call = 3) {
    DecodedImage image;
    // A source that delivers the stream in pieces can suspend any stage, so each call is repeated
    // until it gets through.
    while (read_stream_header(record, true) == header_suspended) {
    }
    setup(record);
    while (!begin_decompression(record)) {
    }
    // Read only now, because the parameters changed in setup can alter the output size and channel
    // count.
    image.width = record->out_width;
    image.height = record->out_height;
    image.channels = record->colour_component_count;
    const size_t stride = size_t{image.width} * image.channels;
    image.pixels.assign(stride * image.height, 0);
    std::vector<SampleRow> rows(rows_per_call);
    int idle_calls = 0;
    while (record->output_row < record->out_height) {
        // The pointers are rebuilt for each call from the current output row. Those past the end
        // are clamped to the last row, so that they stay inside the image: with 49 rows and 48
        // done, all three point at row 48.
        for (uint32_t i = 0; i < rows_per_call; ++i)
            rows[i] =
                image.pixels.data() + std::min(record->output_row + i, image.height - 1) * stride;
        // Zero rows is a normal result while the source is suspended. Such calls are counted over
        // the whole image, and the limit turns an endless loop into a test failure.
        if (decompress_rows(record, rows.data(), rows_per_call) == 0 && ++idle_calls > 100000) {
            ADD_FAILURE() << "no rows come out";
            break;
        }
    }
    while (!finish_decompression(record)) {
    }
    return image;
}

// Offsets of the markers of a stream (outside stuffed pairs).
inline std::vector<size_t> marker_offsets(const std::vector<uint8_t>& stream) {
    std::vector<size_t> offsets;
    // Writing i + 1 < size, not i < size - 1, keeps an empty stream from wrapping the unsigned
    // bound. For fill bytes such as FF FF D9 the offset is that of the last FF.
    for (size_t i = 0; i + 1 < stream.size(); ++i)
        if (stream[i] == 0xFF && stream[i + 1] != 0 && stream[i + 1] != 0xFF)
            offsets.push_back(i);
    return offsets;
}

// Both pictures must have the same size and not be empty. A difference of 1 in every sample gives
// a mean square of 1 and about 48.1 dB; identical pictures give 99 in place of infinity.
inline double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = double(a[i]) - double(b[i]);
        sum += d * d;
    }
    const double mse = sum / static_cast<double>(a.size());
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

} // namespace zendra::jpeg::test
