// Progress reports of the compression and decompression calls to a
// caller's monitor.
#pragma once

#include <cstdint>

#include "jpeg/common/engine_types.h"

namespace zendra::jpeg {

// Fills the monitor's counters of the current pass and calls it; nothing
// without a monitor.
inline void report_progress(CodecCommon* record, uint32_t done, uint32_t total) {
    ProgressMonitor* monitor = record->progress_hook;
    if (monitor == nullptr)
        return;
    monitor->units_done = static_cast<int>(done);
    monitor->units_total = static_cast<int>(total);
    monitor->report_progress(record);
}

} // namespace zendra::jpeg
