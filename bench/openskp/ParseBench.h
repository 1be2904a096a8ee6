// Timing parse_bytes on one prepared file: every run reads the whole file,
// and the report gives its bytes and faces per second. Beside it the whole
// import of a file from disk (read, parse, convert, hole repair and the
// model's strict validation) with ImportSkpFile, reported alike.
#pragma once

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "openskp/Reader.h"
#include "project/SkpImport.h"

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

inline void ImportWholeFile(benchmark::State& state, const std::vector<std::uint8_t>& file) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("zeltrav-bench-import-" + std::to_string(::getpid()) + ".skp");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    std::size_t faces = 0;
    for (auto _ : state) {
        auto imported = project::ImportSkpFile(path);
        if (!imported) {
            state.SkipWithError(imported.error().message.c_str());
            break;
        }
        faces = imported->model.GetEntities().GetFaces().size();
        benchmark::DoNotOptimize(faces);
    }
    std::filesystem::remove(path);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
    state.counters["faces_per_second"] =
        benchmark::Counter(static_cast<double>(faces), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace skp_bench
