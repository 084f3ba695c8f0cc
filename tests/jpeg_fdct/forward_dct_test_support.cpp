/*
 * Holds the table of kernels with their error bounds, runs an entry on a sample image and computes
 * what it ought to return. An entry's method steers both paths: it selects the function pointer
 * and workspace type for the run, and whether the reference is multiplied by the extra scale
 * factors. Both paths return 64 doubles with frequency (v, u) at index 8 * v + u, so tests can
 * compare them position by position without knowing the method.
 */
#include "tests/jpeg_fdct/forward_dct_test_support.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zendra::test {

using namespace zendra::jpeg;

namespace {

// The name doubles as lookup key and test name. Bounds are given explicitly where 2.5 does not
// fit: 12x12 with equal rows can be off by 32 / 12 = 2.67 plus a final 0.5, or 3.17, hence 3.2.
KernelCase accurate(int width, int height, ForwardDctKernel kernel, double bound = 2.5,
                    double equal_rows_bound = 2.5) {
    return {std::to_string(width) + "x" + std::to_string(height),
            width,
            height,
            Method::accurate,
            kernel,
            nullptr,
            bound,
            equal_rows_bound};
}

// The single-pass kernels are exact: only the reference's own rounding.
constexpr double exact = 1e-9;

// a_N(k, x): 1 for k = 0, else sqrt2 * cos((2x + 1) k pi / 2N).
double basis(int n, int k, int x) {
    // For n = 2 and k = 1 this is 1 at x = 0 and -1 at x = 1, a plain sum and difference, which is
    // why the 2-point kernels can be held to the exact bound.
    return k == 0 ? 1.0
                  : std::numbers::sqrt2 * std::cos((2 * x + 1) * k * std::numbers::pi / (2 * n));
}

// s(k) of the fast and floating-point methods.
double aan_scale(int k) {
    return k == 0 ? 1.0 : std::numbers::sqrt2 * std::cos(k * std::numbers::pi / 16);
}

} // namespace

// Built on the first call and unchanged afterwards, so references to its entries stay valid for
// the whole run.
const std::vector<KernelCase>& all_kernels() {
    // The fast kernel's 8-bit constants are off by up to 0.33% and each of
    // its truncated products by up to one unit (the worst of 20000 blocks was
    // 18); the floating-point kernel rounds to single precision only.
    static const std::vector<KernelCase> kernels = {
        accurate(1, 1, forward_dct_1x1, exact, exact),
        accurate(2, 2, forward_dct_2x2, exact, exact),
        accurate(3, 3, forward_dct_3x3),
        accurate(4, 4, forward_dct_4x4),
        accurate(5, 5, forward_dct_5x5),
        accurate(6, 6, forward_dct_6x6),
        accurate(7, 7, forward_dct_7x7),
        accurate(8, 8, forward_dct_8x8_integer),
        accurate(9, 9, forward_dct_9x9),
        accurate(10, 10, forward_dct_10x10),
        accurate(11, 11, forward_dct_11x11),
        accurate(12, 12, forward_dct_12x12, 2.5, 3.2),
        accurate(13, 13, forward_dct_13x13, 2.5, 3.0),
        accurate(14, 14, forward_dct_14x14, 2.5, 2.8),
        accurate(15, 15, forward_dct_15x15, 2.5, 2.7),
        accurate(16, 16, forward_dct_16x16),
        accurate(16, 8, forward_dct_16x8),
        accurate(14, 7, forward_dct_14x7),
        accurate(12, 6, forward_dct_12x6),
        accurate(10, 5, forward_dct_10x5),
        accurate(8, 4, forward_dct_8x4),
        accurate(6, 3, forward_dct_6x3),
        accurate(4, 2, forward_dct_4x2),
        accurate(2, 1, forward_dct_2x1, exact, exact),
        accurate(8, 16, forward_dct_8x16),
        accurate(7, 14, forward_dct_7x14),
        accurate(6, 12, forward_dct_6x12),
        accurate(5, 10, forward_dct_5x10),
        accurate(4, 8, forward_dct_4x8),
        accurate(3, 6, forward_dct_3x6),
        accurate(2, 4, forward_dct_2x4),
        accurate(1, 2, forward_dct_1x2, exact, exact),
        {"8x8_fast", 8, 8, Method::fast, forward_dct_8x8_fast, nullptr, 24.0, 24.0},
        {"8x8_float", 8, 8, Method::floating, nullptr, forward_dct_8x8_float, 0.01, 0.01},
    };
    return kernels;
}

Coefficients run_kernel(const KernelCase& kernel, const SampleImage& image) {
    Coefficients out{};
    // Branches on the method because each entry leaves the pointer of the other kind null.
    if (kernel.method == Method::floating) {
        float workspace[64];
        // A position the kernel fails to write keeps this huge value and cannot pass for a cleared
        // 0.
        std::fill(std::begin(workspace), std::end(workspace), 1.0e30f);
        kernel.kernel_f(workspace, image.rows(), image.start_col());
        std::copy(std::begin(workspace), std::end(workspace), out.begin());
    } else {
        std::int32_t workspace[64];
        std::fill(std::begin(workspace), std::end(workspace), 0x5A5A5A5A);
        kernel.kernel(workspace, image.rows(), image.start_col());
        // Each 32-bit integer, like each float above, converts to double without loss, so callers
        // may compare for equality.
        std::copy(std::begin(workspace), std::end(workspace), out.begin());
    }
    return out;
}

Coefficients reference_dct(const KernelCase& kernel, const SampleImage& image) {
    const int w = kernel.width, h = kernel.height;
    Coefficients out{};
    for (int v = 0; v < std::min(h, 8); ++v)
        for (int u = 0; u < std::min(w, 8); ++u) {
            double sum = 0;
            // The samples are promoted to int before 128 is subtracted, so dark ones become
            // negative instead of wrapping.
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    sum += (image.at(y, x) - 128) * basis(w, u, x) * basis(h, v, y);
            // Makes the scale independent of the block size: the factor is 1 for 8x8 and 0.25 for
            // 16x16. For 2x1 samples 255, 0 the sums are 127 - 128 = -1 and 127 + 128 = 255, and
            // the factor 32 turns them into -32 and 8160.
            sum *= 64.0 / (w * h);
            if (kernel.method != Method::accurate)
                sum *= aan_scale(u) * aan_scale(v);
            out[8 * v + u] = sum;
        }
    return out;
}

} // namespace zendra::test
