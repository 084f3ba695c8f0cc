// Median cut over the colour histogram: boxes of histogram cells are split
// until there are as many as colours wanted (by population while at most
// half of them exist, by volume afterwards), and each box's colour is the
// count-weighted mean of its cell centres.
#include <cstdint>

#include "jpeg/common/error_manager.h"
#include "jpeg/common/memory_manager.h"
#include "jpeg/decompress/colour_histogram.h"

namespace zendra::jpeg {

namespace {

struct ColourBox {
    int c0_min, c0_max; // inclusive histogram indexes
    int c1_min, c1_max;
    int c2_min, c2_max;
    int volume;       // (16 d0)^2 + (12 d1)^2 + (8 d2)^2 over the index spans
    int colour_count; // non-zero cells inside
};

bool cell_used(Histogram histogram, int c0, int c1, int c2) {
    return (*histogram[c0])[c1][c2] != 0;
}

bool any_cell(Histogram histogram, const ColourBox& b, int axis, int at) {
    const int lo0 = axis == 0 ? at : b.c0_min, hi0 = axis == 0 ? at : b.c0_max;
    const int lo1 = axis == 1 ? at : b.c1_min, hi1 = axis == 1 ? at : b.c1_max;
    const int lo2 = axis == 2 ? at : b.c2_min, hi2 = axis == 2 ? at : b.c2_max;
    for (int c0 = lo0; c0 <= hi0; ++c0)
        for (int c1 = lo1; c1 <= hi1; ++c1)
            for (int c2 = lo2; c2 <= hi2; ++c2)
                if (cell_used(histogram, c0, c1, c2))
                    return true;
    return false;
}

// Pulls both bounds of one axis in to the outermost slices that hold a
// used cell; a bound stays when no slice does.
void shrink_axis(Histogram histogram, ColourBox& b, int axis, int& min, int& max) {
    if (max <= min)
        return;
    for (int at = min; at <= max; ++at)
        if (any_cell(histogram, b, axis, at)) {
            min = at;
            break;
        }
    for (int at = max; at >= min; --at)
        if (any_cell(histogram, b, axis, at)) {
            max = at;
            break;
        }
}

int square(int v) {
    return v * v;
}

void shrink_box(Histogram histogram, ColourBox& b) {
    shrink_axis(histogram, b, 0, b.c0_min, b.c0_max);
    shrink_axis(histogram, b, 1, b.c1_min, b.c1_max);
    shrink_axis(histogram, b, 2, b.c2_min, b.c2_max);
    b.volume = square(16 * (b.c0_max - b.c0_min)) + square(12 * (b.c1_max - b.c1_min)) +
               square(8 * (b.c2_max - b.c2_min));
    int count = 0;
    for (int c0 = b.c0_min; c0 <= b.c0_max; ++c0)
        for (int c1 = b.c1_min; c1 <= b.c1_max; ++c1)
            for (int c2 = b.c2_min; c2 <= b.c2_max; ++c2)
                count += cell_used(histogram, c0, c1, c2);
    b.colour_count = count;
}

// The first splittable box with the largest `colour_count` (by
// population) or `volume`; null when none is above 0.
ColourBox* find_box_to_split(ColourBox* boxes, int count, bool by_population) {
    ColourBox* best = nullptr;
    int best_value = 0;
    for (int i = 0; i < count; ++i) {
        const int value = by_population ? boxes[i].colour_count : boxes[i].volume;
        if (boxes[i].volume > 0 && value > best_value) {
            best = &boxes[i];
            best_value = value;
        }
    }
    return best;
}

int split_boxes_median(Histogram histogram, ColourBox* boxes, int desired) {
    int count = 1;
    while (count < desired) {
        ColourBox* chosen = find_box_to_split(boxes, count, 2 * count <= desired);
        if (chosen == nullptr)
            break;
        ColourBox& added = boxes[count];
        added = *chosen;
        const int l0 = 16 * (chosen->c0_max - chosen->c0_min);
        const int l1 = 12 * (chosen->c1_max - chosen->c1_min);
        const int l2 = 8 * (chosen->c2_max - chosen->c2_min);
        if (l2 > (l0 > l1 ? l0 : l1)) {
            const int middle = (chosen->c2_min + chosen->c2_max) / 2;
            chosen->c2_max = middle;
            added.c2_min = middle + 1;
        } else if (l0 > l1) {
            const int middle = (chosen->c0_min + chosen->c0_max) / 2;
            chosen->c0_max = middle;
            added.c0_min = middle + 1;
        } else {
            const int middle = (chosen->c1_min + chosen->c1_max) / 2;
            chosen->c1_max = middle;
            added.c1_min = middle + 1;
        }
        shrink_box(histogram, *chosen);
        shrink_box(histogram, added);
        ++count;
    }
    return count;
}

// The count-weighted mean of the box's cell centres. The sums are 64-bit:
// a box of 65536 full cells passes 32 bits.
void average_box_colour(Histogram histogram, const ColourBox& b, SampleArray map, int entry) {
    int64_t total = 0, sum0 = 0, sum1 = 0, sum2 = 0;
    for (int c0 = b.c0_min; c0 <= b.c0_max; ++c0)
        for (int c1 = b.c1_min; c1 <= b.c1_max; ++c1)
            for (int c2 = b.c2_min; c2 <= b.c2_max; ++c2) {
                const int64_t count = (*histogram[c0])[c1][c2];
                total += count;
                sum0 += count * (8 * c0 + 4);
                sum1 += count * (4 * c1 + 2);
                sum2 += count * (8 * c2 + 4);
            }
    if (total == 0) // only a histogram that counted no pixel at all
        total = 1;
    map[0][entry] = static_cast<Sample>((sum0 + total / 2) / total);
    map[1][entry] = static_cast<Sample>((sum1 + total / 2) / total);
    map[2][entry] = static_cast<Sample>((sum2 + total / 2) / total);
}

} // namespace

void select_colours_median_cut(DecompressRecord* record, Histogram histogram, int desired) {
    auto* boxes = static_cast<ColourBox*>(record->memory_manager->allocate_small(
        record, image_pool, size_t(desired) * sizeof(ColourBox)));
    boxes[0] = ColourBox{0, histogram_c0_cells - 1, 0, histogram_c1_cells - 1,
                         0, histogram_c2_cells - 1, 0, 0};
    shrink_box(histogram, boxes[0]);
    const int count = split_boxes_median(histogram, boxes, desired);
    for (int i = 0; i < count; ++i)
        average_box_colour(histogram, boxes[i], record->colour_map, i);
    record->actual_colour_count = count;
    report_trace(record, 1, message_selected_colours, {count});
}

} // namespace zendra::jpeg
