// Timing parse_bytes on one prepared file: every run reads the whole file,
// and the report gives its bytes and faces per second.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "openskp/Reader.h"

namespace skp_bench {

inline void ParseWholeFile(benchmark::State& state, const std::vector<std::uint8_t>& file) {
    std::size_t faces = 0;
    for (auto _ : state) {
        const auto model = openskp::parse_bytes(file);
        faces = model.root.faces.size();
        benchmark::DoNotOptimize(faces);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
    state.counters["faces_per_second"] =
        benchmark::Counter(static_cast<double>(faces), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["faces"] = static_cast<double>(faces);
    state.counters["file_MB"] = static_cast<double>(file.size()) / 1e6;
}

}  // namespace skp_bench
