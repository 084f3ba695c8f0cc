// Throughput of the 8x8 forward DCT kernels of the three methods and of the
// 16x16 kernel, over a band of random samples one block row high.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "tests/jpeg_fdct/forward_dct_test_support.h"

namespace {

using namespace zendra::jpeg;

constexpr int band_width = 1024;

// A band of `height` rows of random samples and their row pointers.
struct Band {
    explicit Band(int height) : samples(static_cast<std::size_t>(height) * band_width) {
        std::mt19937 rng(1);
        std::uniform_int_distribution<int> sample(0, 255);
        for (auto& s : samples)
            s = static_cast<std::uint8_t>(sample(rng));
        for (int y = 0; y < height; ++y)
            rows.push_back(samples.data() + static_cast<std::size_t>(y) * band_width);
    }
    std::vector<std::uint8_t> samples;
    std::vector<std::uint8_t*> rows;
};

template <class Workspace, class Kernel>
void run_band(benchmark::State& state, Kernel kernel, int size) {
    const Band band(size);
    Workspace workspace[64];
    for (auto _ : state) {
        for (std::uint32_t col = 0; col < band_width; col += static_cast<std::uint32_t>(size)) {
            kernel(workspace, band.rows.data(), col);
            benchmark::DoNotOptimize(workspace);
        }
        benchmark::ClobberMemory();
    }
    const std::int64_t blocks = band_width / size;
    state.SetItemsProcessed(state.iterations() * blocks);
    state.SetBytesProcessed(state.iterations() * blocks * size * size);
}

void BM_forward_dct_8x8_integer(benchmark::State& state) {
    run_band<std::int32_t>(state, forward_dct_8x8_integer, 8);
}
void BM_forward_dct_8x8_fast(benchmark::State& state) {
    run_band<std::int32_t>(state, forward_dct_8x8_fast, 8);
}
void BM_forward_dct_8x8_float(benchmark::State& state) {
    run_band<float>(state, forward_dct_8x8_float, 8);
}
void BM_forward_dct_16x16(benchmark::State& state) {
    run_band<std::int32_t>(state, forward_dct_16x16, 16);
}

BENCHMARK(BM_forward_dct_8x8_integer);
BENCHMARK(BM_forward_dct_8x8_fast);
BENCHMARK(BM_forward_dct_8x8_float);
BENCHMARK(BM_forward_dct_16x16);

} // namespace

BENCHMARK_MAIN();
