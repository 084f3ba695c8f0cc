#include "platform/threads/parallel_jobs.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace zendra {

namespace {

// The cores this process may run on, which a CPU set or affinity mask can
// make fewer than the machine has.
size_t UsableCores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<size_t>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace

bool RunJobs(size_t count, const std::function<Job()>& make_worker) {
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
        try {
            const Job job = make_worker();
            for (size_t i = next++; i < count && !failed; i = next++)
                if (!job(i))
                    failed = true;
        } catch (...) {
            failed = true;
        }
    };
    const size_t helpers = std::min(UsableCores(), count) - (count > 0 ? 1 : 0);
    std::vector<std::thread> threads;
    threads.reserve(helpers);
    try {
        for (size_t i = 0; i < helpers; ++i)
            threads.emplace_back(work);
    } catch (const std::system_error&) {
        // Fewer threads than wanted: the ones running and this one finish the jobs.
    }
    work();
    for (std::thread& thread : threads)
        thread.join();
    return !failed;
}

bool RunRowBands(int height, int band_rows, const std::function<void(int, int)>& rows) {
    if (height <= 0 || band_rows <= 0)
        return true;
    const size_t bands = (static_cast<size_t>(height) + band_rows - 1) / band_rows;
    return RunJobs(bands, [&]() -> Job {
        return [&](size_t band) {
            const int first = static_cast<int>(band) * band_rows;
            rows(first, height - first < band_rows ? height : first + band_rows);
            return true;
        };
    });
}

} // namespace zendra
