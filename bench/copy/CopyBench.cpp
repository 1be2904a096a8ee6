// Cost of copying with the strict whole-model validation that every copy runs:
// a group of 1000 faces copied 1, 10 and 100 times into the root (each copy a
// new placement of the same definition), the same 1000 faces copied as loose
// root geometry (each copy adds 1000 faces that every later copy validates
// again), the first and the hundredth of those loose copies alone, one move of
// 1000 faces inside a root of 10000, and the strict validation alone at
// growing model sizes. The counter "per_copy" is the time of one copy.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/src/ModelValidation.h"

namespace {

constexpr int kGridColumns = 40;
constexpr int kGridRows = 25;  // 1000 unit squares

// A kGridColumns x kGridRows grid of unit squares sharing vertices and edges,
// repeated `layers` times one metre apart in z.
void AddGrid(model::ModelBuilder& builder, const model::Entities& context, int layers = 1) {
    for (int layer = 0; layer < layers; ++layer) {
        std::vector<model::Vertex> vertices;
        for (int r = 0; r <= kGridRows; ++r) {
            for (int c = 0; c <= kGridColumns; ++c) {
                vertices.push_back(builder.AddVertex(context, {double(c), double(r), double(layer)}));
            }
        }
        const auto at = [&](int r, int c) { return vertices[std::size_t(r * (kGridColumns + 1) + c)]; };
        std::map<std::pair<std::uint64_t, std::uint64_t>, model::Edge> edges;
        // The use of the edge from a to b, made on first use and walked backwards after.
        const auto use = [&](const model::Vertex& a, const model::Vertex& b) {
            if (const auto it = edges.find({b.GetId().value, a.GetId().value}); it != edges.end()) {
                return builder.AddEdgeUse(context, it->second, true);
            }
            const model::Edge edge = builder.AddEdge(context, a, b);
            edges.emplace(std::pair{a.GetId().value, b.GetId().value}, edge);
            return builder.AddEdgeUse(context, edge, false);
        };
        for (int r = 0; r < kGridRows; ++r) {
            for (int c = 0; c < kGridColumns; ++c) {
                const model::EdgeUse uses[] = {use(at(r, c), at(r, c + 1)), use(at(r, c + 1), at(r + 1, c + 1)),
                                               use(at(r + 1, c + 1), at(r + 1, c)), use(at(r + 1, c), at(r, c))};
                const model::Loop loop = builder.AddLoop(context, uses);
                builder.AddFace(context, std::span(&loop, 1));
            }
        }
    }
}

model::Model Finish(model::ModelBuilder& builder) {
    auto model = builder.Finish();
    if (!model) throw std::runtime_error(model.error().message);
    return std::move(*model);
}

// The root holds one group whose definition holds the grid.
model::Model MakeGroupModel() {
    model::ModelBuilder builder;
    const model::ComponentDefinition definition = builder.AddComponentDefinition("Grid");
    AddGrid(builder, definition.GetEntities());
    builder.AddGroup(builder.GetEntities(), "Grid", definition, cgmath::Affine3<double>::Identity());
    return Finish(builder);
}

// The root holds the grid itself.
model::Model MakeGeometryModel() {
    model::ModelBuilder builder;
    AddGrid(builder, builder.GetEntities());
    return Finish(builder);
}

// Copies the root's elements `copies` times, each copy one call moved 50 m further.
void CopyArray(benchmark::State& state, model::Model (*make)()) {
    const std::int64_t copies = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        model::Model model = make();
        const std::vector<model::DrawingElement> elements =
            model.GetEntities().GetElements();
        model::ModelOperation operation = model.BeginOperation("Copy").value();
        state.ResumeTiming();
        for (std::int64_t k = 1; k <= copies; ++k) {
            const auto shift = cgmath::Affine3<double>::Translation({50.0 * double(k), 0, 0});
            auto copied = model.GetEntities().CopyEntities(operation, elements, shift);
            if (!copied) throw std::runtime_error(copied.error().message);
            benchmark::DoNotOptimize(copied);
        }
        state.PauseTiming();
        operation.Abort();
        state.ResumeTiming();
    }
    state.counters["per_copy"] = benchmark::Counter(double(copies), benchmark::Counter::kIsIterationInvariantRate |
                                                                        benchmark::Counter::kInvert);
}

void BM_CopyGroup(benchmark::State& state) { CopyArray(state, MakeGroupModel); }
void BM_CopyGeometry(benchmark::State& state) { CopyArray(state, MakeGeometryModel); }

// The `range(0)`-th loose copy alone: the copies before it are made untimed.
void BM_CopyGeometryNth(benchmark::State& state) {
    const std::int64_t nth = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        auto model = std::make_unique<model::Model>(MakeGeometryModel());
        const std::vector<model::DrawingElement> elements = model->GetEntities().GetElements();
        model::ModelOperation operation = model->BeginOperation("Copy").value();
        const auto copy = [&](std::int64_t k) {
            const auto shift = cgmath::Affine3<double>::Translation({50.0 * double(k), 0, 0});
            auto copied = model->GetEntities().CopyEntities(operation, elements, shift);
            if (!copied) throw std::runtime_error(copied.error().message);
            benchmark::DoNotOptimize(copied);
        };
        for (std::int64_t k = 1; k < nth; ++k) copy(k);
        state.ResumeTiming();
        copy(nth);
        state.PauseTiming();
        operation.Abort();
        model.reset();  // tearing the model down is no part of the copy
        state.ResumeTiming();
    }
}

// One move of the 1000 faces of the lowest of ten stacked grids, half a metre
// up and back down by turns, each its own operation (the commit untimed).
void BM_MoveInModel(benchmark::State& state) {
    model::ModelBuilder builder;
    AddGrid(builder, builder.GetEntities(), 10);
    model::Model model = Finish(builder);
    std::vector<model::DrawingElement> faces;
    for (const model::DrawingElement& element : model.GetEntities().GetElements()) {
        if (element.GetKind() == model::EntityKind::Face && faces.size() < std::size_t(kGridColumns * kGridRows)) {
            faces.push_back(element);
        }
    }
    double dz = 0.5;
    for (auto _ : state) {
        state.PauseTiming();
        model::ModelOperation operation = model.BeginOperation("Move").value();
        state.ResumeTiming();
        auto moved = model.GetEntities().TransformEntities(operation, faces,
                                                           cgmath::Affine3<double>::Translation({0, 0, dz}));
        state.PauseTiming();
        if (!moved) throw std::runtime_error(moved.error().message);
        if (!operation.Commit()) throw std::runtime_error("the move did not commit");
        dz = -dz;
        state.ResumeTiming();
    }
}

// Strict validation of a root holding `range(0)` grids of 1000 faces.
void BM_ValidateStrict(benchmark::State& state) {
    model::ModelBuilder builder;
    AddGrid(builder, builder.GetEntities(), int(state.range(0)));
    const model::Model model = Finish(builder);
    for (auto _ : state) benchmark::DoNotOptimize(model::detail::ValidateModel(*model.GetState(), true));
    state.counters["faces"] = double(state.range(0) * kGridColumns * kGridRows);
}

}  // namespace

BENCHMARK(BM_CopyGroup)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyGeometry)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyGeometryNth)->Arg(1)->Arg(100)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveInModel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ValidateStrict)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
