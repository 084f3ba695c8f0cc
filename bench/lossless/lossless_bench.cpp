// Encode and decode times and output sizes of VKL, VKN and PNG (FreeImage,
// default and best compression) on the sample images tiled to 12 MP
// (4000 x 3000). The images come from ZENDRA_IMAGE_DIR or the shared sample
// folder; a missing image is reported and skipped.
//
//   lossless_bench --benchmark_counters_tabular=true
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <FreeImage.h>
#include <benchmark/benchmark.h>

#include "app/containers/bgr_bitmap.h"
#include "app/containers/vkl_codec.h"
#include "app/containers/vkn_codec.h"

namespace zendra {
namespace {

// Measures every codec on every sample in both directions, with each pair registered by main as
// its own benchmark. The kCodecs table gives the formats one interface, so RunEncode and RunDecode
// need no format-specific code. Both take the tiled picture from the cache in Sample, and
// RunDecode also caches the encoded file it reads. A decode result counts only if its pixels match
// the source picture.
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr const char* kSamples[] = {"photo-leaf-2560x1600.png", "photo-moss-2560x1600.png",
                                    "graphic-kokkini-3840x2160.png"};

// Rows are BgrStride(width) bytes apart, so code that walks the picture finds a row through
// BgrTopRow and does not assume 3 * width.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels; // shown-image layout
};

std::string ImageDir() {
    // getenv returns null when the variable is not set, and the shared folder is used then.
    const char* dir = std::getenv("ZENDRA_IMAGE_DIR");
    return dir ? dir : ZENDRA_SAMPLE_IMAGES;
}

// The sample tiled (wrapping around) to kWidth x kHeight.
std::optional<Image> LoadTiled(const std::string& name) {
    FIBITMAP* loaded = FreeImage_Load(FIF_PNG, (ImageDir() + "/" + name).c_str(), PNG_DEFAULT);
    if (!loaded)
        return std::nullopt;
    // The conversion returns a separate bitmap, so the loaded one is freed at once, before the
    // null check, and neither outcome leaks it.
    FIBITMAP* rgb = FreeImage_ConvertTo24Bits(loaded);
    FreeImage_Unload(loaded);
    if (!rgb)
        return std::nullopt;
    const int w = static_cast<int>(FreeImage_GetWidth(rgb));
    const int h = static_cast<int>(FreeImage_GetHeight(rgb));
    Image image{kWidth, kHeight, std::vector<uint8_t>(BgrStride(kWidth) * kHeight)};
    for (int y = 0; y < kHeight; ++y) {
        // FreeImage keeps rows bottom-up with B, G, R bytes, as the shown image.
        const uint8_t* source = FreeImage_GetScanLine(rgb, h - 1 - y % h);
        uint8_t* row = BgrTopRow(image.pixels.data(), kWidth, kHeight, y);
        // Copied pixel by pixel because the source column wraps: with w = 2560, column 3000 reads
        // column 440. Both sides use the same byte order, so no channels are swapped.
        for (int x = 0; x < kWidth; ++x)
            std::memcpy(row + 3 * x, source + 3 * (x % w), 3);
    }
    FreeImage_Unload(rgb);
    return image;
}

const Image* Sample(const std::string& name) {
    // Failed loads are cached too, as empty optionals, so a missing file is tried only once. Map
    // nodes do not move on later insertions, so the returned pointers stay valid.
    static std::map<std::string, std::optional<Image>> cache;
    auto it = cache.find(name);
    if (it == cache.end())
        it = cache.emplace(name, LoadTiled(name)).first;
    return it->second ? &*it->second : nullptr;
}

// Common shape of a format: encode signals failure with an empty vector, decode with false. decode
// also sets the size of the image it fills.
struct Codec {
    const char* name;
    std::function<std::vector<uint8_t>(const Image&)> encode; // empty on failure
    std::function<bool(const std::vector<uint8_t>&, Image&)> decode;
};

std::vector<uint8_t> SavePng(const Image& image, int flags) {
    // The final FALSE says that the rows are bottom-up, matching the layout of Image.
    FIBITMAP* bitmap = FreeImage_ConvertFromRawBits(
        const_cast<uint8_t*>(image.pixels.data()), image.width, image.height,
        static_cast<int>(BgrStride(image.width)), 24, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK,
        FI_RGBA_BLUE_MASK, FALSE);
    FIMEMORY* memory = FreeImage_OpenMemory();
    std::vector<uint8_t> file;
    if (bitmap && FreeImage_SaveToMemory(FIF_PNG, bitmap, memory, flags)) {
        BYTE* data = nullptr;
        DWORD size = 0;
        // The acquired pointer belongs to the memory stream, so the bytes are copied out before
        // the stream is closed.
        FreeImage_AcquireMemory(memory, &data, &size);
        file.assign(data, data + size);
    }
    FreeImage_CloseMemory(memory);
    if (bitmap)
        FreeImage_Unload(bitmap);
    return file;
}

bool LoadPng(const std::vector<uint8_t>& file, Image& out) {
    // The stream reads directly from the caller's buffer without copying it. The loaded bitmap
    // does not depend on the stream, which can therefore be closed before the result is checked.
    FIMEMORY* memory = FreeImage_OpenMemory(const_cast<BYTE*>(file.data()), file.size());
    FIBITMAP* bitmap = FreeImage_LoadFromMemory(FIF_PNG, memory, PNG_DEFAULT);
    FreeImage_CloseMemory(memory);
    if (!bitmap)
        return false;
    out.width = static_cast<int>(FreeImage_GetWidth(bitmap));
    out.height = static_cast<int>(FreeImage_GetHeight(bitmap));
    out.pixels.resize(BgrStride(out.width) * out.height);
    FreeImage_ConvertToRawBits(out.pixels.data(), bitmap, static_cast<int>(BgrStride(out.width)),
                               24, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK, FALSE);
    FreeImage_Unload(bitmap);
    return true;
}

// Lets a decoder that learns the size from the file allocate its own output. The callback holds a
// reference to out, which must outlive it, and the pointer it returns is valid until pixels is
// resized again.
BitmapAllocator Into(Image& out) {
    return [&out](int w, int h) {
        out.width = w;
        out.height = h;
        out.pixels.resize(BgrStride(w) * h);
        return out.pixels.data();
    };
}

// The adapters turn each codec's own result type into the common one: a missing optional becomes
// an empty vector, and any VKN result other than kDecoded becomes false. Both PNG entries share
// LoadPng, because the compression level matters only when saving.
const Codec kCodecs[] = {
    {"VKL",
     [](const Image& i) {
         return EncodeVklFile(i.pixels.data(), i.width, i.height, &Encode)
             .value_or(std::vector<uint8_t>{});
     },
     [](const std::vector<uint8_t>& f, Image& out) {
         return DecodeVklFile(f, &Decode, Into(out));
     }},
    {"VKN",
     [](const Image& i) {
         return EncodeVknFile(i.pixels.data(), i.width, i.height, &Encode)
             .value_or(std::vector<uint8_t>{});
     },
     [](const std::vector<uint8_t>& f, Image& out) {
         return DecodeVknFile(f, &Decode, Into(out)) == VknReadResult::kDecoded;
     }},
    {"PNG-default", [](const Image& i) { return SavePng(i, PNG_DEFAULT); }, LoadPng},
    {"PNG-best", [](const Image& i) { return SavePng(i, PNG_Z_BEST_COMPRESSION); }, LoadPng},
};

// Compares 3 * width bytes of each row, so differing padding bytes do not count as a mismatch.
bool SamePixels(const Image& a, const Image& b) {
    if (a.width != b.width || a.height != b.height)
        return false;
    for (int y = 0; y < a.height; ++y)
        if (std::memcmp(BgrTopRow(a.pixels.data(), a.width, a.height, y),
                        BgrTopRow(b.pixels.data(), b.width, b.height, y), 3 * a.width) != 0)
            return false;
    return true;
}

void RunEncode(benchmark::State& state, const Codec& codec, const std::string& sample) {
    const Image* image = Sample(sample);
    if (!image)
        return state.SkipWithError(("missing " + sample).c_str());
    std::vector<uint8_t> file;
    for (auto _ : state) {
        file = codec.encode(*image);
        benchmark::DoNotOptimize(file.data());
    }
    // Checked after the loop to keep the test out of the timing; file holds the result of the last
    // iteration.
    if (file.empty())
        return state.SkipWithError("encode failed");
    state.counters["bytes"] = static_cast<double>(file.size());
    // For 12 million pixels, a file of 18000000 bytes gives 12 bits per pixel, half of the raw 24.
    state.counters["bits_per_pixel"] = 8.0 * file.size() / (double(image->width) * image->height);
}

void RunDecode(benchmark::State& state, const Codec& codec, const std::string& sample) {
    const Image* image = Sample(sample);
    if (!image)
        return state.SkipWithError(("missing " + sample).c_str());
    // Encoded once per codec and image: the best PNG takes many seconds.
    static std::map<std::string, std::vector<uint8_t>> files;
    // The static map serves all codecs and samples, so the key needs both names. It also outlives
    // repeated calls of this function, which the library makes while it settles on an iteration
    // count.
    const std::string key = std::string(codec.name) + "/" + sample;
    if (!files.count(key))
        files[key] = codec.encode(*image);
    const std::vector<uint8_t>& file = files[key];
    // Kept outside the loop so that later iterations can reuse the pixel storage.
    Image decoded;
    for (auto _ : state) {
        if (!codec.decode(file, decoded))
            return state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(decoded.pixels.data());
    }
    // Comparing after the loop leaves the check untimed; it covers the last decoded image.
    if (!SamePixels(decoded, *image))
        return state.SkipWithError("decoded pixels differ");
    state.counters["bytes"] = static_cast<double>(file.size());
}

} // namespace
} // namespace zendra

int main(int argc, char** argv) {
    // FreeImage is set up before any benchmark can load a sample and shut down only after all of
    // them have run.
    FreeImage_Initialise(FALSE);
    for (const char* sample : zendra::kSamples)
        for (const zendra::Codec& codec : zendra::kCodecs) {
            const std::string name = std::string(codec.name) + "/" + sample;
            // Three samples, four codecs and two directions make 24 benchmarks.
            for (const char* direction : {"encode", "decode"}) {
                const bool encode = std::strcmp(direction, "encode") == 0;
                // The body runs later, in RunSpecifiedBenchmarks, after these loops have ended.
                // Holding codec by reference works because kCodecs has static storage; sample and
                // encode are copied. Times are wall-clock, with at least one second per
                // measurement.
                benchmark::RegisterBenchmark((name + "/" + direction).c_str(),
                                             [&codec, sample, encode](benchmark::State& state) {
                                                 if (encode)
                                                     zendra::RunEncode(state, codec, sample);
                                                 else
                                                     zendra::RunDecode(state, codec, sample);
                                             })
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime()
                    ->MinTime(1.0);
            }
        }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    FreeImage_DeInitialise();
    return 0;
}
