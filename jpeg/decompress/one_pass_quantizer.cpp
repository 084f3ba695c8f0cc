// The one-pass colour quantiser: a fixed product colour map (a number of
// levels per component, spread evenly over 0..255, every combination one
// colour), chosen without looking at the image, and a mapping of each pixel
// to it with no dither, a 16 x 16 ordered dither or Floyd-Steinberg error
// diffusion.
//
// A pixel's colour index is the sum of per-component contributions that the
// index rows hold premultiplied; for ordered dither the rows reach from -255
// to 510 so that a dithered value needs no clamp.
#include <cstdint>

#include "jpeg/common/codec_common.h"
#include "jpeg/common/error_manager.h"
#include "jpeg/common/memory_manager.h"
#include "jpeg/decompress/colour_quantizers.h"

namespace zendra::jpeg {

namespace {

// Reduces interleaved pixels to one-byte indexes into a fixed palette of at most 256 colours.
// Initialisation chooses the levels, builds the palette and then the index rows, which depend on
// both. The begin-pass hook publishes the palette, picks the row function for the current dither
// mode and creates the tables that mode still lacks. The dithering row functions keep their matrix
// row, or scan direction and pending errors, in the shared `OnePassQuantizer` between calls, so
// rows must arrive in image order.
constexpr int max_quantized_components = 4;
constexpr int max_map_colours = 256;
constexpr int dither_size = 16;
constexpr int index_padding = 255; // entries before and after the 256 of a padded row

using DitherMatrix = int32_t[dither_size][dither_size];

// Starts zeroed, so a null table pointer or a false `index_padded` means that the table is not
// built yet.
struct OnePassQuantizer {
    ColourQuantizer quantizer; // first, so `colour_quantizer` points at it
    SampleArray saved_colour_map;
    int saved_colour_count;
    SampleArray colour_index; // per component, addressed from 0 (or -255 when padded)
    bool index_padded;
    int colours_per_component[max_quantized_components];
    int dither_row;
    DitherMatrix* dither_matrices[max_quantized_components];
    int16_t* error_rows[max_quantized_components]; // out_width + 2 entries each
    bool odd_row;
};

// The order in which RGB components get extra levels: green, red, blue.
constexpr int rgb_colour_order[3] = {1, 0, 2};

OnePassQuantizer* quantizer_of(DecompressRecord* record) {
    return reinterpret_cast<OnePassQuantizer*>(record->colour_quantizer);
}

// Levels per component for the desired count; returns the total.
int choose_colours_per_component(DecompressRecord* record, OnePassQuantizer* quantizer) {
    const int n = record->colour_component_count;
    const int64_t desired = record->desired_colour_count;
    auto power = [n](int64_t base) {
        int64_t result = 1;
        for (int i = 0; i < n; ++i)
            result *= base;
        return result;
    };
    // The largest r with r^n <= desired.
    int r = 1;
    // For 256 colours and three components, 6^3 = 216 fits and 7^3 = 343 does not, so r is 6.
    while (power(r + 1) <= desired)
        ++r;
    // A single level would make the later divisions by `levels - 1` divide by zero. The message
    // carries the minimum, 2^n, such as 8 for three components.
    if (r < 2)
        raise_error(record, message_quantizer_too_few_colours, {static_cast<int>(power(r + 1))});

    int* levels = quantizer->colours_per_component;
    int64_t total = 1;
    for (int c = 0; c < n; ++c) {
        levels[c] = r;
        total *= r;
    }
    const bool rgb = record->output_colour_space == ColourSpace::rgb;
    // Spends the rest of the budget one level at a time until a round adds nothing. From 6 x 6 x 6
    // = 216, green grows to 7 for 252; red would then make 294, which ends the round, and in the
    // next one green would make 288, so 6 x 7 x 6 stays.
    for (bool added = true; added;) {
        added = false;
        for (int k = 0; k < n; ++k) {
            const int c = rgb && n == 3 ? rgb_colour_order[k] : k;
            // The division is exact because `total` is the product of all the levels.
            const int64_t grown = total / levels[c] * (levels[c] + 1);
            if (grown > desired)
                break;
            levels[c]++;
            total = grown;
            added = true;
        }
    }
    const int colours = static_cast<int>(total);
    if (n == 3)
        report_trace(record, 1, message_quantizing_cube,
                     {colours, levels[0], levels[1], levels[2]});
    else
        report_trace(record, 1, message_quantizing_colours, {colours});
    return colours;
}

// Value of level j of `levels` levels: 0 and 255 always present.
int colourmap_level_value(int j, int levels) {
    // Adding half the divisor rounds to nearest: with 7 levels, level 1 is (255 + 3) / 6 = 43 and
    // level 6 is 1533 / 6 = 255.
    return (j * 255 + (levels - 1) / 2) / (levels - 1);
}

// The largest input value mapped to level j: the midpoint to level j + 1
// rounded down, so that every value goes to its nearest level (rounding
// the midpoint up would send a value equal to level j + 1, such as 255 of
// 256 grey levels, to level j).
int level_boundary(int j, int levels) {
    // With 6 levels, 51 apart, level 0 ends at 255 / 10 = 25, so 26 goes to level 1. For the last
    // level the result is at least 255, which stops the search in `build_colour_index`.
    return (2 * j + 1) * 255 / (2 * (levels - 1));
}

void build_one_pass_colourmap(DecompressRecord* record, OnePassQuantizer* quantizer) {
    const int total = choose_colours_per_component(record, quantizer);
    const int n = record->colour_component_count;
    SampleArray map = record->memory_manager->allocate_sample_rows(
        record, image_pool, static_cast<uint32_t>(total), static_cast<uint32_t>(n));
    // Row-major order of the levels, the last component changing fastest.
    int block = total;
    for (int c = 0; c < n; ++c) {
        const int levels = quantizer->colours_per_component[c];
        // Now the number of consecutive entries sharing one level of this component. For 6 x 7 x 6
        // it goes from 252 to 42, 6 and 1, so entry 100 has levels 2, 2 and 4, and 2 * 42 + 2 * 6
        // + 4 leads back to 100.
        block /= levels;
        for (int e = 0; e < total; ++e)
            map[c][e] = static_cast<Sample>(colourmap_level_value((e / block) % levels, levels));
    }
    quantizer->saved_colour_map = map;
    quantizer->saved_colour_count = total;
}

// Index rows of premultiplied contributions; padded for ordered dither.
void build_colour_index(DecompressRecord* record, OnePassQuantizer* quantizer) {
    const bool pad = record->dithering == DitherMode::ordered;
    const int n = record->colour_component_count;
    const uint32_t width = 256 + (pad ? 2 * index_padding : 0);
    SampleArray index = record->memory_manager->allocate_sample_rows(record, image_pool, width,
                                                                     static_cast<uint32_t>(n));
    // Must go through the same block sizes as the palette, so that the contributions add up to a
    // palette position. The largest sum is the colour count minus 1, which fits in a byte.
    int block = quantizer->saved_colour_count;
    for (int c = 0; c < n; ++c) {
        const int levels = quantizer->colours_per_component[c];
        block /= levels;
        // Moves the row pointer past the front padding, which makes subscripts from -255 valid.
        if (pad)
            index[c] += index_padding;
        Sample* row = index[c];
        int j = 0;
        for (int v = 0; v < 256; ++v) {
            while (v > level_boundary(j, levels))
                ++j;
            row[v] = static_cast<Sample>(j * block);
        }
        if (pad)
            for (int k = 1; k <= index_padding; ++k) {
                row[-k] = row[0];
                row[255 + k] = row[255];
            }
    }
    quantizer->colour_index = index;
    quantizer->index_padded = pad;
}

// Bayer's order-4 matrix: entry [y][x] = 64 c(x0, y0) + 16 c(x1, y1) +
// 4 c(x2, y2) + c(x3, y3) over the bits of x and y.
struct OrderedDitherMatrix {
    uint8_t values[dither_size][dither_size];
    constexpr OrderedDitherMatrix() : values() {
        constexpr int cell[2][2] = {{0, 2}, {3, 1}}; // cell[x bit][y bit]
        for (int y = 0; y < dither_size; ++y)
            for (int x = 0; x < dither_size; ++x) {
                int v = 0;
                // The lowest coordinate bit comes first and ends up with weight 64, which sets
                // neighbours far apart: the top left entries are 0 and 192, with 128 and 64 below
                // them.
                for (int bit = 0; bit < 4; ++bit)
                    v = v * 4 + cell[(x >> bit) & 1][(y >> bit) & 1];
                values[y][x] = static_cast<uint8_t>(v);
            }
    }
};
constexpr OrderedDitherMatrix ordered_dither_matrix;

// Scales the matrix to offsets of about half a level step either way: for 6 levels, 51 apart, they
// run from 65025 / 2560 = 25 down to -25. Two levels give the widest range, 127 to -127, which the
// index padding covers.
DitherMatrix* build_dither_array(DecompressRecord* record, int levels) {
    auto* matrix = static_cast<DitherMatrix*>(
        record->memory_manager->allocate_small(record, image_pool, sizeof(DitherMatrix)));
    const int32_t divisor = 512 * (levels - 1);
    for (int y = 0; y < dither_size; ++y)
        for (int x = 0; x < dither_size; ++x) {
            const int32_t m = ordered_dither_matrix.values[y][x];
            (*matrix)[y][x] = (255 - 2 * m) * 255 / divisor; // truncates toward zero
        }
    return matrix;
}

// Components with equal level counts share one matrix: for 6 x 7 x 6 the third takes the first
// one's.
void build_dither_tables(DecompressRecord* record, OnePassQuantizer* quantizer) {
    for (int c = 0; c < record->colour_component_count; ++c) {
        const int levels = quantizer->colours_per_component[c];
        DitherMatrix* matrix = nullptr;
        for (int earlier = 0; earlier < c && matrix == nullptr; ++earlier)
            if (quantizer->colours_per_component[earlier] == levels)
                matrix = quantizer->dither_matrices[earlier];
        quantizer->dither_matrices[c] =
            matrix != nullptr ? matrix : build_dither_array(record, levels);
    }
}

// Does not clear the rows; `begin_one_pass_quantizer` does so before each error-diffusion pass.
void allocate_error_rows(DecompressRecord* record, OnePassQuantizer* quantizer) {
    const size_t bytes = (size_t{record->out_width} + 2) * sizeof(int16_t);
    for (int c = 0; c < record->colour_component_count; ++c)
        quantizer->error_rows[c] = static_cast<int16_t*>(
            record->memory_manager->allocate_large(record, image_pool, bytes));
}

// Works with padded index rows too, since subscript 0 means the same in both layouts.
void quantize_no_dither(DecompressRecord* record, SampleArray input_rows, SampleArray output_rows,
                        int row_count) {
    const SampleArray index = quantizer_of(record)->colour_index;
    const int n = record->colour_component_count;
    const uint32_t width = record->out_width;
    for (int row = 0; row < row_count; ++row) {
        const Sample* in = input_rows[row];
        Sample* out = output_rows[row];
        for (uint32_t x = 0; x < width; ++x) {
            int code = 0;
            for (int c = 0; c < n; ++c)
                code += index[c][*in++];
            out[x] = static_cast<Sample>(code);
        }
    }
}

void quantize3_no_dither(DecompressRecord* record, SampleArray input_rows, SampleArray output_rows,
                         int row_count) {
    const SampleArray index = quantizer_of(record)->colour_index;
    const Sample* index0 = index[0];
    const Sample* index1 = index[1];
    const Sample* index2 = index[2];
    const uint32_t width = record->out_width;
    for (int row = 0; row < row_count; ++row) {
        const Sample* in = input_rows[row];
        Sample* out = output_rows[row];
        for (uint32_t x = 0; x < width; ++x, in += 3)
            out[x] = static_cast<Sample>(index0[in[0]] + index1[in[1]] + index2[in[2]]);
    }
}

void quantize_ordered_dither(DecompressRecord* record, SampleArray input_rows,
                             SampleArray output_rows, int row_count) {
    OnePassQuantizer* quantizer = quantizer_of(record);
    const int n = record->colour_component_count;
    const uint32_t width = record->out_width;
    for (int row = 0; row < row_count; ++row) {
        // Each component adds to what is already there. The clearing comes before the input is
        // read, so the two rows must not overlap.
        zero_memory(output_rows[row], width);
        const int r = quantizer->dither_row;
        for (int c = 0; c < n; ++c) {
            const Sample* in = input_rows[row] + c;
            Sample* out = output_rows[row];
            const Sample* index = quantizer->colour_index[c];
            const int32_t* dither = (*quantizer->dither_matrices[c])[r];
            // With 6 levels, a value of 20 stays at level 0 under offset 0 but reaches 30, and so
            // level 1, under offset 10; a flat area thus mixes both levels.
            for (uint32_t x = 0; x < width; ++x, in += n)
                out[x] = static_cast<Sample>(out[x] + index[*in + dither[x % dither_size]]);
        }
        // Stored for the next call, so the pattern runs on unbroken from strip to strip.
        quantizer->dither_row = (r + 1) % dither_size;
    }
}

// Finishes each pixel in one step, so the output row needs no clearing. Subscripts may fall
// outside 0 to 255, so the index rows must be padded by now.
void quantize3_ordered_dither(DecompressRecord* record, SampleArray input_rows,
                              SampleArray output_rows, int row_count) {
    OnePassQuantizer* quantizer = quantizer_of(record);
    const Sample* index0 = quantizer->colour_index[0];
    const Sample* index1 = quantizer->colour_index[1];
    const Sample* index2 = quantizer->colour_index[2];
    const uint32_t width = record->out_width;
    for (int row = 0; row < row_count; ++row) {
        const int r = quantizer->dither_row;
        const int32_t* dither0 = (*quantizer->dither_matrices[0])[r];
        const int32_t* dither1 = (*quantizer->dither_matrices[1])[r];
        const int32_t* dither2 = (*quantizer->dither_matrices[2])[r];
        const Sample* in = input_rows[row];
        Sample* out = output_rows[row];
        for (uint32_t x = 0; x < width; ++x, in += 3) {
            const uint32_t column = x % dither_size;
            out[x] = static_cast<Sample>(index0[in[0] + dither0[column]] +
                                         index1[in[1] + dither1[column]] +
                                         index2[in[2] + dither2[column]]);
        }
        quantizer->dither_row = (r + 1) % dither_size;
    }
}

// Floyd-Steinberg, each component on its own, in sixteenths: 7 ahead in the
// row; 3 behind, 5 below and 1 ahead in the next row. The serpentine
// direction alternates per row; entries 0 and out_width + 1 of an error
// row are dummies.
void quantize_error_diffusion(DecompressRecord* record, SampleArray input_rows,
                              SampleArray output_rows, int row_count) {
    OnePassQuantizer* quantizer = quantizer_of(record);
    const int n = record->colour_component_count;
    const uint32_t width = record->out_width;
    const Sample* clamp = record->clamp_table;
    for (int row = 0; row < row_count; ++row) {
        zero_memory(output_rows[row], width);
        for (int c = 0; c < n; ++c) {
            const Sample* in = input_rows[row] + c;
            Sample* out = output_rows[row];
            const Sample* index = quantizer->colour_index[c];
            const Sample* map = quantizer->saved_colour_map[c];
            // Entry x + 1 belongs to column x. One row holds both the errors from the row above
            // and those for the row below, because each write falls one entry behind the read.
            int16_t* errors = quantizer->error_rows[c];
            ptrdiff_t direction = 1;
            // Starts at the last pixel and the right-hand dummy, so that `errors[direction]` is
            // the current column's entry in either direction.
            if (quantizer->odd_row) {
                in += ptrdiff_t(width - 1) * n;
                out += width - 1;
                errors += width + 1;
                direction = -1;
            }
            const ptrdiff_t step = direction * n;
            int32_t current = 0, below = 0, below_previous = 0;
            for (uint32_t x = 0; x < width; ++x) {
                // Adding 8 before the shift rounds the sixteenths to nearest. An error of 20
                // carries 140 ahead, which adds 148 >> 4 = 9 to the next pixel if nothing comes
                // from above.
                current = (current + errors[direction] + 8) >> 4;
                // Keeps the subscript of `index` within 0 to 255, as its rows may be unpadded
                // here. The sum can be negative, so the clamp table has to accept negative
                // subscripts.
                current = clamp[current + *in];
                const int code = index[current];
                *out = static_cast<Sample>(*out + code);
                // `code` is the level times the block size, and that position in the component's
                // map row holds the same level's value. With 7 levels and block 6, level 2 gives
                // code 12, and `map[12]` is 85.
                const int32_t error = current - map[code];
                // Completes the entry for the pixel just passed. An error is at most 127, reached
                // with two levels, so the shares 1, 5 and 3 stay within 9 * 127 = 1143 and fit in
                // 16 bits.
                errors[0] = static_cast<int16_t>(below_previous + 3 * error);
                below_previous = below + 5 * error;
                below = error;
                current = 7 * error;
                errors += direction;
                in += step;
                out += direction;
            }
            // The last column has no following pixel to complete its entry, so it is written here.
            errors[0] = static_cast<int16_t>(below_previous);
        }
        // Flipped after the component loop, so that all components of a row run the same way.
        quantizer->odd_row = !quantizer->odd_row;
    }
}

void begin_one_pass_quantizer(DecompressRecord* record, bool) {
    OnePassQuantizer* quantizer = quantizer_of(record);
    // The rows themselves, not a copy: `quantize_error_diffusion` measures its errors against
    // them.
    record->colour_map = quantizer->saved_colour_map;
    record->actual_colour_count = quantizer->saved_colour_count;
    const bool three = record->colour_component_count == 3;
    switch (record->dithering) {
    case DitherMode::none:
        quantizer->quantizer.quantize_rows = three ? quantize3_no_dither : quantize_no_dither;
        break;
    case DitherMode::ordered:
        quantizer->quantizer.quantize_rows =
            three ? quantize3_ordered_dither : quantize_ordered_dither;
        quantizer->dither_row = 0;
        // The mode may have become ordered after the index was built. The padded rows then stay,
        // as they serve the other modes too.
        if (!quantizer->index_padded)
            build_colour_index(record, quantizer);
        if (quantizer->dither_matrices[0] == nullptr)
            build_dither_tables(record, quantizer);
        break;
    case DitherMode::error_diffusion:
        quantizer->quantizer.quantize_rows = quantize_error_diffusion;
        quantizer->odd_row = false;
        if (quantizer->error_rows[0] == nullptr)
            allocate_error_rows(record, quantizer);
        // Errors left from an earlier pass would otherwise leak into the first row of this one.
        for (int c = 0; c < record->colour_component_count; ++c)
            zero_memory(quantizer->error_rows[c],
                        (size_t{record->out_width} + 2) * sizeof(int16_t));
        break;
    default:
        raise_error(record, message_feature_omitted);
    }
}

void end_one_pass_quantizer(DecompressRecord*) {}

// The index rows can only describe a product of evenly spaced levels, which a map from outside
// need not be.
void reject_new_colourmap(DecompressRecord* record) {
    raise_error(record, message_bad_quantizer_change);
}

} // namespace

void init_one_pass_quantizer(DecompressRecord* record) {
    auto* quantizer = static_cast<OnePassQuantizer*>(
        record->memory_manager->allocate_small(record, image_pool, sizeof(OnePassQuantizer)));
    zero_memory(quantizer, sizeof(OnePassQuantizer));
    quantizer->quantizer.begin_pass = begin_one_pass_quantizer;
    quantizer->quantizer.end_pass = end_one_pass_quantizer;
    quantizer->quantizer.adopt_colourmap = reject_new_colourmap;
    record->colour_quantizer = &quantizer->quantizer;

    // Both limits are tested before any table is built: the per-component arrays have four
    // entries, and a palette index has to fit in one byte.
    if (record->colour_component_count > max_quantized_components)
        raise_error(record, message_quantizer_components, {max_quantized_components});
    if (record->desired_colour_count > max_map_colours)
        raise_error(record, message_quantizer_too_many_colours, {max_map_colours});
    build_one_pass_colourmap(record, quantizer);
    build_colour_index(record, quantizer);
    if (record->dithering == DitherMode::error_diffusion)
        allocate_error_rows(record, quantizer);
}

} // namespace zendra::jpeg
