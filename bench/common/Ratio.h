// Benchmarks that show how a cost grows: each iteration times the same action
// at a small and at a large size and reports both and their ratio, so that one
// run on a busy machine compares like with like.
#pragma once

#include <benchmark/benchmark.h>

namespace bench_common {

// Sums of the seconds spent at each size over the iterations.
struct SizePair {
    double small = 0;
    double large = 0;
};

// Counters "small_ms", "large_ms" (means per iteration) and "ratio" (large over small).
inline void ReportRatio(benchmark::State& state, const SizePair& seconds) {
    const double iterations = static_cast<double>(state.iterations());
    if (iterations == 0) return;
    state.counters["small_ms"] = seconds.small * 1e3 / iterations;
    state.counters["large_ms"] = seconds.large * 1e3 / iterations;
    state.counters["ratio"] = seconds.small > 0 ? seconds.large / seconds.small : 0;
}

}  // namespace bench_common
