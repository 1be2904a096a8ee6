// A long list's work cut into a few chunks run side by side: the first chunk
// on the calling thread, the others on threads of their own. For whole-model
// passes over lists where each entry's work touches only that entry's own
// output; a short list runs in one piece on the calling thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <future>
#include <vector>

namespace model::detail {

// Entries of a list from which a pass over it is cut into chunks, and how many.
inline constexpr std::size_t kParallelEntries = 16384;
inline constexpr std::size_t kChunkThreads = 4;

// Calls `run(begin, end)` over [0, count) in chunks and returns the first
// chunk's result that is set (tested with `if`), in list order: what a single
// run that stops at its first failure would give, when each chunk's run also
// stops at its first failure. Waits for every chunk; an exception of a chunk
// is passed on.
template <typename Result, typename Run>
Result FirstOfChunks(std::size_t count, const Run& run) {
    if (count < kParallelEntries) return run(std::size_t{0}, count);
    const std::size_t step = (count + kChunkThreads - 1) / kChunkThreads;
    std::vector<std::future<Result>> later;
    for (std::size_t begin = step; begin < count; begin += step) {
        later.push_back(std::async(std::launch::async, run, begin, std::min(begin + step, count)));
    }
    Result first = run(std::size_t{0}, step);
    for (std::future<Result>& chunk : later) {
        Result result = chunk.get();
        if (!first) first = std::move(result);
    }
    return first;
}

// Calls `run(begin, end)` over [0, count) in chunks; returns when all ended.
template <typename Run>
void RunInChunks(std::size_t count, const Run& run) {
    FirstOfChunks<bool>(count, [&](std::size_t begin, std::size_t end) {
        run(begin, end);
        return false;
    });
}

}  // namespace model::detail
