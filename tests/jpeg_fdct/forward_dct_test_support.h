// Sample blocks, the kernel table and the double-precision reference DCT
// shared by the forward DCT kernel tests.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "jpeg/dct/forward_dct_kernels.h"

namespace zendra::test {

using Coefficients = std::array<double, 64>;

// A width x height block of samples at column `left` of rows that carry
// `right` guard columns after it, with `below` guard rows under it. Each row
// is a heap block of its own and the pointer array ends with the last row,
// so a read beyond them trips the address sanitizer.
class SampleImage {
  public:
    SampleImage(int width, int height, int left = 3, int right = 0, int below = 0,
                std::uint8_t guard = 0)
        : width_(width), height_(height), left_(left),
          rows_(static_cast<std::size_t>(height + below),
                std::vector<std::uint8_t>(static_cast<std::size_t>(left + width + right), guard)) {
        for (auto& row : rows_)
            pointers_.push_back(row.data());
    }

    int width() const { return width_; }
    int height() const { return height_; }
    std::uint8_t& at(int y, int x) { return rows_[y][left_ + x]; }
    std::uint8_t at(int y, int x) const { return rows_[y][left_ + x]; }
    std::uint8_t* const* rows() const { return pointers_.data(); }
    std::uint32_t start_col() const { return static_cast<std::uint32_t>(left_); }

    template <class F> void fill(F value) {
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                at(y, x) = static_cast<std::uint8_t>(value(x, y));
    }

  private:
    int width_, height_, left_;
    std::vector<std::vector<std::uint8_t>> rows_;
    std::vector<std::uint8_t*> pointers_;
};

enum class Method { accurate, fast, floating };

struct KernelCase {
    std::string name;
    int width, height;
    Method method;
    jpeg::ForwardDctKernel kernel;        // integer kernels
    jpeg::ForwardDctFloatKernel kernel_f; // floating-point kernel
    double bound;                         // largest error against the reference
    // Largest error on blocks whose rows are all the same: with no fraction
    // bits kept between the passes (12x12 to 15x15) every row value carries
    // the same rounding, so the DC row of the column pass adds up to 32 / W
    // to the final half unit.
    double equal_rows_bound;
};

inline void PrintTo(const KernelCase& kernel, std::ostream* os) {
    *os << kernel.name;
}

// All 34 kernels.
const std::vector<KernelCase>& all_kernels();

// Runs a kernel on a workspace full of garbage and returns its 64 outputs.
Coefficients run_kernel(const KernelCase& kernel, const SampleImage& image);

// out(v, u) = 64 / (W * H) * sum (s - 128) a_W(u, x) a_H(v, y) for the
// lowest min(W, 8) x min(H, 8) frequencies, 0 elsewhere; times s(u) * s(v)
// for the fast and floating-point methods.
Coefficients reference_dct(const KernelCase& kernel, const SampleImage& image);

} // namespace zendra::test
