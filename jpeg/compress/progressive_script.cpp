// The progressive scan script: DC first with one bit held back, then the low
// and high AC bands with two bits held back, then the refinement scans.
// Three-component YCbCr gets a script of its own that sends the luminance
// AC bands in more steps than the chrominance ones.
#include <algorithm>
#include <cstdint>

#include "jpeg/common/codec_common.h"
#include "jpeg/common/error_manager.h"
#include "jpeg/common/memory_manager.h"
#include "jpeg/compress/compression_parameters.h"

namespace zendra::jpeg {

namespace {

// Builds the list of scans that a progressive encode will send, as an array of entries stored in
// the record. set_progressive_script works out the entry count, makes sure the buffer holds that
// many, then runs one of two fill functions over it. The small fill helpers each write at a cursor
// and return the position after it, so the order of the calls is the order of the scans. The count
// formula and the fill functions must agree, since the helpers check no bounds.
constexpr int min_script_capacity = 10;

ScanScriptEntry* fill_one_scan(ScanScriptEntry* entry, int component, int ss, int se, int ah,
                               int al) {
    entry->component_count = 1;
    entry->component_indexes[0] = component;
    entry->spectral_start = ss;
    entry->spectral_end = se;
    entry->approx_high = ah;
    entry->approx_low = al;
    return entry + 1;
}

ScanScriptEntry* fill_component_scans(ScanScriptEntry* entry, int count, int ss, int se, int ah,
                                      int al) {
    for (int c = 0; c < count; ++c)
        entry = fill_one_scan(entry, c, ss, se, ah, al);
    return entry;
}

ScanScriptEntry* fill_interleaved_dc_scans(ScanScriptEntry* entry, int count, int ah, int al) {
    // One scan can't interleave more than max_scan_components components, so beyond that each DC
    // pass takes count entries instead of one.
    if (count > max_scan_components)
        return fill_component_scans(entry, count, 0, 0, ah, al);
    entry->component_count = count;
    for (int c = 0; c < count; ++c)
        entry->component_indexes[c] = c;
    entry->spectral_start = 0;
    entry->spectral_end = 0;
    entry->approx_high = ah;
    entry->approx_low = al;
    return entry + 1;
}

void fill_ycbcr_script(ScanScriptEntry* entry) {
    entry = fill_interleaved_dc_scans(entry, 3, 0, 1);
    entry = fill_one_scan(entry, 0, 1, 5, 0, 2);
    entry = fill_one_scan(entry, 2, 1, 63, 0, 1);
    entry = fill_one_scan(entry, 1, 1, 63, 0, 1);
    entry = fill_one_scan(entry, 0, 6, 63, 0, 2);
    // Luminance bands 1..5 and 6..63 both stopped at Al = 2, so a single scan over 1..63 can
    // refine them to 1. Chrominance already began at Al = 1 and needs no such step.
    entry = fill_one_scan(entry, 0, 1, 63, 2, 1);
    entry = fill_interleaved_dc_scans(entry, 3, 1, 0);
    entry = fill_one_scan(entry, 2, 1, 63, 1, 0);
    entry = fill_one_scan(entry, 1, 1, 63, 1, 0);
    fill_one_scan(entry, 0, 1, 63, 1, 0);
}

void fill_generic_script(ScanScriptEntry* entry, int count) {
    entry = fill_interleaved_dc_scans(entry, count, 0, 1);
    entry = fill_component_scans(entry, count, 1, 5, 0, 2);
    entry = fill_component_scans(entry, count, 6, 63, 0, 2);
    entry = fill_component_scans(entry, count, 1, 63, 2, 1);
    entry = fill_interleaved_dc_scans(entry, count, 1, 0);
    fill_component_scans(entry, count, 1, 63, 1, 0);
}

} // namespace

void set_progressive_script(CompressRecord* record) {
    check_compress_call(record, CompressCall::set_parameters);
    const int count = record->component_count;
    // The scan counts below and the component indexes assume a real frame.
    if (count > max_components)
        raise_error(record, message_too_many_components, {count, max_components});
    const bool ycbcr = count == 3 && record->coded_colour_space == ColourSpace::ycbcr;
    // YCbCr fills ten entries. Otherwise there are four AC passes of count entries and two DC
    // passes, of one entry each when interleaved: 3 components give 2 + 12 = 14, while separate DC
    // scans make it 6 * count.
    const int scans = ycbcr ? 10 : count > max_scan_components ? 6 * count : 2 + 4 * count;

    // An earlier buffer is reused if it is large enough. The minimum of ten lets a one-component
    // script, 6 entries, be followed by the YCbCr one without a new allocation.
    if (!record->owned_script || record->owned_script_capacity < scans) {
        const int capacity = std::max(scans, min_script_capacity);
        const size_t size = sizeof(ScanScriptEntry) * static_cast<size_t>(capacity);
        record->owned_script = static_cast<ScanScriptEntry*>(
            record->memory_manager->allocate_small(record, permanent_pool, size));
        record->owned_script_capacity = capacity;
    }
    record->scan_count = scans;
    record->scan_script = record->owned_script;
    if (ycbcr)
        fill_ycbcr_script(record->owned_script);
    else
        fill_generic_script(record->owned_script, count);
}

} // namespace zendra::jpeg
