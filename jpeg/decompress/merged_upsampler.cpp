// The merged upsampler. Two horizontally neighbouring luma samples share one
// chroma pair (and with two-row groups, two vertically neighbouring ones do
// too): R = y + cr_to_r[cr], G = y + (cb_to_g[cb] + cr_to_g[cr]) >> 16,
// B = y + cb_to_b[cb], each limited to 0..255 by the clamp table.
//
// Both row deliveries return at once when the caller offers no room for a
// row, or when every row of the pass has been delivered.
#include "jpeg/decompress/merged_upsampler.h"

#include <algorithm>
#include <cstring>

#include "jpeg/common/codec_common.h"
#include "jpeg/common/memory_manager.h"
#include "jpeg/decompress/row_room.h"
#include "jpeg/decompress/ycc_rgb_tables.h"

namespace zendra::jpeg {

namespace {

using RowMethod = void (*)(DecompressRecord* record, SampleImage input, uint32_t row_group,
                           SampleRow* output_rows);

// Upsamples chroma and converts to RGB in one step, computing the chroma offsets once per pair of
// pixels. Creation selects a row delivery and a matching row method, the start of a pass resets
// the progress, and each delivery call then converts a row group or hands out a row held back
// earlier. `rows_to_go` and the spare row carry that progress from call to call, so a pass must
// begin before rows are requested.
struct MergedUpsampler {
    Upsampler upsampler; // first, so `upsampler` points at it
    RowMethod row_method;
    YccRgbTables* tables;
    SampleRow spare_row; // the second row of a pair when only one fits
    bool spare_full;
    uint32_t output_row_width; // out_width x colour_component_count samples
    uint32_t rows_to_go;
};

MergedUpsampler* merged_of(DecompressRecord* record) {
    return reinterpret_cast<MergedUpsampler*>(record->upsampler);
}

// Drops a spare row left by an earlier pass. Until this runs `rows_to_go` is zero and nothing is
// delivered.
void begin_merged_pass(DecompressRecord* record) {
    MergedUpsampler* up = merged_of(record);
    up->spare_full = false;
    up->rows_to_go = record->out_height;
}

// The index may fall outside 0..255, so `clamp` must point into a table with entries on both
// sides: 250 + 20 reads entry 270 and gives 255, 5 - 30 reads entry -25 and gives 0.
inline void store_pixel(Sample* out, const Sample* clamp, int y, ChromaOffsets offsets) {
    out[0] = clamp[y + offsets.red];
    out[1] = clamp[y + offsets.green];
    out[2] = clamp[y + offsets.blue];
}

// One output row from a luma row and the chroma rows it shares.
void convert_merged_row(const DecompressRecord* record, const YccRgbTables& tables,
                        const Sample* luma, const Sample* cb, const Sample* cr, Sample* out) {
    const Sample* clamp = record->clamp_table;
    const uint32_t pairs = record->out_width / 2;
    for (uint32_t k = 0; k < pairs; ++k, out += 6) {
        const ChromaOffsets offsets = chroma_offsets(tables, cb[k], cr[k]);
        store_pixel(out, clamp, luma[2 * k], offsets);
        store_pixel(out + 3, clamp, luma[2 * k + 1], offsets);
    }
    // An odd last column has a chroma pair to itself. For width 5 the loop covers columns 0 to 3,
    // and column 4 uses chroma index 2.
    if (record->out_width % 2 != 0)
        store_pixel(out, clamp, luma[2 * pairs], chroma_offsets(tables, cb[pairs], cr[pairs]));
}

void convert_merged_h2v1(DecompressRecord* record, SampleImage input, uint32_t row_group,
                         SampleRow* output_rows) {
    const YccRgbTables& tables = *merged_of(record)->tables;
    convert_merged_row(record, tables, input[0][row_group], input[1][row_group],
                       input[2][row_group], output_rows[0]);
}

// Row group 3 takes luma rows 6 and 7 with chroma row 3. Both output rows are written every time,
// so the second pointer must be valid even when only one row is wanted.
void convert_merged_h2v2(DecompressRecord* record, SampleImage input, uint32_t row_group,
                         SampleRow* output_rows) {
    const YccRgbTables& tables = *merged_of(record)->tables;
    const Sample* cb = input[1][row_group];
    const Sample* cr = input[2][row_group];
    convert_merged_row(record, tables, input[0][2 * row_group], cb, cr, output_rows[0]);
    convert_merged_row(record, tables, input[0][2 * row_group + 1], cb, cr, output_rows[1]);
}

// The number of available row groups is ignored, so the caller must have one ready at the counter.
void merged_upsample_one_row(DecompressRecord* record, SampleImage input,
                             uint32_t* input_group_counter, uint32_t, SampleArray output_rows,
                             uint32_t* output_row_counter, uint32_t output_rows_available) {
    MergedUpsampler* up = merged_of(record);
    if (rows_of_room(*output_row_counter, output_rows_available) == 0 || up->rows_to_go == 0)
        return;
    up->row_method(record, input, *input_group_counter, output_rows + *output_row_counter);
    ++*output_row_counter;
    --up->rows_to_go;
    ++*input_group_counter;
}

void merged_upsample_two_rows(DecompressRecord* record, SampleImage input,
                              uint32_t* input_group_counter, uint32_t, SampleArray output_rows,
                              uint32_t* output_row_counter, uint32_t output_rows_available) {
    MergedUpsampler* up = merged_of(record);
    const uint32_t room = rows_of_room(*output_row_counter, output_rows_available);
    if (room == 0 || up->rows_to_go == 0)
        return;

    uint32_t n;
    // The spare row was converted along with its partner, so it is only copied and the input is
    // not read again.
    if (up->spare_full) {
        std::memcpy(output_rows[*output_row_counter], up->spare_row, up->output_row_width);
        n = 1;
        up->spare_full = false;
    } else {
        // With room for one row, or one row left in the image, the second row goes to the spare
        // buffer. At height 5 the third group delivers one row and its spare is never handed out,
        // as `rows_to_go` is then 0.
        n = std::min({uint32_t{2}, up->rows_to_go, room});
        SampleRow targets[2] = {output_rows[*output_row_counter], up->spare_row};
        if (n > 1)
            targets[1] = output_rows[*output_row_counter + 1];
        else
            up->spare_full = true;
        up->row_method(record, input, *input_group_counter, targets);
    }
    *output_row_counter += n;
    up->rows_to_go -= n;
    // The group counts as consumed only when no row of it is waiting; until then the counter stays
    // on it.
    if (!up->spare_full)
        ++*input_group_counter;
}

} // namespace

// Output width, component count and vertical sampling must be settled before this call, as the
// buffer size and the methods are fixed here.
void init_merged_upsampler(DecompressRecord* record) {
    MemoryManager* memory = record->memory_manager;
    auto* up = static_cast<MergedUpsampler*>(
        memory->allocate_small(record, image_pool, sizeof(MergedUpsampler)));
    zero_memory(up, sizeof(MergedUpsampler));
    up->upsampler.begin_pass = begin_merged_pass;
    up->upsampler.needs_context_rows = false;
    // The row methods write three samples per pixel, so the spare row fits only if the component
    // count is at least 3. Width 101 gives 303 samples.
    up->output_row_width =
        record->out_width * static_cast<uint32_t>(record->colour_component_count);
    if (record->max_v_sampling == 2) {
        up->upsampler.upsample_rows = merged_upsample_two_rows;
        up->row_method = convert_merged_h2v2;
        // Only the two-row delivery uses a spare row; otherwise the pointer stays null from the
        // zeroing above.
        up->spare_row = static_cast<SampleRow>(
            memory->allocate_large(record, image_pool, up->output_row_width));
    } else {
        up->upsampler.upsample_rows = merged_upsample_one_row;
        up->row_method = convert_merged_h2v1;
    }
    up->tables = static_cast<YccRgbTables*>(
        memory->allocate_small(record, image_pool, sizeof(YccRgbTables)));
    build_ycc_rgb_tables(up->tables);
    record->upsampler = &up->upsampler;
}

} // namespace zendra::jpeg
