#include "scene/src/ParallelJobs.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace scene::detail {

void RunJobs(std::size_t count, std::size_t max_threads, const std::function<void(std::size_t)>& job) {
    const std::size_t threads = std::min(count, std::max<std::size_t>(max_threads, 1));
    if (threads <= 1) {
        for (std::size_t i = 0; i < count; ++i) job(i);
        return;
    }
    std::atomic<std::size_t> next{0};
    std::mutex failure_mutex;
    std::exception_ptr failure;
    const auto work = [&] {
        for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
            try {
                job(i);
            } catch (...) {
                const std::lock_guard lock(failure_mutex);
                if (!failure) failure = std::current_exception();
            }
        }
    };
    std::vector<std::jthread> helpers;
    helpers.reserve(threads - 1);
    for (std::size_t t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // no more threads to be had: the ones running, this one included, do all jobs
        }
    }
    work();
    helpers.clear();  // joins
    if (failure) std::rethrow_exception(failure);
}

namespace {
std::atomic<std::size_t> thread_limit{0};  // 0: no cap
}  // namespace

std::size_t JobThreads() {
    constexpr std::size_t kMostThreads = 8;  // beyond this the merge and memory bandwidth dominate
    const std::size_t limit = thread_limit.load(std::memory_order_relaxed);
    const std::size_t most = limit == 0 ? kMostThreads : std::min(limit, kMostThreads);
    return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, most);
}

void LimitJobThreads(std::size_t most) { thread_limit.store(most, std::memory_order_relaxed); }

}  // namespace scene::detail
