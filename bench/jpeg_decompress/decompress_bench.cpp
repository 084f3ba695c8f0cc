// Decoding 12-megapixel streams (4000 x 3000, the sample photographs tiled
// as in the compression benchmark) written by the engine's own compressor: the VKM container's
// stream (progressive, optimised, quality 100 with gain 8001, float DCT, 2x2 luma, decoded with the
// float DCT at 8/8 with the gains), and quality-90 4:2:0 streams decoded with the defaults:
// baseline, progressive Huffman, and arithmetic-coded sequential and progressive; the baseline
// stream also into 256 colours with the one-pass quantiser and ordered dither or the two-pass
// quantiser and Floyd-Steinberg dither. The rate counter is in pixels per second on one core.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/containers/mxlq_marker.h"
#include "app/containers/vkm_settings.h"
#include "bench/support/sample_photos.h"
#include "jpeg/jpeg.h"

namespace zendra::jpeg {
namespace {

constexpr uint32_t picture_width = 4000;
constexpr uint32_t picture_height = 3000;

// Smooth shading, edges and some fine texture, so the entropy data is
// neither trivial nor noise: the picture when no photograph is found.
void synthetic_picture(std::vector<uint8_t>& pixels) {
    uint32_t noise = 12345;
    for (uint32_t y = 0; y < picture_height; ++y) {
        for (uint32_t x = 0; x < picture_width; ++x) {
            noise = noise * 1103515245 + 12345;
            const int grain = static_cast<int>((noise >> 16) & 15) - 8;
            for (int c = 0; c < 3; ++c) {
                double v = 128 + 70 * std::sin((x + 40.0 * c) / 97.0) * std::cos(y / 61.0 + c);
                if (((x / 150) + (y / 110)) % 3 == 0)
                    v = 0.6 * v + 60;
                v += 20 * std::sin(x / 5.0 + y / 7.0) + grain;
                pixels[(size_t{y} * picture_width + x) * 3 + c] =
                    static_cast<uint8_t>(std::fmin(255.0, std::fmax(0.0, v)));
            }
        }
    }
}

// The sample photographs (photo-*.png in ZENDRA_IMAGE_DIR or the shared
// images beside the source tree) tiled over the picture, as the compression
// benchmark tiles them.
std::vector<uint8_t> make_picture() {
    std::vector<uint8_t> pixels(size_t{picture_width} * picture_height * 3);
    const std::vector<Photo> photos = load_photos();
    if (photos.empty()) {
        synthetic_picture(pixels);
        return pixels;
    }
    for (uint32_t y = 0; y < picture_height; ++y) {
        for (uint32_t x = 0; x < picture_width; ++x) {
            const Photo& photo = photos[(x / 2560 + y / 1600) % photos.size()];
            const uint8_t* from =
                &photo.pixels[(size_t{y % photo.height} * photo.width + x % photo.width) * 3];
            std::copy(from, from + 3, &pixels[(size_t{y} * picture_width + x) * 3]);
        }
    }
    return pixels;
}

enum class Stream { vkm, baseline, progressive, arithmetic, arithmetic_progressive };

std::vector<uint8_t> compress(const std::vector<uint8_t>& pixels, Stream kind) {
    const bool vkm = kind == Stream::vkm;
    char* bytes = nullptr;
    size_t size = 0;
    std::FILE* file = open_memstream(&bytes, &size);
    ErrorManager errors;
    CompressRecord record{};
    record.error_manager = init_error_manager(&errors);
    create_compressor(&record, engine_api_version, sizeof(record));
    use_file_destination(&record, file);
    record.width = picture_width;
    record.height = picture_height;
    record.input_colour_space = ColourSpace::rgb;
    record.input_component_count = 3;
    set_compression_defaults(&record);
    if (vkm) {
        (void)SetVkmCompression(&record);
    } else {
        set_quality_both(&record, 90, true);
        record.components[0].h_sampling = 2;
        record.components[0].v_sampling = 2;
        record.arithmetic_coding =
            kind == Stream::arithmetic || kind == Stream::arithmetic_progressive;
        if (kind == Stream::progressive || kind == Stream::arithmetic_progressive)
            set_progressive_script(&record);
    }
    begin_compression(&record, true);
    if (vkm)
        WriteVkmMarker(&record);
    std::vector<uint8_t> copy = pixels;
    const size_t stride = size_t{picture_width} * 3;
    while (record.rows_accepted < record.height) {
        SampleRow row = copy.data() + size_t{record.rows_accepted} * stride;
        compress_rows(&record, &row, 1);
    }
    finish_compression(&record);
    destroy_compressor(&record);
    std::fclose(file);
    std::vector<uint8_t> stream(bytes, bytes + size);
    std::free(bytes);
    if (vkm)
        stream[0] = 'D';
    return stream;
}

const std::vector<uint8_t>& stream(Stream kind) {
    static const std::vector<uint8_t> picture = make_picture();
    static std::vector<uint8_t> streams[5];
    std::vector<uint8_t>& bytes = streams[static_cast<int>(kind)];
    if (bytes.empty())
        bytes = compress(picture, kind);
    return bytes;
}

// How the decoded rows come out.
enum class Output { full_colour, one_pass_ordered, two_pass_diffused };

// One whole decompression from memory through a file source, 16 rows a
// call as a caller's row buffer takes them.
void decompress(const std::vector<uint8_t>& bytes, bool vkm, Output mode,
                std::vector<uint8_t>& output) {
    std::FILE* file = fmemopen(const_cast<uint8_t*>(bytes.data()), bytes.size(), "rb");
    ErrorManager errors;
    DecompressRecord record{};
    record.error_manager = init_error_manager(&errors);
    create_decompressor(&record, engine_api_version, sizeof(record));
    use_file_source(&record, file);
    if (vkm)
        set_marker_saving(&record, kMxlqMarkerCode, kMxlqSaveLimit);
    read_stream_header(&record, true);
    if (vkm) {
        ApplyVkmDecodeSettings(&record);
        if (const SavedMarker* mxlq = FindMxlqMarker(record.saved_markers))
            ApplyMxlqMarker(&record, *mxlq);
    }
    if (mode != Output::full_colour) {
        record.reduce_colours = true;
        record.desired_colour_count = 256;
        record.two_pass_quantizing = mode == Output::two_pass_diffused;
        record.dithering =
            mode == Output::two_pass_diffused ? DitherMode::error_diffusion : DitherMode::ordered;
    }
    begin_decompression(&record);
    const size_t stride = size_t{record.out_width} * record.pixel_component_count;
    output.resize(stride * record.out_height);
    constexpr uint32_t rows_per_call = 16;
    SampleRow rows[rows_per_call];
    while (record.output_row < record.out_height) {
        for (uint32_t i = 0; i < rows_per_call; ++i)
            rows[i] =
                output.data() + std::min(record.output_row + i, record.out_height - 1) * stride;
        decompress_rows(&record, rows, rows_per_call);
    }
    finish_decompression(&record);
    destroy_decompressor(&record);
    std::fclose(file);
}

void run(benchmark::State& state, Stream kind, Output mode = Output::full_colour) {
    const bool vkm = kind == Stream::vkm;
    const std::vector<uint8_t>& bytes = stream(kind);
    std::vector<uint8_t> output;
    for (auto _ : state) {
        decompress(bytes, vkm, mode, output);
        benchmark::DoNotOptimize(output.data());
    }
    state.counters["MP/s"] = benchmark::Counter(double(picture_width) * picture_height * 1e-6,
                                                benchmark::Counter::kIsIterationInvariantRate);
    state.counters["stream_MB"] = double(bytes.size()) * 1e-6;
}

void BM_DecodeVkmStream(benchmark::State& state) {
    run(state, Stream::vkm);
}
void BM_DecodeBaselineQ90_420(benchmark::State& state) {
    run(state, Stream::baseline);
}
void BM_DecodeProgressiveQ90_420(benchmark::State& state) {
    run(state, Stream::progressive);
}
void BM_DecodeArithmeticQ90_420(benchmark::State& state) {
    run(state, Stream::arithmetic);
}
void BM_DecodeArithmeticProgressiveQ90_420(benchmark::State& state) {
    run(state, Stream::arithmetic_progressive);
}
void BM_DecodeBaselineQ90_420_OnePassOrdered256(benchmark::State& state) {
    run(state, Stream::baseline, Output::one_pass_ordered);
}
void BM_DecodeBaselineQ90_420_TwoPassDiffused256(benchmark::State& state) {
    run(state, Stream::baseline, Output::two_pass_diffused);
}

BENCHMARK(BM_DecodeVkmStream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeBaselineQ90_420)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeProgressiveQ90_420)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeArithmeticQ90_420)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeArithmeticProgressiveQ90_420)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeBaselineQ90_420_OnePassOrdered256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeBaselineQ90_420_TwoPassDiffused256)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zendra::jpeg
