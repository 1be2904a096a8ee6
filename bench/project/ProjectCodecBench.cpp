// Saving and opening a large model: EncodeProject and DecodeProject (the model
// builder and its final validation included) on a grid of 316 x 316 unit quads
// in the root (99,856 faces) plus a one-face definition placed 1000 times.
// Reports file bytes per second in each direction and the file size. Also
// opening a project whose one face has 20,000 holes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "../common/HoledFace.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "project/ProjectCodec.h"

namespace {

constexpr int kCells = 316;
constexpr int kPlacements = 1000;

// Edge i of the grid's horizontal and vertical lines; each quad uses its
// bottom and left edge forward and its top and right edge reversed, so that
// an edge shared by two quads is used once each way.
model::Model MakeLargeModel() {
    model::ModelBuilder builder;
    const model::Entities root = builder.GetEntities();
    const int side = kCells + 1;
    std::vector<model::Vertex> vertices;
    vertices.reserve(side * side);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) vertices.push_back(builder.AddVertex(root, {double(x), double(y), 0}));
    }
    const auto at = [&](int x, int y) { return vertices[y * side + x]; };
    std::vector<model::Edge> horizontal, vertical;  // horizontal[y * kCells + x], vertical[y * side + x]
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < kCells; ++x) horizontal.push_back(builder.AddEdge(root, at(x, y), at(x + 1, y)));
    }
    for (int y = 0; y < kCells; ++y) {
        for (int x = 0; x < side; ++x) vertical.push_back(builder.AddEdge(root, at(x, y), at(x, y + 1)));
    }
    for (int y = 0; y < kCells; ++y) {
        for (int x = 0; x < kCells; ++x) {
            const model::EdgeUse uses[] = {
                builder.AddEdgeUse(root, horizontal[y * kCells + x], false),
                builder.AddEdgeUse(root, vertical[y * side + x + 1], false),
                builder.AddEdgeUse(root, horizontal[(y + 1) * kCells + x], true),
                builder.AddEdgeUse(root, vertical[y * side + x], true),
            };
            const model::Loop loop = builder.AddLoop(root, uses);
            builder.AddFace(root, std::span(&loop, 1));
        }
    }
    const model::ComponentDefinition part = builder.AddComponentDefinition("Part");
    const model::Entities contents = part.GetEntities();
    const model::Vertex corners[] = {builder.AddVertex(contents, {0, 0, 0}), builder.AddVertex(contents, {1, 0, 0}),
                                     builder.AddVertex(contents, {0, 1, 0})};
    std::vector<model::EdgeUse> uses;
    for (int i = 0; i < 3; ++i) {
        uses.push_back(builder.AddEdgeUse(contents, builder.AddEdge(contents, corners[i], corners[(i + 1) % 3]), false));
    }
    const model::Loop loop = builder.AddLoop(contents, uses);
    builder.AddFace(contents, std::span(&loop, 1));
    for (int i = 0; i < kPlacements; ++i) {
        builder.AddComponentInstance(root, "", part, cgmath::Affine3<double>::Translation({double(i), -5, 0}));
    }
    return std::move(*builder.Finish());
}

const model::Model& LargeModel() {
    static const model::Model model = MakeLargeModel();
    return model;
}

void Encode(benchmark::State& state) {
    const model::Model& model = LargeModel();
    std::size_t size = 0;
    for (auto _ : state) {
        auto bytes = project::EncodeProject(model, drawing::Camera());
        if (!bytes) {
            state.SkipWithError(bytes.error().c_str());
            return;
        }
        size = bytes->size();
        benchmark::DoNotOptimize(bytes->data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    state.counters["file_bytes"] = static_cast<double>(size);
}
BENCHMARK(Encode)->Unit(benchmark::kMillisecond);

// Opens the saved `model` at every iteration.
void TimeDecode(benchmark::State& state, const model::Model& model) {
    const auto bytes = project::EncodeProject(model, drawing::Camera());
    if (!bytes) {
        state.SkipWithError(bytes.error().c_str());
        return;
    }
    for (auto _ : state) {
        auto decoded = project::DecodeProject(*bytes);
        if (!decoded) {
            state.SkipWithError(decoded.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(&decoded->model);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes->size()));
    state.counters["file_bytes"] = static_cast<double>(bytes->size());
}

void Decode(benchmark::State& state) { TimeDecode(state, LargeModel()); }
BENCHMARK(Decode)->Unit(benchmark::kMillisecond);

// DecodeProject of a file whose one face holds 20,000 holes (its final
// validation checks the holes against each other).
void DecodeFaceWithHoles(benchmark::State& state) {
    model::ModelBuilder builder;
    bench_common::AddHoledFace(builder, static_cast<int>(state.range(0)));
    auto model = builder.Finish();
    if (!model) {
        state.SkipWithError(model.error().message.c_str());
        return;
    }
    TimeDecode(state, *model);
}
BENCHMARK(DecodeFaceWithHoles)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
