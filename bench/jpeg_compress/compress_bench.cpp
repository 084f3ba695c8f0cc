// Compression speed on a 12-megapixel photograph (4000 x 3000, tiled from
// the sample photographs, or a synthetic image when they are not there):
// the VKM container's settings, and baseline 4:2:0 at quality 90 with the
// integer DCT, with standard and with optimised Huffman tables and with
// arithmetic coding, sequential and progressive. Reports megapixels per
// second and the stream size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "app/containers/vkm_settings.h"
#include "bench/support/sample_photos.h"
#include "jpeg/jpeg.h"

namespace {

using namespace zendra::jpeg;

// Runs the compressor over one in-memory RGB image under six settings and reports speed and output
// size. compress_photo drives each run: it creates a new record, loads the defaults, lets apply
// change them, feeds the rows and destroys the record, all inside the timed loop. The output goes
// to a CountingDestination, which reuses one buffer and keeps only a byte count, so no file access
// is measured. The image is built once by test_image and shared by all the benchmarks.
constexpr uint32_t image_width = 4000;
constexpr uint32_t image_height = 3000;

// The photographs tiled in turn over the whole image, or smooth gradients
// with texture when there are none.
const Photo& test_image() {
    // Built on the first call, which compress_photo makes before its timed loop, so loading and
    // tiling are not measured.
    static const Photo image = [] {
        Photo out;
        out.width = image_width;
        out.height = image_height;
        out.pixels.resize(size_t{image_width} * image_height * 3);
        const std::vector<Photo> photos = load_photos();
        for (uint32_t y = 0; y < image_height; ++y) {
            for (uint32_t x = 0; x < image_width; ++x) {
                uint8_t* p = out.pixels.data() + (size_t{y} * image_width + x) * 3;
                if (photos.empty()) {
                    // Noise of 0 to 4; the unsigned products may wrap without harm. At x = 1, y =
                    // 0 it is 7919 % 5 = 4, which gives red 4 and green 8.
                    const uint32_t noise = (x * 7919u + y * 104729u) % 5u;
                    p[0] = static_cast<uint8_t>((x / 16 + noise) & 255);
                    p[1] = static_cast<uint8_t>((y / 12 + 2 * noise) & 255);
                    p[2] = static_cast<uint8_t>(((x + y) / 28 + noise) & 255);
                    continue;
                }
                // The photograph changes every 2560 columns and 1600 rows. With two photographs, x
                // = 3000, y = 0 picks index 1, and x = 3000, y = 2000 picks (1 + 1) % 2 = 0. The
                // modulo on the coordinates below repeats a photograph that is smaller than its
                // tile.
                const Photo& photo = photos[(x / 2560 + y / 1600) % photos.size()];
                const uint8_t* q = photo.pixels.data() +
                                   (size_t{y % photo.height} * photo.width + x % photo.width) * 3;
                p[0] = q[0];
                p[1] = q[1];
                p[2] = q[2];
            }
        }
        return out;
    }();
    return image;
}

// Counts the stream's bytes and drops them.
struct CountingDestination {
    // Must stay the first member: the callbacks cast the address of this manager back to the
    // enclosing CountingDestination, which works only at offset zero.
    DestinationManager manager;
    std::vector<uint8_t> buffer = std::vector<uint8_t>(65536);
    uint64_t bytes = 0;

    CountingDestination() {
        // Resets the count, because one destination serves every iteration and the size of each
        // stream must start from zero.
        manager.open_destination = [](CompressRecord* r) {
            auto* self = reinterpret_cast<CountingDestination*>(r->destination);
            self->bytes = 0;
            self->manager.next_byte = self->buffer.data();
            self->manager.bytes_free = static_cast<uint32_t>(self->buffer.size());
        };
        // Counts the whole buffer as used, then hands the same memory back, overwriting the old
        // bytes.
        manager.flush_full_buffer = [](CompressRecord* r) {
            auto* self = reinterpret_cast<CountingDestination*>(r->destination);
            self->bytes += self->buffer.size();
            benchmark::DoNotOptimize(self->buffer.data());
            self->manager.next_byte = self->buffer.data();
            self->manager.bytes_free = static_cast<uint32_t>(self->buffer.size());
            return true;
        };
        // Adds the last, partly filled buffer: with 65000 bytes still free, 65536 - 65000 = 536
        // are counted.
        manager.close_destination = [](CompressRecord* r) {
            auto* self = reinterpret_cast<CountingDestination*>(r->destination);
            self->bytes += self->buffer.size() - self->manager.bytes_free;
        };
    }
};

enum class Settings {
    vkm,
    baseline,
    baseline_optimised,
    progressive,
    arithmetic,
    arithmetic_progressive
};

// Expects a record that already holds the defaults. The vkm case returns early so that the quality
// and coding choices below do not override what SetVkmCompression chose.
void apply(CompressRecord* record, Settings settings) {
    if (settings == Settings::vkm) {
        (void)SetVkmCompression(record);
        return;
    }
    set_quality_both(record, 90, true);
    record->optimise_huffman = settings == Settings::baseline_optimised;
    record->arithmetic_coding =
        settings == Settings::arithmetic || settings == Settings::arithmetic_progressive;
    if (settings == Settings::progressive || settings == Settings::arithmetic_progressive)
        set_progressive_script(record);
}

void compress_photo(benchmark::State& state, Settings settings) {
    const Photo& image = test_image();
    // Row pointers into the shared image, set up once outside the timing. The const_cast is there
    // because SampleRow points to mutable samples.
    std::vector<SampleRow> rows(image.height);
    for (uint32_t y = 0; y < image.height; ++y)
        rows[y] = const_cast<uint8_t*>(image.pixels.data()) + size_t{y} * image.width * 3;
    ErrorManager errors;
    CountingDestination destination;
    uint64_t bytes = 0;
    for (auto _ : state) {
        CompressRecord record{};
        record.error_manager = init_error_manager(&errors);
        create_compressor(&record, engine_api_version, sizeof(CompressRecord));
        // The input format is set before the defaults are loaded, and apply comes after them so
        // that its choices are the ones that remain.
        record.input_colour_space = ColourSpace::rgb;
        record.input_component_count = 3;
        set_compression_defaults(&record);
        record.width = image.width;
        record.height = image.height;
        apply(&record, settings);
        record.destination = &destination.manager;
        begin_compression(&record, true);
        // The marker is written between begin_compression and the first row, ahead of the image
        // data.
        if (settings == Settings::vkm)
            WriteVkmMarker(&record);
        // Each call resumes at rows_accepted, so a call that takes fewer than 16 rows loses none
        // of them.
        while (record.rows_accepted < record.height)
            compress_rows(&record, rows.data() + record.rows_accepted, 16);
        finish_compression(&record);
        destroy_compressor(&record);
        // Overwritten on each pass, so the counter shows the size of one stream and not a sum over
        // iterations.
        bytes = destination.bytes;
    }
    const double megapixels = double(image.width) * image.height / 1e6;
    // kIsRate divides by the elapsed time: 10 iterations of 12 megapixels in 2 seconds give 60
    // MP/s.
    state.counters["MP/s"] = benchmark::Counter(
        megapixels * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_CompressVkmSettings(benchmark::State& state) {
    compress_photo(state, Settings::vkm);
}
void BM_CompressBaselineQ90(benchmark::State& state) {
    compress_photo(state, Settings::baseline);
}
// Differs from BM_CompressBaselineQ90 only in optimise_huffman, so the two results show what
// optimised tables cost in time and save in bytes.
void BM_CompressBaselineQ90Optimised(benchmark::State& state) {
    compress_photo(state, Settings::baseline_optimised);
}

void BM_CompressProgressiveQ90(benchmark::State& state) {
    compress_photo(state, Settings::progressive);
}
void BM_CompressArithmeticQ90(benchmark::State& state) {
    compress_photo(state, Settings::arithmetic);
}
// Turns on both arithmetic_coding and the progressive script, with the same quality as the other
// Q90 runs.
void BM_CompressArithmeticProgressiveQ90(benchmark::State& state) {
    compress_photo(state, Settings::arithmetic_progressive);
}

BENCHMARK(BM_CompressVkmSettings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressBaselineQ90)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressBaselineQ90Optimised)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressProgressiveQ90)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressArithmeticQ90)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressArithmeticProgressiveQ90)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
