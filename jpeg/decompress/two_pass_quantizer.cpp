// The two-pass colour quantiser, for three-component output: a prescan
// counts the pixels into the colour histogram, the median cut chooses the
// map at its end, and the final pass maps each pixel to its nearest map
// colour through the same storage, now a cache filled on demand, without
// dither or with Floyd-Steinberg error diffusion whose incoming errors are
// limited. A colour map the caller installs is mapped to the same way.
#include <cstdint>

#include "jpeg/common/codec_common.h"
#include "jpeg/common/error_manager.h"
#include "jpeg/common/memory_manager.h"
#include "jpeg/decompress/colour_histogram.h"
#include "jpeg/decompress/colour_quantizers.h"

namespace zendra::jpeg {

namespace {

constexpr int min_desired_colours = 8;
constexpr int max_map_colours = 256;
constexpr int limiter_reach = 255; // the limiter is addressed -255..255

struct TwoPassQuantizer {
    ColourQuantizer quantizer;    // first, so `colour_quantizer` points at it
    SampleArray saved_colour_map; // 3 rows of desired_colours, or null
    int desired_colours;
    Histogram histogram;
    bool needs_zeroing;
    int16_t* error_row; // (out_width + 2) x 3
    bool odd_row;
    int32_t* error_limiter; // addressed -255..255
};

TwoPassQuantizer* quantizer_of(DecompressRecord* record) {
    return reinterpret_cast<TwoPassQuantizer*>(record->colour_quantizer);
}

// The layers lie one after the other (see init_two_pass_quantizer), so a
// cell is found without loading its layer's pointer.
HistogramCell& cell_of(HistogramLayer* layers, int p0, int p1, int p2) {
    return layers[p0 >> histogram_c0_shift][p1 >> histogram_c1_shift][p2 >> histogram_c2_shift];
}

void histogram_rows(DecompressRecord* record, SampleArray input_rows, SampleArray, int row_count) {
    HistogramLayer* layers = quantizer_of(record)->histogram[0];
    const uint32_t width = record->out_width;
    for (int row = 0; row < row_count; ++row) {
        const Sample* in = input_rows[row];
        for (uint32_t x = 0; x < width; ++x, in += 3) {
            HistogramCell& cell = cell_of(layers, in[0], in[1], in[2]);
            if (cell != UINT16_MAX) // saturates instead of wrapping
                ++cell;
        }
    }
}

// The cached index of the colour nearest (p0, p1, p2), filling its block
// on first use.
int nearest_colour(DecompressRecord* record, Histogram histogram, int p0, int p1, int p2) {
    HistogramCell& cell = cell_of(histogram[0], p0, p1, p2);
    if (cell == 0)
        fill_inverse_colourmap_cell(record, histogram, p0 >> histogram_c0_shift,
                                    p1 >> histogram_c1_shift, p2 >> histogram_c2_shift);
    return cell - 1;
}

void map_pixels_no_dither(DecompressRecord* record, SampleArray input_rows, SampleArray output_rows,
                          int row_count) {
    const Histogram histogram = quantizer_of(record)->histogram;
    const uint32_t width = record->out_width;
    for (int row = 0; row < row_count; ++row) {
        const Sample* in = input_rows[row];
        Sample* out = output_rows[row];
        for (uint32_t x = 0; x < width; ++x, in += 3)
            out[x] = static_cast<Sample>(nearest_colour(record, histogram, in[0], in[1], in[2]));
    }
}

// The running error terms of one component along a row, in sixteenths.
struct Diffusion {
    int32_t current = 0; // carried to the next pixel of the row
    int32_t below = 0;
    int32_t below_previous = 0;
};

// The pixel's sample with the incoming error, limited, added.
inline int32_t diffused_sample(const Diffusion& d, int16_t incoming, int sample,
                               const int32_t* limit, const Sample* clamp) {
    return clamp[limit[(d.current + incoming + 8) >> 4] + sample];
}

// Spreads a pixel's error: 3/16 behind and 5/16 below it in the next row
// (the 1/16 ahead joins the next pixel's share), 7/16 ahead in this row.
inline void spread_error(Diffusion& d, int32_t error, int16_t* behind) {
    *behind = static_cast<int16_t>(d.below_previous + 3 * error);
    d.below_previous = d.below + 5 * error;
    d.below = error;
    d.current = 7 * error;
}

// Floyd-Steinberg with the three components diffused together; the
// incoming error passes the limiter before the sample is added. Column x
// uses entries 3 (x + 1) .. 3 (x + 1) + 2; the first and last three are
// dummies. The direction alternates per row.
void map_pixels_error_diffusion(DecompressRecord* record, SampleArray input_rows,
                                SampleArray output_rows, int row_count) {
    TwoPassQuantizer* quantizer = quantizer_of(record);
    const Histogram histogram = quantizer->histogram;
    const int32_t* limit = quantizer->error_limiter;
    const Sample* clamp = record->clamp_table;
    const Sample* map0 = record->colour_map[0];
    const Sample* map1 = record->colour_map[1];
    const Sample* map2 = record->colour_map[2];
    const uint32_t width = record->out_width;
    for (int row = 0; row < row_count; ++row) {
        const Sample* in = input_rows[row];
        Sample* out = output_rows[row];
        int16_t* errors = quantizer->error_row;
        ptrdiff_t direction = 1;
        if (quantizer->odd_row) {
            in += ptrdiff_t(width - 1) * 3;
            out += width - 1;
            errors += 3 * (ptrdiff_t(width) + 1);
            direction = -1;
        }
        quantizer->odd_row = !quantizer->odd_row;
        const ptrdiff_t step = 3 * direction;
        Diffusion d0, d1, d2;
        for (uint32_t x = 0; x < width; ++x) {
            const int32_t v0 = diffused_sample(d0, errors[step], in[0], limit, clamp);
            const int32_t v1 = diffused_sample(d1, errors[step + 1], in[1], limit, clamp);
            const int32_t v2 = diffused_sample(d2, errors[step + 2], in[2], limit, clamp);
            const int code = nearest_colour(record, histogram, v0, v1, v2);
            *out = static_cast<Sample>(code);
            spread_error(d0, v0 - map0[code], errors);
            spread_error(d1, v1 - map1[code], errors + 1);
            spread_error(d2, v2 - map2[code], errors + 2);
            errors += step;
            in += step;
            out += direction;
        }
        errors[0] = static_cast<int16_t>(d0.below_previous);
        errors[1] = static_cast<int16_t>(d1.below_previous);
        errors[2] = static_cast<int16_t>(d2.below_previous);
    }
}

// Small errors pass, medium ones are halved, large ones capped at 32.
void build_error_limit_table(DecompressRecord* record, TwoPassQuantizer* quantizer) {
    auto* table = static_cast<int32_t*>(record->memory_manager->allocate_small(
        record, image_pool, (2 * limiter_reach + 1) * sizeof(int32_t)));
    quantizer->error_limiter = table + limiter_reach;
    for (int e = 0; e <= limiter_reach; ++e) {
        const int32_t limited = e <= 15 ? e : e <= 47 ? 8 + e / 2 : 32;
        quantizer->error_limiter[e] = limited;
        quantizer->error_limiter[-e] = -limited;
    }
}

size_t error_row_bytes(const DecompressRecord* record) {
    return (size_t{record->out_width} + 2) * 3 * sizeof(int16_t);
}

void zero_histogram(TwoPassQuantizer* quantizer) {
    zero_memory(quantizer->histogram[0], histogram_c0_cells * sizeof(HistogramLayer));
    quantizer->needs_zeroing = false;
}

void end_histogram_pass(DecompressRecord* record) {
    TwoPassQuantizer* quantizer = quantizer_of(record);
    record->colour_map = quantizer->saved_colour_map;
    select_colours_median_cut(record, quantizer->histogram, quantizer->desired_colours);
    quantizer->needs_zeroing = true; // the histogram becomes the empty cache
}

void end_mapping_pass(DecompressRecord*) {}

void begin_two_pass_quantizer(DecompressRecord* record, bool prescan) {
    TwoPassQuantizer* quantizer = quantizer_of(record);
    if (record->dithering != DitherMode::none)
        record->dithering = DitherMode::error_diffusion; // no ordered dither here
    if (prescan) {
        quantizer->quantizer.quantize_rows = histogram_rows;
        quantizer->quantizer.end_pass = end_histogram_pass;
        quantizer->needs_zeroing = true;
    } else {
        const bool diffuse = record->dithering == DitherMode::error_diffusion;
        quantizer->quantizer.quantize_rows =
            diffuse ? map_pixels_error_diffusion : map_pixels_no_dither;
        quantizer->quantizer.end_pass = end_mapping_pass;
        if (record->actual_colour_count < 1)
            raise_error(record, message_quantizer_too_few_colours, {1});
        if (record->actual_colour_count > max_map_colours)
            raise_error(record, message_quantizer_too_many_colours, {max_map_colours});
        if (diffuse) {
            if (quantizer->error_row == nullptr)
                quantizer->error_row = static_cast<int16_t*>(record->memory_manager->allocate_large(
                    record, image_pool, error_row_bytes(record)));
            zero_memory(quantizer->error_row, error_row_bytes(record));
            if (quantizer->error_limiter == nullptr)
                build_error_limit_table(record, quantizer);
            quantizer->odd_row = false;
        }
    }
    if (quantizer->needs_zeroing)
        zero_histogram(quantizer);
}

void accept_new_colourmap(DecompressRecord* record) {
    quantizer_of(record)->needs_zeroing = true; // the cache answered for the old map
}

} // namespace

void init_two_pass_quantizer(DecompressRecord* record) {
    MemoryManager* memory = record->memory_manager;
    auto* quantizer = static_cast<TwoPassQuantizer*>(
        memory->allocate_small(record, image_pool, sizeof(TwoPassQuantizer)));
    zero_memory(quantizer, sizeof(TwoPassQuantizer));
    quantizer->quantizer.begin_pass = begin_two_pass_quantizer;
    quantizer->quantizer.adopt_colourmap = accept_new_colourmap;
    record->colour_quantizer = &quantizer->quantizer;

    if (record->colour_component_count != 3)
        raise_error(record, message_not_implemented);
    quantizer->histogram = static_cast<Histogram>(
        memory->allocate_small(record, image_pool, histogram_c0_cells * sizeof(HistogramLayer*)));
    // The 128 KB of layers in one block: the mapping loops rely on it.
    auto* layers = static_cast<HistogramLayer*>(
        memory->allocate_large(record, image_pool, histogram_c0_cells * sizeof(HistogramLayer)));
    for (int i = 0; i < histogram_c0_cells; ++i)
        quantizer->histogram[i] = layers + i;
    quantizer->needs_zeroing = true;

    if (record->allow_two_pass_quantizer) {
        const int desired = record->desired_colour_count;
        if (desired < min_desired_colours)
            raise_error(record, message_quantizer_too_few_colours, {min_desired_colours});
        if (desired > max_map_colours)
            raise_error(record, message_quantizer_too_many_colours, {max_map_colours});
        quantizer->saved_colour_map =
            memory->allocate_sample_rows(record, image_pool, static_cast<uint32_t>(desired), 3);
        quantizer->desired_colours = desired;
    }
    if (record->dithering != DitherMode::none) {
        record->dithering = DitherMode::error_diffusion;
        quantizer->error_row = static_cast<int16_t*>(
            memory->allocate_large(record, image_pool, error_row_bytes(record)));
        build_error_limit_table(record, quantizer);
    }
}

} // namespace zendra::jpeg
