// Runs independent numbered jobs on a few threads: the calling thread and up
// to a handful of helpers pull job numbers in turn until none are left. Each
// job must write only its own results; the caller combines them in job order,
// so the outcome does not depend on which thread ran what. Private to the
// scene module.
#pragma once

#include <cstddef>
#include <functional>

namespace scene::detail {

// Calls job(0) ... job(count - 1), each exactly once, on at most `max_threads`
// threads (the calling one included), and returns when all have finished. When
// jobs throw, the remaining jobs still run and one of the exceptions (the first
// caught) is rethrown here. The call does not wait for helper threads that took
// no job (on a busy machine they may start late); they end without touching
// `job`. Costs one thread start per helper.
void RunJobs(std::size_t count, std::size_t max_threads, const std::function<void(std::size_t)>& job);

// Threads worth using for jobs on this machine: the hardware's count, at most 8,
// and at most the limit set below.
std::size_t JobThreads();

// Caps JobThreads() for the whole process; 0 lifts the cap. Lets a benchmark
// compare one thread with several.
void LimitJobThreads(std::size_t most);

}  // namespace scene::detail
