// Cost of one push/pull as the model grows: N/6 unit boxes two metres apart on a square
// grid in the root (1e2 to 1e5 faces), the top of the middle box pulled up by 0.5; the
// "InGrid" variants pull the middle square of a flat grid of N unit squares sharing their
// edges (one connected piece, like a floor plan) by 0.5 instead. "Plan" times planning alone (the tool plans once per frame while dragging); "Apply"
// times publishing a fresh plan, with the operation opened, the plan made and the
// operation aborted outside the timed region. The counter "faces" is the model size. Plan
// is what the Extrude tool does on each pointer move while pulling.
//
// Two growth cases report small/large/ratio (bench/common/Ratio.h): "PullEveryCell" pulls
// every cell of a flat grid one by one, each in its own committed operation, so that each
// pull merges its cap into the top that the earlier pulls made, and compares the mean of
// the last pulls with the mean of the first; "ManySidedFace" plans and applies the pull of
// one isolated n-sided face (n = 500 against the argument).
#include <benchmark/benchmark.h>

#include <chrono>
#include <numbers>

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
#include "ManySidedFace.h"
#include "../common/Ratio.h"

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
// A `side` x `side` grid of unit squares sharing their edges, about 45% of them (a fixed
// pseudo-random choice) facing down, as a grid drawn edge by edge from a script comes out.
std::pair<model::Model, std::vector<model::Face>> MixedGrid(std::int64_t side) {
    model::ModelBuilder builder;
    const model::Entities root = builder.GetEntities();
    const auto n = std::size_t(side);
    std::vector<model::Vertex> v;
    for (std::size_t r = 0; r <= n; ++r)
        for (std::size_t c = 0; c <= n; ++c) v.push_back(builder.AddVertex(root, {double(c), double(r), 0}));
    const auto at = [&](std::size_t r, std::size_t c) { return v[r * (n + 1) + c]; };
    std::vector<model::Edge> across;  // (r, c) -> (r, c + 1)
    std::vector<model::Edge> up;      // (r, c) -> (r + 1, c)
    for (std::size_t r = 0; r <= n; ++r)
        for (std::size_t c = 0; c < n; ++c) across.push_back(builder.AddEdge(root, at(r, c), at(r, c + 1)));
    for (std::size_t r = 0; r < n; ++r)
        for (std::size_t c = 0; c <= n; ++c) up.push_back(builder.AddEdge(root, at(r, c), at(r + 1, c)));
    std::vector<model::Face> cells;
    std::uint32_t seed = 12345;
    for (std::size_t r = 0; r < n; ++r) {
        for (std::size_t c = 0; c < n; ++c) {
            seed = seed * 1664525u + 1013904223u;
            const bool down = (seed >> 8) % 100 < 45;
            const std::array<std::pair<model::Edge, bool>, 4> ring{{{across[r * n + c], false},
                                                                     {up[r * (n + 1) + c + 1], false},
                                                                     {across[(r + 1) * n + c], true},
                                                                     {up[r * (n + 1) + c], true}}};
            std::vector<model::EdgeUse> uses;
            for (std::size_t k = 0; k < 4; ++k) {
                const auto& [edge, reversed] = ring[down ? 3 - k : k];
                uses.push_back(builder.AddEdgeUse(root, edge, down ? !reversed : reversed));
            }
            const std::array<model::Loop, 1> loop{builder.AddLoop(root, uses)};
            cells.push_back(builder.AddFace(root, loop));
        }
    }
    auto model = builder.Finish();
    if (!model) throw std::runtime_error(model.error().message);
    return {std::move(*model), std::move(cells)};
}

// Pulls every cell of a mixed `side` x `side` grid by 1 in row order, skipping cells an
// earlier pull used up or that are refused; adds the mean seconds of the first and of the last `sample` pulls.
void PullEveryCell(std::int64_t side, std::int64_t sample, bench_common::SizePair& seconds) {
    auto [model, cells] = MixedGrid(side);
    std::vector<double> spent;
    for (const model::Face& cell : cells) {
        if (!cell.IsValid()) continue;
        const auto start = std::chrono::steady_clock::now();
        auto operation = model.BeginOperation("Push/Pull");
        if (!operation) throw std::runtime_error(operation.error().message);
        // Where two merged tops would touch at a corner the pull is refused; it is skipped.
        if (!cell.Extrude(*operation, 1.0, kIdentity)) {
            operation->Abort();
            continue;
        }
        if (auto committed = operation->Commit(); !committed) throw std::runtime_error(committed.error().message);
        spent.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    const auto count = std::int64_t(spent.size());
    for (std::int64_t k = 0; k < count; ++k) {
        if (k < sample) seconds.small += spent[std::size_t(k)] / double(sample);
        if (k >= count - sample) seconds.large += spent[std::size_t(k)] / double(sample);
    }
}

void PullEveryCellOfGrid(benchmark::State& state) {
    bench_common::SizePair seconds;
    for (auto _ : state) PullEveryCell(state.range(0), 20, seconds);
    bench_common::ReportRatio(state, seconds);
}

// A model holding one isolated regular n-gon of radius 10 in the plane z = 0.
Boxes ManySided(std::int64_t sides) {
    auto [model, face] = pushpull_bench::MakeManySidedFace(sides);
    return {std::move(model), face};
}

// Seconds of one push/pull (plan and apply, committed) of an isolated n-sided face.
double PullManySided(std::int64_t sides) {
    Boxes polygon = ManySided(sides);
    model::Model& model = polygon.model;
    const model::Face face = polygon.middle_top;
    const auto start = std::chrono::steady_clock::now();
    auto operation = model.BeginOperation("Push/Pull");
    if (!operation) throw std::runtime_error(operation.error().message);
    auto pulled = face.Extrude(*operation, 0.5, kIdentity);
    if (!pulled) throw std::runtime_error(pulled.error().message);
    if (auto committed = operation->Commit(); !committed) throw std::runtime_error(committed.error().message);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void ManySidedFace(benchmark::State& state) {
    bench_common::SizePair seconds;
    for (auto _ : state) {
        seconds.small += PullManySided(500);
        seconds.large += PullManySided(state.range(0));
    }
    bench_common::ReportRatio(state, seconds);
}

// Planning alone of the pull of an isolated n-sided face, as on each move of the Extrude
// tool after the first; n = 500 against the argument.
void PlanManySidedFace(benchmark::State& state) {
    const Boxes small_model = ManySided(500);
    const Boxes large_model = ManySided(state.range(0));
    const model::Face small = small_model.middle_top;
    const model::Face large = large_model.middle_top;
    bench_common::SizePair seconds;
    double distance = 0.5;
    for (auto _ : state) {
        distance += 0.001;
        for (const auto& [face, sum] : {std::pair{small, &seconds.small}, std::pair{large, &seconds.large}}) {
            const auto start = std::chrono::steady_clock::now();
            auto plan = model::detail::PlanExtrusion(face, distance, kIdentity);
            if (!plan) throw std::runtime_error(plan.error().message);
            benchmark::DoNotOptimize(plan);
            *sum += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
    }
    bench_common::ReportRatio(state, seconds);
}

BENCHMARK(Plan<MakeBoxes>)->Name("Plan")->Apply(Sizes);
BENCHMARK(Apply<MakeBoxes>)->Name("Apply")->Apply(Sizes);
BENCHMARK(Plan<MakeGrid>)->Name("PlanInGrid")->Apply(Sizes);
BENCHMARK(Apply<MakeGrid>)->Name("ApplyInGrid")->Apply(Sizes);
BENCHMARK(PullEveryCellOfGrid)->Arg(60)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(ManySidedFace)->Arg(4000)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(PlanManySidedFace)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace
