// Block smoothing of the decompression coefficient controller: estimates of
// the five lowest AC coefficients of a block that have not arrived yet, from
// the DC values of the block and its eight neighbours.
#pragma once

#include <cstdint>

#include "jpeg/common/decompress_record.h"

namespace zendra::jpeg {

// Whether this output pass can smooth: a progressive stream with progress
// data, every component's latched table nonzero at the six positions used
// and its DC begun, and some of AC positions 1..5 still inexact. Copies each
// component's progress of positions 1..5 into entries 1..5 of its six latch
// entries, allocating the latch (image pool) on first use.
bool can_smooth_blocks(DecompressRecord* record, int32_t** latch);

// The block rows of one component in the current output MCU row.
struct SmoothingRows {
    BlockArray window;  // row 0 is the MCU row's first block row; the rows
                        // above and below are reachable unless at an edge
    int block_rows;     // rows to transform
    bool first_mcu_row; // the image's first block row has no row above
    bool last_mcu_row;  // the last row transformed has no row below
};

// Transforms every block of the rows through the component's kernel, each
// from a copy with its missing low coefficients estimated; the stored
// blocks are not changed. `latch` holds the component's six entries.
void smooth_and_transform_rows(DecompressRecord* record, const ComponentInfo* component,
                               const int32_t* latch, const SmoothingRows& rows, SampleArray output);

// One estimate: `num` the weighted DC difference, `q` the step of the
// coefficient, `bits` its missing low bits (negative: none arrived, no cap).
// Computed in 64 bits and limited to the 16-bit coefficient range.
int16_t smoothing_estimate(int64_t num, int64_t q, int32_t bits);

} // namespace zendra::jpeg
