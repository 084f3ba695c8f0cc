// The two-pass quantiser's 32 x 64 x 32 histogram of 16-bit cells, which
// first counts the pixels of the image and then caches nearest-colour
// answers, and the two steps that work on it: the median cut that chooses
// the colour map and the filling of the cache.
//
// Cell (i0, i1, i2) covers the samples p0, p1, p2 with i0 = p0 >> 3,
// i1 = p1 >> 2, i2 = p2 >> 3. Distances weigh component 0 by 2, component 1
// by 3 and component 2 by 1.
#pragma once

#include <cstdint>

#include "jpeg/common/decompress_record.h"

namespace zendra::jpeg {

inline constexpr int histogram_c0_cells = 32;
inline constexpr int histogram_c1_cells = 64;
inline constexpr int histogram_c2_cells = 32;
inline constexpr int histogram_c0_shift = 3;
inline constexpr int histogram_c1_shift = 2;
inline constexpr int histogram_c2_shift = 3;

using HistogramCell = uint16_t;
using HistogramLayer = HistogramCell[histogram_c1_cells][histogram_c2_cells];
using Histogram = HistogramLayer**; // histogram_c0_cells layers

// Chooses up to `desired` colours for the counted pixels into `colour_map`
// (3 rows of `desired` samples) and sets `actual_colour_count`.
void select_colours_median_cut(DecompressRecord* record, Histogram histogram, int desired);

// Fills the block of 4 x 8 x 4 cells holding cell (i0, i1, i2) with the
// index + 1 of each cell's nearest colour in `colour_map`.
void fill_inverse_colourmap_cell(DecompressRecord* record, Histogram histogram, int i0, int i1,
                                 int i2);

} // namespace zendra::jpeg
