// Throughput of the 8x8 inverse DCT kernels (accurate, fast, float) and of
// the 16x16 kernel, in output samples per second, on blocks of a textured
// picture quantised at quality 75 and on flat blocks that carry only a DC
// term.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "tests/jpeg_idct/idct_fixture.h"

namespace zendra::jpeg::idct_test {
namespace {

constexpr int block_count = 512;

// The luminance table of ITU-T T.81 Annex K at quality 75 (half its values).
std::array<uint16_t, 64> quality_75_steps() {
    static const uint16_t luminance[64] = {
        16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
        14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
        18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
        49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
    std::array<uint16_t, 64> steps;
    for (int k = 0; k < 64; ++k) {
        steps[k] = static_cast<uint16_t>(std::max(1, (luminance[k] + 1) / 2));
    }
    return steps;
}

// Quantised 8x8 transforms of neighbouring blocks of a wavy, noisy picture,
// or DC-only blocks of random levels.
std::vector<std::array<Coefficient, 64>> make_blocks(bool textured,
                                                     const std::array<uint16_t, 64>& steps) {
    const double pi = std::acos(-1.0);
    std::mt19937 rng(5);
    std::normal_distribution<double> noise(0, 6);
    std::uniform_int_distribution<int> level(-120, 120);
    std::vector<std::array<Coefficient, 64>> blocks(block_count);
    for (int b = 0; b < block_count; ++b) {
        std::array<Coefficient, 64>& block = blocks[b];
        block.fill(0);
        if (!textured) {
            block[0] = static_cast<Coefficient>(8 * level(rng) / steps[0]);
            continue;
        }
        double samples[8][8];
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                const double px = (b % 32) * 8 + x, py = (b / 32) * 8 + y;
                samples[y][x] = 60 * std::sin(px / 17) * std::cos(py / 11) + noise(rng);
            }
        }
        for (int v = 0; v < 8; ++v) {
            for (int u = 0; u < 8; ++u) {
                double sum = 0;
                for (int y = 0; y < 8; ++y) {
                    for (int x = 0; x < 8; ++x) {
                        sum += samples[y][x] * std::cos((2 * x + 1) * u * pi / 16) *
                               std::cos((2 * y + 1) * v * pi / 16);
                    }
                }
                const double w = (u == 0 ? 1 : std::sqrt(2.0)) * (v == 0 ? 1 : std::sqrt(2.0));
                block[8 * v + u] =
                    static_cast<Coefficient>(std::lround(sum * w / 8 / steps[8 * v + u]));
            }
        }
    }
    return blocks;
}

void run_kernel(benchmark::State& state, const IdctCase& c, bool textured) {
    const std::array<uint16_t, 64> steps = quality_75_steps();
    const std::vector<std::array<Coefficient, 64>> blocks = make_blocks(textured, steps);
    const Multipliers multipliers = multipliers_from_steps(c.method, steps);
    ClampTable clamp_table;
    DecompressRecord record{};
    record.clamp_table = clamp_table.base();
    ComponentInfo component{};
    component.dct_multipliers = const_cast<void*>(multipliers.for_method(c.method));

    // One strip of blocks side by side, as the coefficient controller writes.
    std::vector<std::vector<Sample>> rows(c.height, std::vector<Sample>(block_count * c.width));
    std::vector<SampleRow> row_pointers;
    for (auto& row : rows) {
        row_pointers.push_back(row.data());
    }
    for (auto _ : state) {
        for (int b = 0; b < block_count; ++b) {
            c.kernel(&record, &component, blocks[b].data(), row_pointers.data(),
                     static_cast<uint32_t>(b * c.width));
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * block_count * c.width * c.height);
}

const bool registered = [] {
    for (const IdctCase& c : all_idct_cases()) {
        const std::string name = c.name;
        if (name != "8x8_integer" && name != "8x8_fast" && name != "8x8_float" && name != "16x16") {
            continue;
        }
        for (const bool textured : {true, false}) {
            const std::string label = "inverse_dct_" + name + (textured ? "/textured" : "/flat");
            benchmark::RegisterBenchmark(label.c_str(), [c, textured](benchmark::State& state) {
                run_kernel(state, c, textured);
            });
        }
    }
    return true;
}();

} // namespace
} // namespace zendra::jpeg::idct_test
