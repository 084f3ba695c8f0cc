// The nearest-colour cache of the two-pass quantiser, filled a block of
// 4 x 8 x 4 histogram cells at a time: the map colours that can be nearest
// to some point of the block are found from each colour's least and
// greatest distance to the block, and only they are compared cell by cell.
#include <cstdint>

#include "jpeg/decompress/colour_histogram.h"

namespace zendra::jpeg {

namespace {

constexpr int block_c0_cells = 4;
constexpr int block_c1_cells = 8;
constexpr int block_c2_cells = 4;
constexpr int block_cells = block_c0_cells * block_c1_cells * block_c2_cells;
constexpr int block_span = 32; // sample units along every axis
constexpr int scales[3] = {2, 3, 1};
constexpr int cell_steps[3] = {8, 4, 8}; // cell sizes in sample units
constexpr int max_colours = 256;

// The least and greatest scaled squared distance of a colour value to the
// span first..last of cell centres on one axis.
void axis_distances(int value, int first, int last, int scale, int32_t& least, int32_t& greatest) {
    const int middle = (first + last) >> 1;
    auto term = [scale](int d) { return (scale * d) * (scale * d); };
    if (value < first) {
        least += term(value - first);
        greatest += term(value - last);
    } else if (value > last) {
        least += term(value - last);
        greatest += term(value - first);
    } else {
        greatest += value <= middle ? term(value - last) : term(value - first);
    }
}

// Candidates in increasing index order; returns their number.
int find_candidate_colours(const DecompressRecord* record, const int first[3],
                           uint8_t* candidates) {
    const int colours = record->actual_colour_count;
    int32_t least[max_colours];
    int32_t smallest_greatest = INT32_MAX;
    for (int i = 0; i < colours; ++i) {
        int32_t low = 0, high = 0;
        for (int k = 0; k < 3; ++k) {
            const int last = first[k] + block_span - cell_steps[k];
            axis_distances(record->colour_map[k][i], first[k], last, scales[k], low, high);
        }
        least[i] = low;
        if (high < smallest_greatest)
            smallest_greatest = high;
    }
    int count = 0;
    for (int i = 0; i < colours; ++i)
        if (least[i] <= smallest_greatest)
            candidates[count++] = static_cast<uint8_t>(i);
    return count;
}

// For each cell of the block, the candidate nearest its centre; ties go to
// the lower colour index.
void find_best_colours_in_cell(const DecompressRecord* record, const int first[3],
                               const uint8_t* candidates, int candidate_count,
                               uint8_t best[block_cells]) {
    int32_t best_distance[block_cells];
    for (int32_t& d : best_distance)
        d = INT32_MAX;
    for (int n = 0; n < candidate_count; ++n) {
        const int colour = candidates[n];
        int delta[3];
        for (int k = 0; k < 3; ++k)
            delta[k] = scales[k] * (first[k] - record->colour_map[k][colour]);
        int cell = 0;
        for (int j0 = 0; j0 < block_c0_cells; ++j0) {
            const int32_t d0 = delta[0] + j0 * scales[0] * cell_steps[0];
            for (int j1 = 0; j1 < block_c1_cells; ++j1) {
                const int32_t d1 = delta[1] + j1 * scales[1] * cell_steps[1];
                for (int j2 = 0; j2 < block_c2_cells; ++j2, ++cell) {
                    const int32_t d2 = delta[2] + j2 * scales[2] * cell_steps[2];
                    const int32_t distance = d0 * d0 + d1 * d1 + d2 * d2;
                    if (distance < best_distance[cell]) {
                        best_distance[cell] = distance;
                        best[cell] = static_cast<uint8_t>(colour);
                    }
                }
            }
        }
    }
}

} // namespace

void fill_inverse_colourmap_cell(DecompressRecord* record, Histogram histogram, int i0, int i1,
                                 int i2) {
    const int b0 = i0 / block_c0_cells, b1 = i1 / block_c1_cells, b2 = i2 / block_c2_cells;
    // Centre of the block's first cell in sample units.
    const int first[3] = {block_span * b0 + cell_steps[0] / 2, block_span * b1 + cell_steps[1] / 2,
                          block_span * b2 + cell_steps[2] / 2};
    uint8_t candidates[max_colours];
    const int candidate_count = find_candidate_colours(record, first, candidates);
    uint8_t best[block_cells] = {};
    find_best_colours_in_cell(record, first, candidates, candidate_count, best);

    int cell = 0;
    for (int j0 = 0; j0 < block_c0_cells; ++j0)
        for (int j1 = 0; j1 < block_c1_cells; ++j1) {
            HistogramCell* row = &(*histogram[b0 * block_c0_cells + j0])[b1 * block_c1_cells + j1]
                                                                        [b2 * block_c2_cells];
            for (int j2 = 0; j2 < block_c2_cells; ++j2)
                row[j2] = static_cast<HistogramCell>(best[cell++] + 1);
        }
}

} // namespace zendra::jpeg
