// The separate upsampler. A component's row group of v_in rows becomes
// `max_v_sampling` full-size rows in its colour buffer (full-size components
// are not copied: their entry points at the input rows), then the colour
// deconverter converts rows of the colour buffers straight into the output.
//
// The triangle filters weigh the nearer input sample 3/4 and the farther
// 1/4 in each direction; the two-way filter reads the rows above and below
// its row group through the main controller's context lists.
#include "jpeg/decompress/upsampler.h"

#include <algorithm>
#include <cstring>

#include "jpeg/common/codec_common.h"
#include "jpeg/common/error_manager.h"
#include "jpeg/common/memory_manager.h"
#include "jpeg/decompress/row_room.h"

namespace zendra::jpeg {

namespace {

using ComponentMethod = void (*)(DecompressRecord* record, const ComponentInfo* component,
                                 SampleArray input_rows, SampleArray* colour_buffer);

// State shared by every method here: allocated once per image, filled by init_upsampler and
// choose_method, reset for each pass by begin_upsample_pass. `colour_buffers` holds one row group
// at a time, and `next_row_out` and `rows_to_go` let a group be handed out over several calls.
struct SeparateUpsampler {
    Upsampler upsampler; // first, so `upsampler` points at it
    SampleArray colour_buffers[max_components];
    ComponentMethod component_methods[max_components];
    int next_row_out;    // next colour-buffer row to convert; max_v_sampling = empty
    uint32_t rows_to_go; // output rows still to produce in this pass
    int row_group_heights[max_components];
    uint8_t h_expansion[max_components];
    uint8_t v_expansion[max_components];
};

SeparateUpsampler* upsampler_of(DecompressRecord* record) {
    return reinterpret_cast<SeparateUpsampler*>(record->upsampler);
}

void begin_upsample_pass(DecompressRecord* record) {
    SeparateUpsampler* up = upsampler_of(record);
    // Marks the buffers as drained, so the first upsample_separately call of the pass reads a new
    // row group instead of converting leftover rows.
    up->next_row_out = record->max_v_sampling;
    up->rows_to_go = record->out_height;
}

void upsample_separately(DecompressRecord* record, SampleImage input, uint32_t* input_group_counter,
                         uint32_t, SampleArray output_rows, uint32_t* output_row_counter,
                         uint32_t output_rows_available) {
    SeparateUpsampler* up = upsampler_of(record);
    const int max_v = record->max_v_sampling;

    // Refills only once every buffered row has gone out. A call cut short by a full output resumes
    // at `next_row_out` without upsampling again, so the input group must stay intact until then:
    // full-size components still point into it.
    if (up->next_row_out >= max_v) {
        for (int ci = 0; ci < record->component_count; ++ci) {
            const ComponentInfo* component = &record->components[ci];
            SampleArray rows = nullptr;
            if (component->needed)
                rows = input[ci] + size_t{*input_group_counter} * up->row_group_heights[ci];
            // The address of the entry is passed, not the entry, because the unneeded and
            // full-size methods replace the pointer itself while the others write through it.
            up->component_methods[ci](record, component, rows, &up->colour_buffers[ci]);
        }
        up->next_row_out = 0;
    }

    // Three limits apply: rows left in the group, rows left in the image and room in the output.
    // With `max_v` 2 and a height of 5, the third group yields min(2, 1) = 1 row, which drops the
    // padding row.
    uint32_t n = static_cast<uint32_t>(max_v - up->next_row_out);
    n = std::min(n, up->rows_to_go);
    n = std::min(n, rows_of_room(*output_row_counter, output_rows_available));
    if (n == 0)
        return;

    record->colour_deconverter->convert_rows(
        record, up->colour_buffers, static_cast<uint32_t>(up->next_row_out),
        output_rows + *output_row_counter, static_cast<int>(n));
    *output_row_counter += n;
    up->rows_to_go -= n;
    up->next_row_out += static_cast<int>(n);
    // The caller's group counter moves only when the whole group is converted; until then the next
    // call must find the same input.
    if (up->next_row_out >= max_v)
        ++*input_group_counter;
}

// ---- Component methods ----

void upsample_unneeded(DecompressRecord*, const ComponentInfo*, SampleArray,
                       SampleArray* colour_buffer) {
    *colour_buffer = nullptr;
}

void upsample_full_size(DecompressRecord*, const ComponentInfo*, SampleArray input_rows,
                        SampleArray* colour_buffer) {
    *colour_buffer = input_rows;
}

// Writes every input sample twice until `width` output samples exist (an odd
// width fills the buffer's spare sample).
void double_row(const Sample* in, Sample* out, uint32_t width) {
    for (uint32_t col = 0; col < width; col += 2, ++in) {
        out[col] = *in;
        out[col + 1] = *in;
    }
}

void upsample_h2v1(DecompressRecord* record, const ComponentInfo*, SampleArray input_rows,
                   SampleArray* colour_buffer) {
    // Chosen only when the component already has full height, so input and output rows pair one to
    // one.
    for (int row = 0; row < record->max_v_sampling; ++row)
        double_row(input_rows[row], (*colour_buffer)[row], record->out_width);
}

void upsample_h2v2(DecompressRecord* record, const ComponentInfo*, SampleArray input_rows,
                   SampleArray* colour_buffer) {
    SampleArray out = *colour_buffer;
    for (int row = 0; row < record->max_v_sampling; row += 2, ++input_rows) {
        double_row(*input_rows, out[row], record->out_width);
        // The second row of each pair repeats the first, so it is copied rather than expanded
        // again.
        copy_pixel_rows(out, row, out, row + 1, 1, record->out_width);
    }
}

void upsample_integer_factors(DecompressRecord* record, const ComponentInfo* component,
                              SampleArray input_rows, SampleArray* colour_buffer) {
    const SeparateUpsampler* up = upsampler_of(record);
    const int h = up->h_expansion[component->index];
    const int v = up->v_expansion[component->index];
    const uint32_t width = record->out_width;
    SampleArray out = *colour_buffer;
    for (int row = 0; row < record->max_v_sampling; row += v, ++input_rows) {
        const Sample* in = *input_rows;
        Sample* target = out[row];
        // With h = 3 and width 10 the groups start at 0, 3, 6 and 9, and the last one writes up to
        // sample 11. That fits because h divides the sampling maximum to which the buffer width is
        // rounded up.
        for (uint32_t col = 0; col < width; col += h, ++in)
            std::memset(target + col, *in, h); // the last group is completed
        if (v > 1)
            copy_pixel_rows(out, row, out, row + 1, v - 1, width);
    }
}

void upsample_h2v1_triangle(DecompressRecord* record, const ComponentInfo* component,
                            SampleArray input_rows, SampleArray* colour_buffer) {
    const uint32_t w = component->sample_width;
    for (int row = 0; row < record->max_v_sampling; ++row) {
        const Sample* s = input_rows[row];
        Sample* out = (*colour_buffer)[row];
        // The outermost samples have no neighbour beyond the edge and are copied unchanged. The
        // loop handles the interior columns, and the last column follows it.
        out[0] = s[0];
        out[1] = static_cast<Sample>((3 * s[0] + s[1] + 2) >> 2);
        for (uint32_t j = 1; j + 1 < w; ++j) {
            const int near = 3 * s[j];
            // The rounding terms 1 and 2 alternate so that halves don't all round the same way.
            // For samples 10, 20, 30 the middle one gives (60 + 10 + 1) >> 2 = 17 from 17.5 and
            // (60 + 30 + 2) >> 2 = 23 from 22.5.
            out[2 * j] = static_cast<Sample>((near + s[j - 1] + 1) >> 2);
            out[2 * j + 1] = static_cast<Sample>((near + s[j + 1] + 2) >> 2);
        }
        out[2 * w - 2] = static_cast<Sample>((3 * s[w - 1] + s[w - 2] + 1) >> 2);
        out[2 * w - 1] = s[w - 1];
    }
}

// One output row from the nearer input row t and the second-nearest u.
void triangle_row(const Sample* t, const Sample* u, Sample* out, uint32_t w) {
    // Each column is first summed vertically as 3t + u, scale 4; weighting neighbouring sums 3 to
    // 1 brings the scale to 16, hence the shift by 4. Sliding three sums along the row computes
    // each only once. The weights total 16, so results stay within 0..255 without a clamp.
    int previous = 3 * t[0] + u[0];
    int current = previous;
    out[0] = static_cast<Sample>((4 * current + 8) >> 4);
    for (uint32_t j = 0; j + 1 < w; ++j) {
        const int next = 3 * t[j + 1] + u[j + 1];
        if (j > 0)
            out[2 * j] = static_cast<Sample>((3 * current + previous + 8) >> 4);
        // The terms 8 and 7 alternate for the same reason as in the one-way filter: sums 60 and
        // 100 give (180 + 100 + 7) >> 4 = 17 here, while the exact value is 17.5.
        out[2 * j + 1] = static_cast<Sample>((3 * current + next + 7) >> 4);
        previous = current;
        current = next;
    }
    out[2 * w - 2] = static_cast<Sample>((3 * current + previous + 8) >> 4);
    out[2 * w - 1] = static_cast<Sample>((4 * current + 7) >> 4);
}

void upsample_h2v2_triangle(DecompressRecord* record, const ComponentInfo* component,
                            SampleArray input_rows, SampleArray* colour_buffer) {
    const uint32_t w = component->sample_width;
    SampleArray out = *colour_buffer;
    for (int row = 0, i = 0; row < record->max_v_sampling; row += 2, ++i) {
        // At i = 0 this reads `input_rows[-1]`, and the last i below reads one row past the group.
        // Both exist only because choose_method requests context rows along with this method.
        triangle_row(input_rows[i], input_rows[i - 1], out[row], w);
        triangle_row(input_rows[i], input_rows[i + 1], out[row + 1], w);
    }
}

// ---- Method choice ----

ComponentMethod choose_method(DecompressRecord* record, SeparateUpsampler* up,
                              const ComponentInfo* component, bool triangle_allowed) {
    const int max_h = record->max_h_sampling;
    const int max_v = record->max_v_sampling;
    // Sampling after DCT scaling, in units of the smallest DCT size: a component with factor 1 and
    // a 16-wide DCT, against a smallest of 8, counts as 2 and may need no upsampling at all.
    const int h_in = component->h_sampling * component->dct_h_size / record->min_dct_h_size;
    const int v_in = component->v_sampling * component->dct_v_size / record->min_dct_v_size;
    const bool triangle = triangle_allowed && component->sample_width > 2;
    up->row_group_heights[component->index] = v_in;

    if (!component->needed)
        return upsample_unneeded;
    // The tests run from special to general. Full-size and 2:1 components would also pass the
    // whole-number test below, so moving that one up would bypass the direct pointer and the
    // triangle filters.
    if (h_in == max_h && v_in == max_v)
        return upsample_full_size;
    if (2 * h_in == max_h && v_in == max_v)
        return triangle ? upsample_h2v1_triangle : upsample_h2v1;
    if (2 * h_in == max_h && 2 * v_in == max_v) {
        if (!triangle)
            return upsample_h2v2;
        // One flag serves the whole upsampler: a single component using this filter turns context
        // rows on, and later components leave it set.
        up->upsampler.needs_context_rows = true;
        return upsample_h2v2_triangle;
    }
    // The checks for zero come first because they guard the remainders against division by zero. A
    // maximum of 4 over 1 gives factor 4; 3 over 2 leaves a remainder and ends in the error.
    if (h_in > 0 && v_in > 0 && max_h % h_in == 0 && max_v % v_in == 0) {
        up->h_expansion[component->index] = static_cast<uint8_t>(max_h / h_in);
        up->v_expansion[component->index] = static_cast<uint8_t>(max_v / v_in);
        return upsample_integer_factors;
    }
    raise_error(record, message_fractional_sampling);
}

} // namespace

void init_upsampler(DecompressRecord* record) {
    MemoryManager* memory = record->memory_manager;
    auto* up = static_cast<SeparateUpsampler*>(
        memory->allocate_small(record, image_pool, sizeof(SeparateUpsampler)));
    // Zeroing leaves `next_row_out` at 0, which reads as a full buffer, so `begin_pass` has to run
    // before the first `upsample_rows` call.
    zero_memory(up, sizeof(SeparateUpsampler));
    up->upsampler.begin_pass = begin_upsample_pass;
    up->upsampler.upsample_rows = upsample_separately;
    up->upsampler.needs_context_rows = false;
    record->upsampler = &up->upsampler;

    if (record->ccir601_cosited)
        raise_error(record, message_ccir601_sampling);

    // A smallest DCT height of 1 rules out the triangle filters for all components, and with them
    // the request for context rows.
    const bool triangle_allowed = record->triangle_upsampling && record->min_dct_v_size > 1;
    // Rounding up leaves room for the last, completed group: width 5 with a maximum of 2 gives 6
    // samples, and double_row writes all six.
    const uint32_t buffer_width = static_cast<uint32_t>(
        round_up_to_multiple(static_cast<int>(record->out_width), record->max_h_sampling));
    for (int ci = 0; ci < record->component_count; ++ci) {
        const ComponentInfo* component = &record->components[ci];
        const ComponentMethod method = choose_method(record, up, component, triangle_allowed);
        up->component_methods[ci] = method;
        // The two excluded methods set the pointer themselves for each group, so a buffer would go
        // unused.
        if (method != upsample_unneeded && method != upsample_full_size)
            up->colour_buffers[ci] = memory->allocate_sample_rows(
                record, image_pool, buffer_width, static_cast<uint32_t>(record->max_v_sampling));
    }
}

} // namespace zendra::jpeg
