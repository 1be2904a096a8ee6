// Cost of one push/pull as the model grows: N/6 unit boxes two metres apart on a square
// grid in the root (1e2 to 1e5 faces), the top of the middle box pulled up by 0.5; the
// "InGrid" variants pull the middle square of a flat grid of N unit squares sharing their
// edges (one connected piece, like a floor plan) by 0.5 instead. "Plan" times planning alone (the tool plans once per frame while dragging); "Apply"
// times publishing a fresh plan, with the operation opened, the plan made and the
// operation aborted outside the timed region. The counter "faces" is the model size. Plan
// is what the Extrude tool does on each pointer move while pulling.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

#include "model/Extrusion.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/ExtrusionPlan.h"

#include "../common/GridModel.h"

namespace {

const cgmath::Affine3<double> kIdentity = cgmath::Affine3<double>::Identity();

// A unit box at `min` with outward faces sharing its 12 edges; returns its top face.
model::Face AddBox(model::ModelBuilder& builder, const model::Entities& root, cgmath::Point3<double> min) {
    std::array<model::Vertex, 8> v;
    for (int i = 0; i < 8; ++i) {
        const double x = (i == 1 || i == 2 || i == 5 || i == 6) ? 1 : 0;
        const double y = (i == 2 || i == 3 || i == 6 || i == 7) ? 1 : 0;
        v[std::size_t(i)] = builder.AddVertex(root, {min.x + x, min.y + y, min.z + (i >= 4 ? 1 : 0)});
    }
    static constexpr std::array<std::array<int, 4>, 6> kRings{{
        {0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {3, 7, 6, 2}, {0, 4, 7, 3}, {1, 2, 6, 5},
    }};
    std::array<std::array<std::optional<model::Edge>, 8>, 8> edges{};
    std::optional<model::Face> top;
    for (std::size_t f = 0; f < kRings.size(); ++f) {
        std::vector<model::EdgeUse> uses;
        for (std::size_t k = 0; k < 4; ++k) {
            const auto a = std::size_t(kRings[f][k]);
            const auto b = std::size_t(kRings[f][(k + 1) % 4]);
            if (edges[b][a]) {
                uses.push_back(builder.AddEdgeUse(root, *edges[b][a], true));
            } else {
                edges[a][b] = builder.AddEdge(root, v[a], v[b]);
                uses.push_back(builder.AddEdgeUse(root, *edges[a][b], false));
            }
        }
        const std::array<model::Loop, 1> loop{builder.AddLoop(root, uses)};
        const model::Face face = builder.AddFace(root, loop);
        if (f == 1) top = face;
    }
    return *top;
}

struct Boxes {
    model::Model model;
    model::Face middle_top;
};

// The pulled face and the model holding it.
Boxes MakeBoxes(std::int64_t faces);
Boxes MakeGrid(std::int64_t faces) {
    model::ModelBuilder builder;
    const auto side = std::int64_t(std::lround(std::sqrt(double(faces))));
    bench_common::AddGridRows(builder, builder.GetEntities(), side, 0, side, 0);
    auto model = builder.Finish();
    if (!model) throw std::runtime_error(model.error().message);
    const model::Face middle = model->GetEntities().GetFaces()[std::size_t(side * (side / 2) + side / 2)];
    return {std::move(*model), middle};
}

Boxes MakeBoxes(std::int64_t faces) {
    model::ModelBuilder builder;
    const model::Entities root = builder.GetEntities();
    const std::int64_t boxes = faces / 6;
    const auto side = std::int64_t(std::ceil(std::sqrt(double(boxes))));
    std::optional<model::Face> middle;
    for (std::int64_t i = 0; i < boxes; ++i) {
        const model::Face top = AddBox(builder, root, {2.0 * double(i % side), 2.0 * double(i / side), 0});
        if (i == boxes / 2) middle = top;
    }
    auto model = builder.Finish();
    if (!model) throw std::runtime_error(model.error().message);
    return {std::move(*model), *middle};
}

template <Boxes (*Make)(std::int64_t)>
void Plan(benchmark::State& state) {
    Boxes boxes = Make(state.range(0));
    // The first plan builds the model's topology index, once per session; the loop times
    // the plans after it.
    if (!model::detail::PlanExtrusion(boxes.middle_top, 0.5, kIdentity)) throw std::runtime_error("no plan");
    for (auto _ : state) {
        auto plan = model::detail::PlanExtrusion(boxes.middle_top, 0.5, kIdentity);
        if (!plan) throw std::runtime_error(plan.error().message);
        benchmark::DoNotOptimize(plan);
    }
    state.counters["faces"] = double(state.range(0));
}

template <Boxes (*Make)(std::int64_t)>
void Apply(benchmark::State& state) {
    Boxes boxes = Make(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<model::ModelOperation> operation;
        operation.emplace(*boxes.model.BeginOperation("Extrude"));
        auto plan = model::detail::PlanExtrusion(boxes.middle_top, 0.5, kIdentity);
        if (!plan) throw std::runtime_error(plan.error().message);
        state.ResumeTiming();
        auto result = model::detail::ApplyExtrudePlan(boxes.middle_top, *operation, *plan);
        state.PauseTiming();
        if (!result) throw std::runtime_error(result.error().message);
        operation->Abort();
        operation.reset();
        state.ResumeTiming();
    }
    state.counters["faces"] = double(state.range(0));
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
}
BENCHMARK(Plan<MakeBoxes>)->Name("Plan")->Apply(Sizes);
BENCHMARK(Apply<MakeBoxes>)->Name("Apply")->Apply(Sizes);
BENCHMARK(Plan<MakeGrid>)->Name("PlanInGrid")->Apply(Sizes);
BENCHMARK(Apply<MakeGrid>)->Name("ApplyInGrid")->Apply(Sizes);

}  // namespace
