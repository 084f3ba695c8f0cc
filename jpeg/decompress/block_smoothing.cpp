// Block smoothing. For a block with DC values DC1..DC9 of its neighbourhood
// (row above, own row, row below; left, centre, right), step Q00 of the DC
// and Qxy of the coefficient estimated:
//
//   position 1  (horizontal 1st):  36 Q00 (DC4 - DC6)
//   position 8  (vertical 1st):    36 Q00 (DC2 - DC8)
//   position 16 (vertical 2nd):     9 Q00 (DC2 + DC8 - 2 DC5)
//   position 9  (diagonal):         5 Q00 (DC1 - DC3 - DC7 + DC9)
//   position 2  (horizontal 2nd):   9 Q00 (DC4 + DC6 - 2 DC5)
//
// each divided by 256 Qxy with rounding and capped below 2^bits when some
// bits of the coefficient have arrived. Only coefficients still zero are
// estimated. At the image's edges a missing neighbour is the block itself.
#include "jpeg/decompress/block_smoothing.h"

#include <algorithm>
#include <limits>

#include "jpeg/common/codec_common.h"
#include "jpeg/common/memory_manager.h"

namespace zendra::jpeg {

namespace {

constexpr int latch_entries = 6; // per component; entries 1..5 used

// Natural positions of the DC and of the five estimated coefficients.
constexpr int position_q00 = 0;
constexpr int position_q01 = 1;
constexpr int position_q10 = 8;
constexpr int position_q20 = 16;
constexpr int position_q11 = 9;
constexpr int position_q02 = 2;

void estimate_into(Coefficient* block, int position, int64_t num, int64_t q, int32_t bits) {
    if (bits != 0 && block[position] == 0)
        block[position] = smoothing_estimate(num, q, bits);
}

} // namespace

int16_t smoothing_estimate(int64_t num, int64_t q, int32_t bits) {
    const bool negative = num < 0;
    int64_t pred = (q * 128 + (negative ? -num : num)) / (q * 256);
    // A cap of 16 bits or more is above the 16-bit limit below.
    if (bits > 0 && bits < 16 && pred >= (int64_t{1} << bits))
        pred = (int64_t{1} << bits) - 1;
    pred = std::min<int64_t>(pred, std::numeric_limits<int16_t>::max());
    return static_cast<int16_t>(negative ? -pred : pred);
}

bool can_smooth_blocks(DecompressRecord* record, int32_t** latch) {
    if (!record->progressive || record->coefficient_progress == nullptr)
        return false;
    if (*latch == nullptr)
        *latch = static_cast<int32_t*>(record->memory_manager->allocate_small(
            record, image_pool, size_t(record->component_count) * latch_entries * sizeof(int32_t)));

    bool some_inexact = false;
    for (int ci = 0; ci < record->component_count; ++ci) {
        const QuantTable* table = record->components[ci].latched_quant_table;
        if (table == nullptr)
            return false;
        for (int position :
             {position_q00, position_q01, position_q10, position_q20, position_q11, position_q02})
            if (table->values[position] == 0)
                return false;
        const int* progress = record->coefficient_progress[ci];
        if (progress[0] < 0)
            return false; // no DC data yet
        int32_t* entries = *latch + latch_entries * ci;
        for (int k = 1; k <= 5; ++k) {
            entries[k] = progress[k];
            some_inexact = some_inexact || progress[k] != 0;
        }
    }
    return some_inexact;
}

void smooth_and_transform_rows(DecompressRecord* record, const ComponentInfo* component,
                               const int32_t* latch, const SmoothingRows& rows,
                               SampleArray output) {
    const InverseDctKernel kernel = record->inverse_dct->kernels[component->index];
    const uint16_t* steps = component->latched_quant_table->values;
    const int64_t q00 = steps[position_q00];
    const int64_t q01 = steps[position_q01];
    const int64_t q10 = steps[position_q10];
    const int64_t q20 = steps[position_q20];
    const int64_t q11 = steps[position_q11];
    const int64_t q02 = steps[position_q02];
    const int32_t a1 = latch[1], a2 = latch[2], a3 = latch[3], a4 = latch[4], a5 = latch[5];
    const uint32_t last_column = component->block_columns - 1;

    for (int r = 0; r < rows.block_rows; ++r, output += component->dct_v_size) {
        const BlockRow current = rows.window[r];
        const BlockRow above = rows.first_mcu_row && r == 0 ? current : rows.window[r - 1];
        const BlockRow below =
            rows.last_mcu_row && r == rows.block_rows - 1 ? current : rows.window[r + 1];
        // DC1..DC3 above, DC4..DC6 own row, DC7..DC9 below; left, centre, right.
        int64_t dc1 = above[0][0], dc2 = dc1, dc3 = dc1;
        int64_t dc4 = current[0][0], dc5 = dc4, dc6 = dc4;
        int64_t dc7 = below[0][0], dc8 = dc7, dc9 = dc7;
        uint32_t col = 0;
        for (uint32_t k = 0; k <= last_column; ++k) {
            CoefficientBlock workspace;
            copy_coefficient_blocks(&current[k], &workspace, 1);
            if (k < last_column) {
                dc3 = above[k + 1][0];
                dc6 = current[k + 1][0];
                dc9 = below[k + 1][0];
            }
            estimate_into(workspace, position_q01, 36 * q00 * (dc4 - dc6), q01, a1);
            estimate_into(workspace, position_q10, 36 * q00 * (dc2 - dc8), q10, a2);
            estimate_into(workspace, position_q20, 9 * q00 * (dc2 + dc8 - 2 * dc5), q20, a3);
            estimate_into(workspace, position_q11, 5 * q00 * (dc1 - dc3 - dc7 + dc9), q11, a4);
            estimate_into(workspace, position_q02, 9 * q00 * (dc4 + dc6 - 2 * dc5), q02, a5);
            kernel(record, component, workspace, output, col);
            col += uint32_t(component->dct_h_size);
            dc1 = dc2;
            dc2 = dc3;
            dc4 = dc5;
            dc5 = dc6;
            dc7 = dc8;
            dc8 = dc9;
        }
    }
}

} // namespace zendra::jpeg
