// Inverse DCT kernels of the smallest sizes, whose 2-point passes weigh every
// input by +1 or -1: 1x1, 2x1, 1x2 and 2x2 need no constants and no
// workspace, 4x2 and 2x4 pair a plain 2-point pass with the 4-point pass.
#include "jpeg/dct/inverse_dct_kernels.h"
#include "jpeg/dct/inverse_dct_passes.h"

namespace zendra::jpeg {
namespace {

// Dequantised coefficient k of the block.
uint32_t tiny_input(const ComponentInfo* component, const Coefficient* coefficients, int k) {
    const auto* table = static_cast<const AccurateMultipliers*>(component->dct_multipliers);
    return idct_dequantise(coefficients[k], table->steps[k]);
}

// A plain sum divided by 8, rounded half up.
Sample tiny_sample(const Sample* window, uint32_t sum) {
    return idct_limit(window, idct_descale(sum, 3));
}

// Two neighbouring samples of a row: a + b, then a - b.
void tiny_pair(const Sample* window, SampleRow samples, uint32_t a, uint32_t b) {
    samples[0] = tiny_sample(window, a + b);
    samples[1] = tiny_sample(window, a - b);
}

} // namespace

void inverse_dct_1x1(const DecompressRecord* record, const ComponentInfo* component,
                     const Coefficient* coefficients, SampleArray output_rows,
                     uint32_t output_col) {
    const Sample* window = idct_range_limit_window(record);
    output_rows[0][output_col] = tiny_sample(window, tiny_input(component, coefficients, 0));
}

void inverse_dct_2x1(const DecompressRecord* record, const ComponentInfo* component,
                     const Coefficient* coefficients, SampleArray output_rows,
                     uint32_t output_col) {
    tiny_pair(idct_range_limit_window(record), output_rows[0] + output_col,
              tiny_input(component, coefficients, 0), tiny_input(component, coefficients, 1));
}

void inverse_dct_1x2(const DecompressRecord* record, const ComponentInfo* component,
                     const Coefficient* coefficients, SampleArray output_rows,
                     uint32_t output_col) {
    const uint32_t x00 = tiny_input(component, coefficients, 0);
    const uint32_t x10 = tiny_input(component, coefficients, 8);
    const Sample* window = idct_range_limit_window(record);
    output_rows[0][output_col] = tiny_sample(window, x00 + x10);
    output_rows[1][output_col] = tiny_sample(window, x00 - x10);
}

void inverse_dct_2x2(const DecompressRecord* record, const ComponentInfo* component,
                     const Coefficient* coefficients, SampleArray output_rows,
                     uint32_t output_col) {
    const uint32_t x00 = tiny_input(component, coefficients, 0);
    const uint32_t x01 = tiny_input(component, coefficients, 1);
    const uint32_t x10 = tiny_input(component, coefficients, 8);
    const uint32_t x11 = tiny_input(component, coefficients, 9);
    const Sample* window = idct_range_limit_window(record);
    tiny_pair(window, output_rows[0] + output_col, x00 + x10, x01 + x11);
    tiny_pair(window, output_rows[1] + output_col, x00 - x10, x01 - x11);
}

// Columns: unscaled sums and differences. Rows: the 4-point pass, whose
// results carry 2^13 on top of the 8 of the normalisation.
void inverse_dct_4x2(const DecompressRecord* record, const ComponentInfo* component,
                     const Coefficient* coefficients, SampleArray output_rows,
                     uint32_t output_col) {
    uint32_t workspace[2][4];
    for (int u = 0; u < 4; ++u) {
        const uint32_t x0 = tiny_input(component, coefficients, u);
        const uint32_t x1 = tiny_input(component, coefficients, 8 + u);
        workspace[0][u] = x0 + x1;
        workspace[1][u] = x0 - x1;
    }

    const Sample* window = idct_range_limit_window(record);
    for (int m = 0; m < 2; ++m) {
        uint32_t out[4];
        idct_pass4(workspace[m], out);
        SampleRow samples = output_rows[m] + output_col;
        for (int n = 0; n < 4; ++n) {
            samples[n] = idct_limit(window, idct_descale(out[n], 16));
        }
    }
}

// Columns: the 4-point pass, kept at its 2^13 scale. Rows: sums and
// differences.
void inverse_dct_2x4(const DecompressRecord* record, const ComponentInfo* component,
                     const Coefficient* coefficients, SampleArray output_rows,
                     uint32_t output_col) {
    uint32_t workspace[2][4];
    for (int u = 0; u < 2; ++u) {
        uint32_t in[4];
        for (int v = 0; v < 4; ++v) {
            in[v] = tiny_input(component, coefficients, 8 * v + u);
        }
        idct_pass4(in, workspace[u]);
    }

    const Sample* window = idct_range_limit_window(record);
    for (int m = 0; m < 4; ++m) {
        SampleRow samples = output_rows[m] + output_col;
        samples[0] = idct_limit(window, idct_descale(workspace[0][m] + workspace[1][m], 16));
        samples[1] = idct_limit(window, idct_descale(workspace[0][m] - workspace[1][m], 16));
    }
}

} // namespace zendra::jpeg
