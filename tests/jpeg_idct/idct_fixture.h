// Runs one inverse DCT kernel on one block the way the decompressor does:
// a clamp table laid out as the decompression master builds it, a
// multiplier table as the inverse DCT manager builds it for the kernel's
// method, and output rows with guard bytes around the block.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <vector>

#include "jpeg/common/decompress_record.h"
#include "jpeg/dct/inverse_dct_kernels.h"

namespace zendra::jpeg::idct_test {

enum class IdctMethod { accurate, fast, floating };

struct IdctCase {
    const char* name;
    InverseDctKernel kernel;
    int width;
    int height;
    IdctMethod method;
};

inline void PrintTo(const IdctCase& c, std::ostream* os) {
    *os << c.name;
}

inline const std::vector<IdctCase>& all_idct_cases() {
    using M = IdctMethod;
    static const std::vector<IdctCase> cases = {
        {"1x1", inverse_dct_1x1, 1, 1, M::accurate},
        {"2x2", inverse_dct_2x2, 2, 2, M::accurate},
        {"3x3", inverse_dct_3x3, 3, 3, M::accurate},
        {"4x4", inverse_dct_4x4, 4, 4, M::accurate},
        {"5x5", inverse_dct_5x5, 5, 5, M::accurate},
        {"6x6", inverse_dct_6x6, 6, 6, M::accurate},
        {"7x7", inverse_dct_7x7, 7, 7, M::accurate},
        {"8x8_integer", inverse_dct_8x8_integer, 8, 8, M::accurate},
        {"8x8_fast", inverse_dct_8x8_fast, 8, 8, M::fast},
        {"8x8_float", inverse_dct_8x8_float, 8, 8, M::floating},
        {"9x9", inverse_dct_9x9, 9, 9, M::accurate},
        {"10x10", inverse_dct_10x10, 10, 10, M::accurate},
        {"11x11", inverse_dct_11x11, 11, 11, M::accurate},
        {"12x12", inverse_dct_12x12, 12, 12, M::accurate},
        {"13x13", inverse_dct_13x13, 13, 13, M::accurate},
        {"14x14", inverse_dct_14x14, 14, 14, M::accurate},
        {"15x15", inverse_dct_15x15, 15, 15, M::accurate},
        {"16x16", inverse_dct_16x16, 16, 16, M::accurate},
        {"16x8", inverse_dct_16x8, 16, 8, M::accurate},
        {"14x7", inverse_dct_14x7, 14, 7, M::accurate},
        {"12x6", inverse_dct_12x6, 12, 6, M::accurate},
        {"10x5", inverse_dct_10x5, 10, 5, M::accurate},
        {"8x4", inverse_dct_8x4, 8, 4, M::accurate},
        {"6x3", inverse_dct_6x3, 6, 3, M::accurate},
        {"4x2", inverse_dct_4x2, 4, 2, M::accurate},
        {"2x1", inverse_dct_2x1, 2, 1, M::accurate},
        {"8x16", inverse_dct_8x16, 8, 16, M::accurate},
        {"7x14", inverse_dct_7x14, 7, 14, M::accurate},
        {"6x12", inverse_dct_6x12, 6, 12, M::accurate},
        {"5x10", inverse_dct_5x10, 5, 10, M::accurate},
        {"4x8", inverse_dct_4x8, 4, 8, M::accurate},
        {"3x6", inverse_dct_3x6, 3, 6, M::accurate},
        {"2x4", inverse_dct_2x4, 2, 4, M::accurate},
        {"1x2", inverse_dct_1x2, 1, 2, M::accurate},
    };
    return cases;
}

// 256 zeros, 0..255, 384 × 255, 384 zeros, 0..127; the kernels get a pointer
// to the start of the second segment.
class ClampTable {
  public:
    ClampTable() {
        static_assert(clamp_table_size == 1408 && clamp_table_zero_offset == 256);
        for (int i = 0; i < 256; ++i) {
            bytes_[256 + i] = static_cast<uint8_t>(i);
        }
        for (int i = 512; i < 896; ++i) {
            bytes_[i] = 255;
        }
        for (int i = 0; i < 128; ++i) {
            bytes_[1280 + i] = static_cast<uint8_t>(i);
        }
    }
    Sample* base() { return bytes_.data() + clamp_table_zero_offset; }

  private:
    std::array<Sample, clamp_table_size> bytes_{};
};

// The multiplier table of a method, in the interpretations the kernels use.
struct Multipliers {
    std::array<int32_t, 64> integer{};
    std::array<float, 64> real{};
    // The accurate kernels' table, made from `integer` when asked for.
    mutable AccurateMultipliers accurate{};
    const void* for_method(IdctMethod method) const {
        switch (method) {
        case IdctMethod::accurate:
            std::copy(integer.begin(), integer.end(), accurate.steps);
            pack_accurate_multipliers(&accurate);
            return &accurate;
        case IdctMethod::fast:
            return integer.data();
        case IdctMethod::floating:
            break;
        }
        return real.data();
    }
};

// Built from quantisation steps as the inverse DCT manager builds them
// without gains.
inline Multipliers multipliers_from_steps(IdctMethod method,
                                          const std::array<uint16_t, 64>& steps) {
    static const double float_factors[8] = {1.0, 1.387039845, 1.306562965, 1.175875602,
                                            1.0, 0.785694958, 0.541196100, 0.275899379};
    Multipliers m;
    for (int k = 0; k < 64; ++k) {
        const int r = k / 8, c = k % 8;
        const double pi = std::acos(-1.0);
        auto a = [pi](int i) { return i == 0 ? 1.0 : std::sqrt(2.0) * std::cos(i * pi / 16); };
        switch (method) {
        case IdctMethod::accurate:
            m.integer[k] = steps[k];
            break;
        case IdctMethod::fast: {
            const auto scale = static_cast<int32_t>(std::lround(a(r) * a(c) * 16384));
            m.integer[k] = (steps[k] * scale + 2048) >> 12;
            break;
        }
        case IdctMethod::floating:
            m.real[k] = static_cast<float>(steps[k] * float_factors[r] * float_factors[c]);
            break;
        }
    }
    return m;
}

struct IdctOutput {
    std::vector<int> samples; // width × height, row-major
    bool guards_intact = true;
};

// Runs the kernel into rows filled with `sentinel`, block starting at
// column `start`, with one row more than the block and 4 guard bytes after
// it; reports whether every byte outside the block kept the sentinel.
inline IdctOutput run_idct(const IdctCase& c, const int16_t* coefficients, const void* multipliers,
                           uint8_t sentinel = 0xA5, uint32_t start = 3) {
    static ClampTable clamp_table;
    DecompressRecord record{};
    record.clamp_table = clamp_table.base();
    ComponentInfo component{};
    component.dct_multipliers = const_cast<void*>(multipliers);

    const size_t row_bytes = start + c.width + 4;
    std::vector<std::vector<uint8_t>> rows(c.height + 1, std::vector<uint8_t>(row_bytes, sentinel));
    std::vector<uint8_t*> row_pointers;
    for (auto& row : rows) {
        row_pointers.push_back(row.data());
    }
    c.kernel(&record, &component, coefficients, row_pointers.data(), start);

    IdctOutput out;
    for (int m = 0; m <= c.height; ++m) {
        for (size_t i = 0; i < row_bytes; ++i) {
            const bool inside = m < c.height && i >= start && i < start + c.width;
            if (inside) {
                out.samples.push_back(rows[m][i]);
            } else if (rows[m][i] != sentinel) {
                out.guards_intact = false;
            }
        }
    }
    return out;
}

} // namespace zendra::jpeg::idct_test
