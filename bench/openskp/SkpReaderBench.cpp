// Reading a large SketchUp file: parse_bytes (raw parse and resolution) on a
// ZIP-kind file of a 316 x 316 grid of unit quads under "F601" (99,856 faces)
// plus a one-face definition placed 1000 times; reports file bytes and faces
// per second. Beside it, the linear dimension scan over 8 MiB of model data
// made of nested dimension headers and over 8 MiB of plain bytes: the two
// times stay alike, so the scan is linear in the data. Files of many textured
// materials, whose time grows with their number, not its square. Last, the whole
// import of the large file (read, parse, convert, validate) with ImportSkpFile.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ParseBench.h"
#include "SkpTestWriter.h"
#include "openskp/Dimensions.h"
#include "openskp/Reader.h"

namespace {

using skp_test::Bytes;

constexpr int kCells = 316;
constexpr int kPlacements = 1000;
constexpr std::size_t kScanBytes = 8u << 20;

// The grid of unit quads with the placements of a one-face definition.
Bytes MakeLargeFile() {
    using namespace skp_test;
    std::vector<Bytes> root = QuadGrid(kCells);
    for (int i = 0; i < kPlacements; ++i) {
        PlacementSpec placement;
        placement.definition_id = 9;
        placement.transform = Translation(double(i), -2, 0);
        placement.key_id = 5000000 + static_cast<std::uint64_t>(i);
        root.push_back(Placement(placement));
    }
    const Bytes definition = Definition(9, "00112233445566778899AABBCCDDEEFF", "Tri",
                                        {Vertex(1, {0, 0, 0}), Vertex(2, {1, 0, 0}), Vertex(3, {0, 1, 0}),
                                         Edge(4, 1, 2), Edge(5, 2, 3), Edge(6, 3, 1),
                                         Face(7, {{{4, false}, {5, false}, {6, false}}}, {0, 0, 1})});
    return SkpFile({{"model.dat", ModelData({definition, Container("F601", root)}, true)}});
}

void BM_ParseLargeFile(benchmark::State& state) { skp_bench::ParseWholeFile(state, MakeLargeFile()); }
BENCHMARK(BM_ParseLargeFile)->Unit(benchmark::kMillisecond);

// Many materials, each with a texture element naming no file, in one folder
// apiece: every material falls back to the first other entry of its folder.
void BM_ParseManyTexturedMaterials(benchmark::State& state) {
    using namespace skp_test;
    const auto count = static_cast<int>(state.range(0));
    std::vector<ZipEntry> entries = {{"model.dat", {}, false}};
    for (int i = 0; i < count; ++i) {
        const std::string folder = "materials/m" + std::to_string(i) + "/";
        entries.push_back({folder + "material.xml", Text("<material name='m" + std::to_string(i) + "'><texture>"), false});
        entries.push_back({folder + "t.png", Text("png"), false});
    }
    const Bytes file = SkpFile(entries);
    for (auto _ : state) benchmark::DoNotOptimize(openskp::parse_bytes(file));
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ParseManyTexturedMaterials)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void ScanDimensions(benchmark::State& state, const Bytes& data) {
    const openskp::VertexPositions positions;
    const openskp::InstanceTransforms transforms;
    for (auto _ : state) {
        benchmark::DoNotOptimize(openskp::scan_linear_dimensions(data, positions, transforms));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

void BM_DimensionScanNestedHeaders(benchmark::State& state) {
    ScanDimensions(state, skp_test::NestedChain("CC5B", kScanBytes / 6, {}));
}
BENCHMARK(BM_DimensionScanNestedHeaders)->Unit(benchmark::kMillisecond);

void BM_DimensionScanPlainBytes(benchmark::State& state) {
    ScanDimensions(state, Bytes(kScanBytes, 0x11));
}
BENCHMARK(BM_DimensionScanPlainBytes)->Unit(benchmark::kMillisecond);

// The whole import of the large file from disk: read, parse, convert, hole
// repair and the model's strict validation.
void BM_ImportLargeFile(benchmark::State& state) { skp_bench::ImportWholeFile(state, MakeLargeFile()); }
BENCHMARK(BM_ImportLargeFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
