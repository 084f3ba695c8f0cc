// Downsampler: reduces one row group of full-size component rows to each
// component's own sampling and scaled block size, padding every output row on
// the right to whole blocks. Input smoothing (a 3x3 low-pass filter, each
// neighbour weighing `smoothing`/1024) exists for the plain copy and the
// 2:1-both-ways reduction.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "jpeg/common/codec_common.h"
#include "jpeg/common/error_manager.h"
#include "jpeg/compress/compress_init.h"

namespace zendra::jpeg {
namespace {

// One component's reduction of one row group: `input` points at the group's
// first input row (context rows above and below are reachable at -1 and
// max_v_sampling), `output` at its first output row.
using DownsampleMethod = void (*)(CompressRecord* record, const ComponentInfo* component,
                                  SampleArray input, SampleArray output);

struct DownsamplerState {
    Downsampler pub;
    DownsampleMethod component_methods[max_components];
    int row_group_heights[max_components];
    uint8_t h_factors[max_components];
    uint8_t v_factors[max_components];
    int smoothing; // the caller's factor kept within 0..100
};

DownsamplerState* state_of(CompressRecord* record) {
    return reinterpret_cast<DownsamplerState*>(record->downsampler);
}

uint32_t output_width(const ComponentInfo* component) {
    return component->block_columns * static_cast<uint32_t>(component->dct_h_size);
}

// Extends rows from `width` real samples to `wanted` by repeating the last.
void pad_rows_right(SampleArray rows, int first_row, int row_count, uint32_t width,
                    uint32_t wanted) {
    if (wanted <= width)
        return;
    for (int r = first_row; r < first_row + row_count; ++r)
        std::memset(rows[r] + width, rows[r][width - 1], wanted - width);
}

void downsample_full_size(CompressRecord* record, const ComponentInfo* component, SampleArray input,
                          SampleArray output) {
    const int rows = record->max_v_sampling;
    copy_pixel_rows(input, 0, output, 0, rows, record->width);
    pad_rows_right(output, 0, rows, record->width, output_width(component));
}

void downsample_h2v1(CompressRecord* record, const ComponentInfo* component, SampleArray input,
                     SampleArray output) {
    const uint32_t out = output_width(component);
    pad_rows_right(input, 0, record->max_v_sampling, record->width, 2 * out);
    for (int r = 0; r < record->max_v_sampling; ++r) {
        const uint8_t* in = input[r];
        uint8_t* o = output[r];
        for (uint32_t j = 0; j < out; ++j) {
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
            const int bias = 1 + static_cast<int>(j & 1);
            o[j] = static_cast<uint8_t>(
                (r0[2 * j] + r0[2 * j + 1] + r1[2 * j] + r1[2 * j + 1] + bias) >> 2);
        }
    }
}

void downsample_integer_factors(CompressRecord* record, const ComponentInfo* component,
                                SampleArray input, SampleArray output) {
    const DownsamplerState* state = state_of(record);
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
            o[j] = static_cast<uint8_t>((sum + area / 2) / area);
        }
    }
}

void downsample_full_size_smoothed(CompressRecord* record, const ComponentInfo* component,
                                   SampleArray input, SampleArray output) {
    const int sf = state_of(record)->smoothing;
    const int32_t member_scale = 65536 - 512 * sf;
    const int32_t neighbour_scale = 64 * sf;
    const uint32_t out = output_width(component);
    pad_rows_right(input, -1, record->max_v_sampling + 2, record->width, out);
    for (int r = 0; r < record->max_v_sampling; ++r) {
        const uint8_t* above = input[r - 1];
        const uint8_t* row = input[r];
        const uint8_t* below = input[r + 1];
        uint8_t* o = output[r];
        // Sums of each column over the three rows slide along the row; outside
        // the row the edge column stands in for its neighbour.
        auto column = [&](uint32_t c) { return above[c] + row[c] + below[c]; };
        int32_t left = column(0);
        int32_t centre = left;
        for (uint32_t j = 0; j < out; ++j) {
            const int32_t right = j + 1 == out ? centre : column(j + 1);
            const int32_t neighbours = left + centre + right - row[j];
            o[j] = static_cast<uint8_t>(
                (row[j] * member_scale + neighbours * neighbour_scale + 32768) >> 16);
            left = centre;
            centre = right;
        }
    }
}

void downsample_h2v2_smoothed(CompressRecord* record, const ComponentInfo* component,
                              SampleArray input, SampleArray output) {
    const int sf = state_of(record)->smoothing;
    const int32_t member_scale = 16384 - 80 * sf;
    const int32_t neighbour_scale = 16 * sf;
    const uint32_t out = output_width(component);
    pad_rows_right(input, -1, record->max_v_sampling + 2, record->width, 2 * out);
    for (int r = 0; 2 * r < record->max_v_sampling; ++r) {
        const uint8_t* r0 = input[2 * r];
        const uint8_t* r1 = input[2 * r + 1];
        const uint8_t* a = input[2 * r - 1];
        const uint8_t* b = input[2 * r + 2];
        uint8_t* o = output[r];
        // Per input column: the sum over the pair of rows (inner) and over the
        // rows above and below it (outer), sliding along the row; outside the
        // row the edge column stands in for its neighbour.
        auto inner = [&](uint32_t c) { return r0[c] + r1[c]; };
        auto outer = [&](uint32_t c) { return a[c] + b[c]; };
        int32_t inner_left = inner(0), outer_left = outer(0);
        for (uint32_t j = 0; j < out; ++j) {
            const uint32_t c0 = 2 * j;
            const int32_t inner0 = inner(c0), inner1 = inner(c0 + 1);
            const int32_t outer0 = outer(c0), outer1 = outer(c0 + 1);
            const bool last = j + 1 == out;
            const int32_t inner_right = last ? inner1 : inner(c0 + 2);
            const int32_t outer_right = last ? outer1 : outer(c0 + 2);
            const int32_t member = inner0 + inner1;
            const int32_t edge = outer0 + outer1 + inner_left + inner_right;
            const int32_t corner = outer_left + outer_right;
            o[j] = static_cast<uint8_t>(
                (member * member_scale + (2 * edge + corner) * neighbour_scale + 32768) >> 16);
            inner_left = inner1;
            outer_left = outer1;
        }
    }
}

void downsample_rows(CompressRecord* record, SampleImage input, uint32_t input_row,
                     SampleImage output, uint32_t output_group) {
    DownsamplerState* state = state_of(record);
    for (int c = 0; c < record->component_count; ++c) {
        const uint32_t first_output =
            output_group * static_cast<uint32_t>(state->row_group_heights[c]);
        state->component_methods[c](record, &record->components[c], input[c] + input_row,
                                    output[c] + first_output);
    }
}

void begin_downsample_pass(CompressRecord*) {}

} // namespace

void init_downsampler(CompressRecord* record) {
    auto* state = allocate_module<DownsamplerState>(record);
    record->downsampler = &state->pub;
    state->pub.begin_pass = begin_downsample_pass;
    state->pub.downsample_rows = downsample_rows;
    state->pub.needs_context_rows = false;
    state->smoothing = std::clamp(record->smoothing, 0, 100);

    if (record->ccir601_cosited)
        raise_error(record, message_ccir601_sampling);

    bool smoothing_refused = false;
    for (int c = 0; c < record->component_count; ++c) {
        const ComponentInfo& component = record->components[c];
        const int h_out = component.h_sampling * component.dct_h_size / record->min_dct_h_size;
        const int v_out = component.v_sampling * component.dct_v_size / record->min_dct_v_size;
        const int h_in = record->max_h_sampling;
        const int v_in = record->max_v_sampling;
        state->row_group_heights[c] = v_out;
        DownsampleMethod method;
        if (h_in == h_out && v_in == v_out) {
            method = downsample_full_size;
            if (state->smoothing != 0) {
                method = downsample_full_size_smoothed;
                state->pub.needs_context_rows = true;
            }
        } else if (h_in == 2 * h_out && v_in == v_out) {
            method = downsample_h2v1;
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
            raise_error(record, message_fractional_sampling);
        }
        state->component_methods[c] = method;
    }
    if (state->smoothing != 0 && smoothing_refused)
        report_trace(record, 0, message_smoothing_unsupported);
}

} // namespace zendra::jpeg
