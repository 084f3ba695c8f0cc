/*
 * Hands out job indexes from one atomic counter to helper threads and the calling thread, each
 * running a job made for itself. A failed job or an exception stops further handouts, while jobs
 * already running still finish before the result is returned.
 */
#include "quorbis/worker_threads.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace quorbis {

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
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    // The calling thread works too, so 3 jobs on 8 cores start 2 helpers, and zero jobs start
    // none.
    const size_t helpers = std::min(cores, count) - (count > 0 ? 1 : 0);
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

} // namespace quorbis
