// Checks a caller's scan script before anything is written: the structure of
// every entry, the progression rules of successive approximation, and that
// the script sends every component (sequential) or every DC coefficient
// (progressive).
#include "jpeg/common/error_manager.h"
#include "jpeg/compress/compress_init.h"

namespace zendra::jpeg {
namespace {

// Walks the script in order and raises an error where an entry breaks a rule. The first entry
// alone settles whether the image is progressive, and each later entry is held to that mode.
// Counts and indexes are checked before they subscript the tables of what was sent so far, and the
// last loop reads those tables to find components left out.
constexpr int max_approx_bit = 10;
// Lies outside the valid Al range of 0 to 10, so it cannot be mistaken for a real Al.
constexpr int not_sent = -1;

// Progressive rules for one entry; `last_al` holds, per component and
// coefficient, the Al of its last scan or not_sent.
void check_progressive_entry(CompressRecord* record, const ScanScriptEntry& entry, int entry_number,
                             int (*last_al)[block_size]) {
    const int ss = entry.spectral_start;
    const int se = entry.spectral_end;
    const int ah = entry.approx_high;
    const int al = entry.approx_low;
    bool valid = ss >= 0 && ss < block_size && se >= ss && se < block_size && ah >= 0 &&
                 ah <= max_approx_bit && al >= 0 && al <= max_approx_bit;
    if (ss == 0 && se != 0)
        valid = false; // a DC scan carries no AC coefficient
    // Only DC scans may interleave components; an AC band belongs to one.
    if (ss != 0 && entry.component_count != 1)
        valid = false;
    if (!valid)
        raise_error(record, message_bad_script_progression, {entry_number});

    for (int i = 0; i < entry.component_count; ++i) {
        int* coefficient_al = last_al[entry.component_indexes[i]];
        // A component's DC must come in an earlier entry than its AC bands.
        if (ss != 0 && coefficient_al[0] == not_sent)
            raise_error(record, message_bad_script_progression, {entry_number});
        // A first scan needs Ah 0; each later one must take up the last Al and lower it by one. Al
        // 2 is thus followed by (Ah 2, Al 1), then (1, 0). After Al 0 nothing more fits, since Al
        // would have to be -1.
        for (int k = ss; k <= se; ++k) {
            if (coefficient_al[k] == not_sent) {
                if (ah != 0)
                    raise_error(record, message_bad_script_progression, {entry_number});
            } else if (ah != coefficient_al[k] || al != ah - 1) {
                raise_error(record, message_bad_script_progression, {entry_number});
            }
            coefficient_al[k] = al;
        }
    }
}

} // namespace

void validate_scan_script(CompressRecord* record) {
    // Must precede the read of script[0]; entry number 0 stands for the script as a whole.
    if (record->scan_count < 1)
        raise_error(record, message_bad_scan_script, {0});
    const ScanScriptEntry* script = record->scan_script;
    const int components = record->component_count;

    int last_al[max_components][block_size];
    bool component_sent[max_components];
    record->progressive = script[0].spectral_start != 0 || script[0].spectral_end != 63;
    for (int c = 0; c < max_components; ++c) {
        component_sent[c] = false;
        for (int& al : last_al[c])
            al = not_sent;
    }

    for (int n = 0; n < record->scan_count; ++n) {
        const ScanScriptEntry& entry = script[n];
        const int entry_number = n + 1;
        // This count bounds the loops over component_indexes below.
        if (entry.component_count < 1 || entry.component_count > max_scan_components)
            raise_error(record, message_too_many_components,
                        {entry.component_count, max_scan_components});
        for (int i = 0; i < entry.component_count; ++i) {
            int index = entry.component_indexes[i];
            // Strictly rising indexes also rule out duplicates: {0, 2} passes, {1, 1} and {2, 1}
            // do not.
            if (index < 0 || index >= components ||
                (i > 0 && index <= entry.component_indexes[i - 1]))
                raise_error(record, message_bad_scan_script, {entry_number});
        }
        if (record->progressive) {
            check_progressive_entry(record, entry, entry_number, last_al);
        } else {
            if (entry.spectral_start != 0 || entry.spectral_end != 63 || entry.approx_high != 0 ||
                entry.approx_low != 0)
                raise_error(record, message_bad_script_progression, {entry_number});
            for (int i = 0; i < entry.component_count; ++i) {
                bool& sent = component_sent[entry.component_indexes[i]];
                if (sent)
                    raise_error(record, message_bad_scan_script, {entry_number});
                sent = true;
            }
        }
    }

    // In progressive mode only coefficient 0 is looked at, so missing AC bands or a DC left at Al
    // above 0 are accepted.
    for (int c = 0; c < components; ++c) {
        bool sent = record->progressive ? last_al[c][0] != not_sent : component_sent[c];
        if (!sent)
            raise_error(record, message_incomplete_scan_script);
    }
}

} // namespace zendra::jpeg
