// Output size from the scale ratio, rounded up to the next multiple of 1/8
// between 1/8 and 16/8, and the scaled DCT block size of each component: a
// subsampled component gets a larger block, so that its inverse DCT does
// part of the upsampling.
#include "jpeg/common/codec_common.h"
#include "jpeg/decompress/decompress_master.h"

namespace zendra::jpeg {

namespace {

uint32_t ceil_ratio(uint64_t a, uint64_t b) {
    return static_cast<uint32_t>((a + b - 1) / b);
}

// The smallest block size s (1..16) with N/D <= s/8; products in 64 bits so
// that no ratio wraps.
int scaled_block_size(const DecompressRecord* record) {
    const uint64_t n = record->scale_numerator;
    const uint64_t d = record->scale_denominator;
    for (uint64_t s = 1; s < 16; ++s)
        if (8 * n <= s * d)
            return static_cast<int>(s);
    return 16;
}

// Doubles the block size while the component's sampling leaves room, up
// to 16.
int component_block_size(int min_size, int max_sampling, int sampling) {
    int s = 1;
    while (min_size * s <= 8 && max_sampling % (sampling * s * 2) == 0)
        s *= 2;
    return min_size * s;
}

} // namespace

bool can_use_merged_upsampling(const DecompressRecord* record) {
    if (record->triangle_upsampling || record->ccir601_cosited)
        return false;
    if (record->coded_colour_space != ColourSpace::ycbcr || record->component_count != 3 ||
        record->output_colour_space != ColourSpace::rgb || record->colour_component_count != 3)
        return false;
    const ComponentInfo* c = record->components;
    if (c[0].h_sampling != 2 || (c[0].v_sampling != 1 && c[0].v_sampling != 2) ||
        c[1].h_sampling != 1 || c[1].v_sampling != 1 || c[2].h_sampling != 1 ||
        c[2].v_sampling != 1)
        return false;
    for (int i = 0; i < 3; ++i)
        if (c[i].dct_h_size != record->min_dct_h_size || c[i].dct_v_size != record->min_dct_v_size)
            return false;
    return true;
}

void compute_output_dimensions(DecompressRecord* record) {
    check_decompress_call(record, DecompressCall::compute_output_dimensions);
    const int size = scaled_block_size(record);
    record->out_width = ceil_ratio(uint64_t{record->width} * size, 8);
    record->out_height = ceil_ratio(uint64_t{record->height} * size, 8);
    record->min_dct_h_size = size;
    record->min_dct_v_size = size;

    for (int i = 0; i < record->component_count; ++i) {
        ComponentInfo* c = &record->components[i];
        c->dct_h_size = component_block_size(size, record->max_h_sampling, c->h_sampling);
        c->dct_v_size = component_block_size(size, record->max_v_sampling, c->v_sampling);
        if (c->dct_h_size > 2 * c->dct_v_size)
            c->dct_h_size = 2 * c->dct_v_size;
        else if (c->dct_v_size > 2 * c->dct_h_size)
            c->dct_v_size = 2 * c->dct_h_size;
        c->sample_width = ceil_ratio(uint64_t{record->width} * c->h_sampling * c->dct_h_size,
                                     uint64_t(record->max_h_sampling) * 8);
        c->sample_height = ceil_ratio(uint64_t{record->height} * c->v_sampling * c->dct_v_size,
                                      uint64_t(record->max_v_sampling) * 8);
    }

    const int space_components = colour_space_components(record->output_colour_space);
    record->colour_component_count =
        space_components != 0 ? space_components : record->component_count;
    record->pixel_component_count = record->reduce_colours ? 1 : record->colour_component_count;
    record->recommended_row_group = can_use_merged_upsampling(record) ? record->max_v_sampling : 1;
}

} // namespace zendra::jpeg
