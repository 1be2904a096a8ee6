#include "scene/src/ParallelJobs.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace scene::detail {

namespace {

// The jobs of one RunJobs call, shared by the caller and its helpers. Helpers
// hold it by shared pointer: one that gets going only after every job is done
// (a busy machine may start a thread late) still finds it, takes no job and
// never touches the caller's job function.
struct JobBoard {
    std::size_t count = 0;
    const std::function<void(std::size_t)>* job = nullptr;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    std::mutex failure_mutex;
    std::exception_ptr failure;

    // Takes and runs jobs until none are left.
    void Work() {
        for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
            try {
                (*job)(i);
            } catch (...) {
                const std::lock_guard lock(failure_mutex);
                if (!failure) failure = std::current_exception();
            }
            if (done.fetch_add(1, std::memory_order_acq_rel) + 1 == count) done.notify_all();
        }
    }
};

}  // namespace

void RunJobs(std::size_t count, std::size_t max_threads, const std::function<void(std::size_t)>& job) {
    const std::size_t threads = std::min(count, std::max<std::size_t>(max_threads, 1));
    const auto board = std::make_shared<JobBoard>();
    board->count = count;
    board->job = &job;
    for (std::size_t t = 1; t < threads; ++t) {
        try {
            std::thread([board] { board->Work(); }).detach();
        } catch (const std::system_error&) {
            break;  // no more threads to be had: the ones running, this one included, do all jobs
        }
    }
    board->Work();
    // Every job taken is finished before `done` counts it; helpers that took
    // none are not waited for.
    for (std::size_t finished = board->done.load(std::memory_order_acquire); finished < count;
         finished = board->done.load(std::memory_order_acquire)) {
        board->done.wait(finished, std::memory_order_acquire);
    }
    // Only a job writes the failure, and all have finished.
    if (board->failure) std::rethrow_exception(board->failure);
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
