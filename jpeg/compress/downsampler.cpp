// Downsampler: reduces one row group of full-size component rows to each
// component's own sampling and scaled block size, padding every output row on
// the right to whole blocks. Input smoothing (a 3x3 low-pass filter, each
// neighbour weighing `smoothing`/1024) exists for the plain copy and the
// 2:1-both-ways reduction.
#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "jpeg/common/codec_common.h"
#include "jpeg/common/cpu_dispatch.h"
#include "jpeg/common/error_manager.h"
#include "jpeg/compress/compress_init.h"

namespace zendra::jpeg {
namespace {

// One component's reduction of one row group: `input` points at the group's
// first input row (context rows above and below are reachable at -1 and
// max_v_sampling), `output` at its first output row.
using DownsampleMethod = void (*)(CompressRecord* record, const ComponentInfo* component,
                                  SampleArray input, SampleArray output);

// init_downsampler chooses one method per component and stores it here; downsample_rows then runs
// those choices for each row group. `pub` has to remain the first member, because the record holds
// a pointer to it and state_of casts that pointer back to the whole structure.
struct DownsamplerState {
    Downsampler pub;
    DownsampleMethod component_methods[max_components];
    // Output rows per row group, used to turn a group number into a row number.
    int row_group_heights[max_components];
    // Both factor arrays are filled only for components that use downsample_integer_factors, the
    // one method that reads them.
    uint8_t h_factors[max_components];
    uint8_t v_factors[max_components];
    int smoothing; // the caller's factor kept within 0..100
};

DownsamplerState* state_of(CompressRecord* record) {
    return reinterpret_cast<DownsamplerState*>(record->downsampler);
}

// Width in samples after padding to whole blocks: 13 block columns of 8 samples give 104.
uint32_t output_width(const ComponentInfo* component) {
    return component->block_columns * static_cast<uint32_t>(component->dct_h_size);
}

// Extends rows from `width` real samples to `wanted` by repeating the last.
void pad_rows_right(SampleArray rows, int first_row, int row_count, uint32_t width,
                    uint32_t wanted) {
    // Also keeps the unsigned subtraction below from wrapping. The width must be at least 1, since
    // the last real sample is read at width - 1.
    if (wanted <= width)
        return;
    // first_row may be -1 when context rows are padded too. With width 100 and wanted 104, samples
    // 100..103 repeat sample 99.
    for (int r = first_row; r < first_row + row_count; ++r)
        std::memset(rows[r] + width, rows[r][width - 1], wanted - width);
}

void downsample_full_size(CompressRecord* record, const ComponentInfo* component, SampleArray input,
                          SampleArray output) {
    const int rows = record->max_v_sampling;
    copy_pixel_rows(input, 0, output, 0, rows, record->width);
    // Padding goes on the output here, so the input rows stay unchanged; the reducing methods
    // extend their input instead.
    pad_rows_right(output, 0, rows, record->width, output_width(component));
}

void downsample_h2v1(CompressRecord* record, const ComponentInfo* component, SampleArray input,
                     SampleArray output) {
    const uint32_t out = output_width(component);
    // The input is extended in place, so its rows need room for two samples per output sample: 56
    // outputs need 112 columns.
    pad_rows_right(input, 0, record->max_v_sampling, record->width, 2 * out);
    for (int r = 0; r < record->max_v_sampling; ++r) {
        const uint8_t* in = input[r];
        uint8_t* o = output[r];
        for (uint32_t j = 0; j < out; ++j) {
            // The bias alternates 0, 1 along the row so that halves do not always round up and
            // brighten the image: the pair 10, 11 gives 10 in an even column and 11 in an odd one.
            const int bias = static_cast<int>(j & 1);
            o[j] = static_cast<uint8_t>((in[2 * j] + in[2 * j + 1] + bias) >> 1);
        }
    }
}

void downsample_h2v2(CompressRecord* record, const ComponentInfo* component, SampleArray input,
                     SampleArray output) {
    const uint32_t out = output_width(component);
    pad_rows_right(input, 0, record->max_v_sampling, record->width, 2 * out);
    for (int r = 0; 2 * r < record->max_v_sampling; ++r) {
        const uint8_t* r0 = input[2 * r];
        const uint8_t* r1 = input[2 * r + 1];
        uint8_t* o = output[r];
        for (uint32_t j = 0; j < out; ++j) {
            // Alternates 1 and 2 for the same reason: a sum of 42 gives 43 >> 2 = 10, then 44 >> 2
            // = 11.
            const int bias = 1 + static_cast<int>(j & 1);
            o[j] = static_cast<uint8_t>(
                (r0[2 * j] + r0[2 * j + 1] + r1[2 * j] + r1[2 * j + 1] + bias) >> 2);
        }
    }
}

void downsample_integer_factors(CompressRecord* record, const ComponentInfo* component,
                                SampleArray input, SampleArray output) {
    const DownsamplerState* state = state_of(record);
    // Looked up by the component's own index, though init_downsampler stores the factors by array
    // position, so the two must agree.
    const int h = state->h_factors[component->index];
    const int v = state->v_factors[component->index];
    const uint32_t out = output_width(component);
    const int area = h * v;
    pad_rows_right(input, 0, record->max_v_sampling, record->width, out * static_cast<uint32_t>(h));
    for (int r = 0; r * v < record->max_v_sampling; ++r) {
        uint8_t* o = output[r];
        for (uint32_t j = 0; j < out; ++j) {
            int sum = 0;
            for (int y = 0; y < v; ++y) {
                const uint8_t* in = input[r * v + y] + j * static_cast<uint32_t>(h);
                for (int x = 0; x < h; ++x)
                    sum += in[x];
            }
            // Rounds to nearest with halves upward: four samples adding up to 10 give (10 + 2) / 4
            // = 3.
            o[j] = static_cast<uint8_t>((sum + area / 2) / area);
        }
    }
}

// The smoothing filters rewritten on the difference from the member sample,
// s x M + n x N = s x 65536 + (n - 8 s) x N for the copy and
// m x M + w x N = m x 16384 + (w - 5 m) x N for the 2:1 reduction (w = 2 x
// edge + corner): the same 32-bit sums, with factors that fit 16 bits, so
// that the vector loops below give the scalar result exactly.
struct SmoothedRows {
    const uint8_t* above;
    const uint8_t* row;
    const uint8_t* below;
};

uint8_t full_size_smoothed_sample(const SmoothedRows& rows, uint32_t left, uint32_t j,
                                  uint32_t right, int32_t neighbour_scale) {
    // Adds three vertical samples, so three columns cover the 3x3 square and the member has to be
    // taken out once. At a row end the edge column is passed twice, which makes the member count
    // as one of its own neighbours.
    auto column = [&](uint32_t c) { return rows.above[c] + rows.row[c] + rows.below[c]; };
    const int32_t s = rows.row[j];
    const int32_t neighbours = column(left) + column(j) + column(right) - s;
    // With smoothing 50 the scale is 3200: a member of 100 among eight neighbours of 108 has
    // difference 864 - 800 = 64 and yields 103. Flat areas have difference 0 and keep their value.
    return static_cast<uint8_t>((s * 65536 + (neighbours - 8 * s) * neighbour_scale + 32768) >> 16);
}

#if defined(__SSE2__)
// (difference x scale + 32768) >> 16 for eight 16-bit differences.
[[gnu::always_inline]] inline __m128i rounded_high_product(__m128i difference, __m128i scale) {
    // The low and high product halves are interleaved into full 32-bit products so that rounding
    // comes before the shift. The high half alone would lose it: 10 x 6400 = 64000 has high half 0
    // but rounds to 1.
    const __m128i low = _mm_mullo_epi16(difference, scale);
    const __m128i high = _mm_mulhi_epi16(difference, scale);
    const __m128i half = _mm_set1_epi32(32768);
    const __m128i p0 = _mm_srai_epi32(_mm_add_epi32(_mm_unpacklo_epi16(low, high), half), 16);
    const __m128i p1 = _mm_srai_epi32(_mm_add_epi32(_mm_unpackhi_epi16(low, high), half), 16);
    // Saturation cannot change a value here: differences stay within 2040 either way and the scale
    // within 6400, so results stay below 200 in size.
    return _mm_packs_epi32(p0, p1);
}

// Outputs j .. j+15 of the smoothed copy, for 1 <= j and j + 17 <= out.
[[gnu::always_inline]] inline void full_size_smoothed_16(const SmoothedRows& rows, uint32_t j,
                                                         __m128i scale, uint8_t* o) {
    const __m128i zero = _mm_setzero_si128();
    auto load = [](const uint8_t* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    };
    __m128i sum_low = zero, sum_high = zero;
    for (const uint8_t* r : {rows.above, rows.row, rows.below}) {
        // The load at j + 1 reaches column j + 16, which is why the caller requires j + 17 <= out.
        // Nine bytes add up to at most 2295, well within 16 bits.
        for (uint32_t c : {j - 1, j, j + 1}) {
            const __m128i v = load(r + c);
            sum_low = _mm_add_epi16(sum_low, _mm_unpacklo_epi8(v, zero));
            sum_high = _mm_add_epi16(sum_high, _mm_unpackhi_epi8(v, zero));
        }
    }
    const __m128i s = load(rows.row + j);
    const __m128i s_low = _mm_unpacklo_epi8(s, zero);
    const __m128i s_high = _mm_unpackhi_epi8(s, zero);
    // n - 8 s = (sum of the nine) - 9 s
    auto difference = [](__m128i sum, __m128i member) {
        return _mm_sub_epi16(sum, _mm_add_epi16(_mm_slli_epi16(member, 3), member));
    };
    // s x 65536 has no bits below the shift, so adding s afterwards equals the scalar sum exactly.
    const __m128i out_low =
        _mm_add_epi16(s_low, rounded_high_product(difference(sum_low, s_low), scale));
    const __m128i out_high =
        _mm_add_epi16(s_high, rounded_high_product(difference(sum_high, s_high), scale));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(out_low, out_high));
}
#endif

ZENDRA_AVX2_CLONES void downsample_full_size_smoothed(CompressRecord* record,
                                                      const ComponentInfo* component,
                                                      SampleArray input, SampleArray output) {
    // At most 6400 with smoothing 100, which fits the signed 16-bit lanes and leaves the member a
    // positive weight.
    const int32_t neighbour_scale = 64 * state_of(record)->smoothing;
    const uint32_t out = output_width(component);
    // Starts at row -1 and covers two extra rows, because the filter reads the context rows as far
    // right as the image rows.
    pad_rows_right(input, -1, record->max_v_sampling + 2, record->width, out);
    for (int r = 0; r < record->max_v_sampling; ++r) {
        const SmoothedRows rows{input[r - 1], input[r], input[r + 1]};
        uint8_t* o = output[r];
        // Outside the row the edge column stands in for its neighbour.
        o[0] = full_size_smoothed_sample(rows, 0, 0, out > 1 ? 1 : 0, neighbour_scale);
        // Column 0 is done separately since the vector code would read column -1.
        uint32_t j = 1;
#if defined(__SSE2__)
        const __m128i scale = _mm_set1_epi16(static_cast<int16_t>(neighbour_scale));
        // For 40 outputs the blocks start at 1 and 17; a block at 33 would need 50 columns, so the
        // scalar loop finishes 33..39.
        for (; j + 17 <= out; j += 16)
            full_size_smoothed_16(rows, j, scale, o + j);
#endif
        for (; j < out; ++j)
            o[j] = full_size_smoothed_sample(rows, j - 1, j, j + 1 == out ? j : j + 1,
                                             neighbour_scale);
    }
}

// r0 and r1 are the two rows being reduced; a and b are read only as neighbours.
struct PairRows {
    const uint8_t* r0;
    const uint8_t* r1;
    const uint8_t* a; // above the pair
    const uint8_t* b; // below it
};

// Output j from input columns left (2j-1 or its stand-in), 2j, 2j+1 and right.
uint8_t h2v2_smoothed_sample(const PairRows& rows, uint32_t left, uint32_t j, uint32_t right,
                             int32_t neighbour_scale) {
    auto inner = [&](uint32_t c) { return rows.r0[c] + rows.r1[c]; };
    auto outer = [&](uint32_t c) { return rows.a[c] + rows.b[c]; };
    const uint32_t c0 = 2 * j;
    const int32_t member = inner(c0) + inner(c0 + 1);
    // Eight samples touch the 2x2 member square along its sides and four at its corners. Sides
    // count twice, so the weights add up to 20, five times the four members, and a flat area gives
    // a difference of 0.
    const int32_t edge = outer(c0) + outer(c0 + 1) + inner(left) + inner(right);
    const int32_t corner = outer(left) + outer(right);
    const int32_t weighted = 2 * edge + corner;
    // With smoothing 50 the scale is 800: members of 100 and neighbours of 110 give member 400,
    // weighted 2200 and difference 200, which yields 102.
    return static_cast<uint8_t>(
        (member * 16384 + (weighted - 5 * member) * neighbour_scale + 32768) >> 16);
}

#if defined(__SSE2__)
// Outputs j .. j+7 of the smoothed 2:1 reduction, for 1 <= j and j + 9 <= out.
[[gnu::always_inline]] inline void h2v2_smoothed_8(const PairRows& rows, uint32_t j, __m128i scale,
                                                   uint8_t* o) {
    // Each 16-bit lane holds two adjacent columns with the lower one in its low byte, so the mask
    // extracts even columns and a shift by 8 the odd ones.
    const __m128i low_bytes = _mm_set1_epi16(0xFF);
    // Even and odd columns of a pair of rows from input column c on, as
    // eight 16-bit sums each.
    struct Columns {
        __m128i even, odd;
    };
    auto sum = [&](const uint8_t* p, const uint8_t* q, uint32_t c) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + c));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + c));
        return Columns{_mm_add_epi16(_mm_and_si128(x, low_bytes), _mm_and_si128(y, low_bytes)),
                       _mm_add_epi16(_mm_srli_epi16(x, 8), _mm_srli_epi16(y, 8))};
    };
    const uint32_t c0 = 2 * j;
    const Columns inner = sum(rows.r0, rows.r1, c0);
    const Columns outer = sum(rows.a, rows.b, c0);
    const Columns inner_left = sum(rows.r0, rows.r1, c0 - 2);
    const Columns outer_left = sum(rows.a, rows.b, c0 - 2);
    // Starting at 2j + 2, this load ends at column 2j + 17, hence the condition j + 9 <= out on
    // rows of 2 x out samples.
    const Columns inner_right = sum(rows.r0, rows.r1, c0 + 2);
    const Columns outer_right = sum(rows.a, rows.b, c0 + 2);
    const __m128i member = _mm_add_epi16(inner.even, inner.odd);
    // The odd lanes of the left load are columns 2j - 1 and the even lanes of the right load
    // columns 2j + 2, matching left and right in the scalar version.
    const __m128i edge = _mm_add_epi16(_mm_add_epi16(outer.even, outer.odd),
                                       _mm_add_epi16(inner_left.odd, inner_right.even));
    const __m128i corner = _mm_add_epi16(outer_left.odd, outer_right.even);
    const __m128i weighted = _mm_add_epi16(_mm_add_epi16(edge, edge), corner);
    // Both terms reach at most 20 x 255 = 5100, so the difference fits a signed 16-bit lane.
    const __m128i difference =
        _mm_sub_epi16(weighted, _mm_add_epi16(_mm_slli_epi16(member, 2), member));
    // member x 16384 + difference x N + 32768, shifted by 16
    const __m128i low = _mm_mullo_epi16(difference, scale);
    const __m128i high = _mm_mulhi_epi16(difference, scale);
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi32(32768);
    // Members must join before the shift, unlike in the plain copy: member x 16384 has bits below
    // position 16, and a sum of 1 is worth a quarter of an output step.
    auto finish = [&](__m128i product, __m128i members) {
        return _mm_srai_epi32(
            _mm_add_epi32(_mm_add_epi32(product, _mm_slli_epi32(members, 14)), half), 16);
    };
    const __m128i p0 = finish(_mm_unpacklo_epi16(low, high), _mm_unpacklo_epi16(member, zero));
    const __m128i p1 = finish(_mm_unpackhi_epi16(low, high), _mm_unpackhi_epi16(member, zero));
    const __m128i words = _mm_packs_epi32(p0, p1);
    // Stores eight bytes only, so nothing past output j + 7 is touched.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(words, words));
}
#endif

ZENDRA_AVX2_CLONES void downsample_h2v2_smoothed(CompressRecord* record,
                                                 const ComponentInfo* component, SampleArray input,
                                                 SampleArray output) {
    // At most 1600, again within a signed 16-bit lane. A corner sample counts once at this scale
    // and a side sample twice.
    const int32_t neighbour_scale = 16 * state_of(record)->smoothing;
    const uint32_t out = output_width(component);
    pad_rows_right(input, -1, record->max_v_sampling + 2, record->width, 2 * out);
    for (int r = 0; 2 * r < record->max_v_sampling; ++r) {
        // The first pair takes row -1 as its upper neighbour and the last pair row max_v_sampling
        // as its lower one; both were padded above.
        const PairRows rows{input[2 * r], input[2 * r + 1], input[2 * r - 1], input[2 * r + 2]};
        uint8_t* o = output[r];
        // Outside the row the edge column stands in for its neighbour.
        o[0] = h2v2_smoothed_sample(rows, 0, 0, out > 1 ? 2 : 1, neighbour_scale);
        uint32_t j = 1;
#if defined(__SSE2__)
        const __m128i scale = _mm_set1_epi16(static_cast<int16_t>(neighbour_scale));
        // For 16 outputs one block covers 1..8; a block at 9 would need 18, so the scalar loop
        // does 9..15.
        for (; j + 9 <= out; j += 8)
            h2v2_smoothed_8(rows, j, scale, o + j);
#endif
        for (; j < out; ++j)
            o[j] = h2v2_smoothed_sample(rows, 2 * j - 1, j, j + 1 == out ? 2 * j + 1 : 2 * j + 2,
                                        neighbour_scale);
    }
}

// Runs each component's chosen method on one row group. Adding input_row to the row pointers lets
// a method step back to row -1, so with smoothing the caller's pointer array must hold the context
// rows around the group.
void downsample_rows(CompressRecord* record, SampleImage input, uint32_t input_row,
                     SampleImage output, uint32_t output_group) {
    DownsamplerState* state = state_of(record);
    for (int c = 0; c < record->component_count; ++c) {
        // Components advance at different rates: group 3 starts at row 6 for a component with two
        // rows per group and at row 3 for one with a single row.
        const uint32_t first_output =
            output_group * static_cast<uint32_t>(state->row_group_heights[c]);
        state->component_methods[c](record, &record->components[c], input[c] + input_row,
                                    output[c] + first_output);
    }
}

// Nothing is carried from one pass to the next; the state holds only choices made at
// initialisation.
void begin_downsample_pass(CompressRecord*) {}

} // namespace

// The maximum sampling factors, the DCT sizes and their nonzero minimum must be in the record
// already, as each method is chosen from them.
void init_downsampler(CompressRecord* record) {
    auto* state = allocate_module<DownsamplerState>(record);
    record->downsampler = &state->pub;
    state->pub.begin_pass = begin_downsample_pass;
    state->pub.downsample_rows = downsample_rows;
    // One flag for all components: a single smoothed component turns it on.
    state->pub.needs_context_rows = false;
    state->smoothing = std::clamp(record->smoothing, 0, 100);

    if (record->ccir601_cosited)
        raise_error(record, message_ccir601_sampling);

    bool smoothing_refused = false;
    for (int c = 0; c < record->component_count; ++c) {
        const ComponentInfo& component = record->components[c];
        // A larger DCT size makes up for lower sampling: factor 1 with size 16 and minimum 8 gives
        // 2, so against a maximum of 2 the component is not reduced at all.
        const int h_out = component.h_sampling * component.dct_h_size / record->min_dct_h_size;
        const int v_out = component.v_sampling * component.dct_v_size / record->min_dct_v_size;
        const int h_in = record->max_h_sampling;
        const int v_in = record->max_v_sampling;
        state->row_group_heights[c] = v_out;
        DownsampleMethod method;
        if (h_in == h_out && v_in == v_out) {
            // The special ratios are tested before the general one because 2:1 also divides evenly
            // and would otherwise end in the plain box average, without smoothing.
            method = downsample_full_size;
            if (state->smoothing != 0) {
                method = downsample_full_size_smoothed;
                state->pub.needs_context_rows = true;
            }
        } else if (h_in == 2 * h_out && v_in == v_out) {
            method = downsample_h2v1;
            // Set whether or not smoothing was requested; the test after the loop combines the
            // two.
            smoothing_refused = true;
        } else if (h_in == 2 * h_out && v_in == 2 * v_out) {
            method = downsample_h2v2;
            if (state->smoothing != 0) {
                method = downsample_h2v2_smoothed;
                state->pub.needs_context_rows = true;
            }
        } else if (h_out > 0 && v_out > 0 && h_in % h_out == 0 && v_in % v_out == 0) {
            method = downsample_integer_factors;
            state->h_factors[c] = static_cast<uint8_t>(h_in / h_out);
            state->v_factors[c] = static_cast<uint8_t>(v_in / v_out);
            smoothing_refused = true;
        } else {
            // Reached for uneven ratios such as 3 to 2, where no whole number of input samples
            // makes one output.
            raise_error(record, message_fractional_sampling);
        }
        state->component_methods[c] = method;
    }
    // Traced once however many components are affected; they are still reduced, just without the
    // filter.
    if (state->smoothing != 0 && smoothing_refused)
        report_trace(record, 0, message_smoothing_unsupported);
}

} // namespace zendra::jpeg
