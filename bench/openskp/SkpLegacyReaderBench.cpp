// Reading a large legacy-kind SketchUp file: parse_bytes on a 316 x 316 grid
// of unit quads in the root entity list (99,856 faces, their edges written
// with new vertices, faces using the edges by back reference); reports file
// bytes and faces per second. Then the whole import of that file from disk
// (read, parse, convert, validate) with ImportSkpFile.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "ParseBench.h"
#include "SkpLegacyWriter.h"

namespace {

using skp_test::Bytes;

constexpr int kCells = 316;

Bytes MakeLargeLegacyFile() {
    using namespace skp_test;
    LegacyFileSpec spec;
    spec.materials = [](LegacyWriter& w) {
        w.Material("A", {1, 2, 3, 255});
        w.Material("B", {4, 5, 6, 255});
        return 2u;
    };
    spec.layers = [](LegacyWriter& w) { return std::vector<std::uint64_t>{w.Layer("Walls", {1, 1, 1})}; };
    spec.root = [](LegacyWriter& w) {
        const int side = kCells + 1;
        std::vector<std::uint64_t> horizontal, vertical;
        std::uint32_t count = 0;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < kCells; ++x) {
                horizontal.push_back(w.Edge({double(x), double(y), 0}, {double(x + 1), double(y), 0}));
                ++count;
            }
        }
        for (int y = 0; y < kCells; ++y) {
            for (int x = 0; x < side; ++x) {
                vertical.push_back(w.Edge({double(x), double(y), 0}, {double(x), double(y + 1), 0}));
                ++count;
            }
        }
        for (int y = 0; y < kCells; ++y) {
            for (int x = 0; x < kCells; ++x) {
                const auto h = [&](int cx, int cy) { return horizontal[static_cast<std::size_t>(cy * kCells + cx)]; };
                const auto v = [&](int cx, int cy) { return vertical[static_cast<std::size_t>(cy * side + cx)]; };
                w.Face({{{h(x, y), false}, {v(x + 1, y), false}, {h(x, y + 1), true}, {v(x, y), true}}}, {0, 0, 1, 0});
                ++count;
            }
        }
        return count;
    };
    return LegacyFile(spec);
}

void BM_ParseLargeLegacyFile(benchmark::State& state) { skp_bench::ParseWholeFile(state, MakeLargeLegacyFile()); }
BENCHMARK(BM_ParseLargeLegacyFile)->Unit(benchmark::kMillisecond);

void BM_ImportLargeLegacyFile(benchmark::State& state) { skp_bench::ImportWholeFile(state, MakeLargeLegacyFile()); }
BENCHMARK(BM_ImportLargeLegacyFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
