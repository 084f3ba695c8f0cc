// The progression record of progressive scans; see the header.
#include "jpeg/decompress/progression_tracking.h"

#include "jpeg/common/error_manager.h"
#include "jpeg/common/memory_manager.h"

namespace zendra::jpeg {
namespace {

// Checks that progressive scans refine each coefficient in a consistent order. Impossible
// parameters raise an error, while a scan that is merely out of sequence draws warnings. The
// record, which must be set up before the first check, keeps the last low bit position of each
// coefficient, or -1 for one not yet seen.
bool progressive_parameters_valid(const DecompressRecord* record) {
    const int ss = record->spectral_start;
    const int se = record->spectral_end;
    const int ah = record->approx_high;
    const int al = record->approx_low;
    if (ss == 0) {
        if (se != 0)
            return false;
    } else if (se < ss || se > block_size - 1 || record->scan_component_count != 1) {
        return false;
    }
    if (ah != 0 && al != ah - 1)
        return false;
    return al <= 13;
}

} // namespace

void init_coefficient_progress(DecompressRecord* record) {
    auto* progress = static_cast<int(*)[block_size]>(record->memory_manager->allocate_small(
        record, image_pool,
        static_cast<size_t>(record->component_count) * block_size * sizeof(int)));
    for (int c = 0; c < record->component_count; ++c)
        for (int k = 0; k < block_size; ++k)
            progress[c][k] = -1;
    record->coefficient_progress = progress;
}

void check_progressive_scan(DecompressRecord* record) {
    const int ss = record->spectral_start;
    const int se = record->spectral_end;
    const int ah = record->approx_high;
    const int al = record->approx_low;
    if (!progressive_parameters_valid(record))
        raise_error(record, message_bad_progression, {ss, se, ah, al});
    for (int i = 0; i < record->scan_component_count; ++i) {
        const int c = record->scan_components[i]->index;
        int* progress = record->coefficient_progress[c];
        // Entry 0 is still -1 if no DC scan has come for this component.
        if (ss != 0 && progress[0] < 0)
            report_warning(record, message_bad_progression_sequence, {c, 0});
        for (int k = ss; k <= se; ++k) {
            // A coefficient's first scan must have a high position of 0; after a scan that ended
            // at 2, the next must start from 2 and end at 1.
            const int expected = progress[k] < 0 ? 0 : progress[k];
            if (ah != expected)
                report_warning(record, message_bad_progression_sequence, {c, k});
            // Stored even after a warning, so the next scan is compared with what really arrived.
            progress[k] = al;
        }
    }
}

} // namespace zendra::jpeg
