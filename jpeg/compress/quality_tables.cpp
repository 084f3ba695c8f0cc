// Quantisation tables from a quality number: the standard base tables
// scaled by a percent, per table slot.
#include <cstdint>

#include "jpeg/common/codec_common.h"
#include "jpeg/common/error_manager.h"
#include "jpeg/common/standard_tables.h"
#include "jpeg/compress/compression_parameters.h"

namespace zendra::jpeg {

namespace {

// Fills the record's luminance and chrominance quantisation tables by scaling standard base
// tables. Quality setters turn a quality into a percent and pass it to the linear setters, which
// end in set_quant_table, where rounding and clamping happen. That function also accepts a
// caller's own base table and slot.
constexpr int max_table_value = 32767;
constexpr int max_baseline_value = 255;

const int* luma_base() {
    return standard_quant_values[0];
}
const int* chroma_base() {
    return standard_quant_values[1];
}

} // namespace

void set_quant_table(CompressRecord* record, int slot, const int* base_table, int scale_percent,
                     bool force_baseline) {
    check_compress_call(record, CompressCall::set_parameters);
    if (slot < 0 || slot >= table_slot_count)
        raise_error(record, message_bad_dqt_index, {slot});
    // A reference to the slot's pointer, so a newly created table is stored in the record itself.
    QuantTable*& table = record->quant_tables[slot];
    if (!table)
        table = new_quant_table(record);
    for (int i = 0; i < block_size; ++i) {
        // 64 bits: a large percent times a large base value overflows 32.
        int64_t t = (static_cast<int64_t>(base_table[i]) * scale_percent + 50) / 100;
        // A divisor of zero is not usable; percent 0, from quality 100, therefore yields a table
        // of ones.
        if (t < 1)
            t = 1;
        if (t > max_table_value)
            t = max_table_value;
        // Baseline tables hold 8-bit entries: 16 at 5000 percent is 800 and becomes 255.
        if (force_baseline && t > max_baseline_value)
            t = max_baseline_value;
        table->values[i] = static_cast<uint16_t>(t);
    }
    // The values have changed, so the table counts as not yet written, even if it was before.
    table->written = false;
}

int quality_to_scale(int quality) {
    if (quality <= 0)
        quality = 1;
    if (quality > 100)
        quality = 100;
    // Both branches meet at 100 percent for quality 50. Quality 25 gives 200, 75 gives 50 and 1
    // gives 5000.
    return quality < 50 ? 5000 / quality : 200 - quality * 2;
}

// Takes percents, not qualities, from quality_scale. The setters below don't update that field, so
// a later call here replaces their tables.
void set_default_quant_tables(CompressRecord* record, bool force_baseline) {
    set_quant_table(record, luma_table_slot, luma_base(), record->quality_scale[0], force_baseline);
    set_quant_table(record, chroma_table_slot, chroma_base(), record->quality_scale[1],
                    force_baseline);
}

void set_linear_quality_both(CompressRecord* record, int scale_percent, bool force_baseline) {
    set_linear_quality_luma(record, scale_percent, force_baseline);
    set_linear_quality_chroma(record, scale_percent, force_baseline);
}

void set_linear_quality_luma(CompressRecord* record, int scale_percent, bool force_baseline) {
    set_quant_table(record, luma_table_slot, luma_base(), scale_percent, force_baseline);
}

void set_linear_quality_chroma(CompressRecord* record, int scale_percent, bool force_baseline) {
    set_quant_table(record, chroma_table_slot, chroma_base(), scale_percent, force_baseline);
}

void set_quality_both(CompressRecord* record, int quality, bool force_baseline) {
    set_linear_quality_both(record, quality_to_scale(quality), force_baseline);
}

void set_quality_luma(CompressRecord* record, int quality, bool force_baseline) {
    set_linear_quality_luma(record, quality_to_scale(quality), force_baseline);
}

void set_quality_chroma(CompressRecord* record, int quality, bool force_baseline) {
    set_linear_quality_chroma(record, quality_to_scale(quality), force_baseline);
}

} // namespace zendra::jpeg
