// Runs numbered jobs on as many threads as the machine has cores.
#pragma once

#include <cstddef>
#include <functional>

namespace zendra {

// Calls job(i) once for every i below `count`, on one thread per core at
// most, the calling one included. Each thread gets its own job function, with
// its own state, from `make_worker`. No job starts after one has returned
// false or thrown; returns whether all succeeded.
using Job = std::function<bool(size_t index)>;
[[nodiscard]] bool RunJobs(size_t count, const std::function<Job()>& make_worker);

// Calls rows(first, last) for the bands [0, band_rows), [band_rows,
// 2 * band_rows) ... that cover [0, height), on several threads. False when
// a band threw; bands after it may not have run.
[[nodiscard]] bool RunRowBands(int height, int band_rows,
                               const std::function<void(int, int)>& rows);

} // namespace zendra
