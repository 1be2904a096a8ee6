// Speed of picking and query scene building on grid models of 1e3, 1e4 and 1e5
// edges, all in view (960 x 640, default framing): a point pick on an edge and
// on a face, window and crossing rectangles over the left half of the view, and
// query scene builds, fresh and after one edge is added (to a grid in the root
// and to one of 100 group strips; and to root grids of 1e4 and 1e5 faces).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "../common/Ratio.h"
#include "GridModels.h"
#include "model/EdgeInsertion.h"
#include "model/InstancePath.h"
#include "viewport/HitTests.h"
#include "viewport/PickHelper.h"
#include "viewport/QueryScene.h"

namespace {

using viewport_bench::MakeGrid;
using viewport_bench::MakeView;

void SetSizes(benchmark::internal::Benchmark* bench) {
    bench->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
}

// The pixel of a world point in the view.
cgmath::Point2<float> PixelOf(const viewport::View& view, const cgmath::Point3<double>& point) {
    return viewport::detail::ProjectPoint(view, point).screen;
}

// A grid of about `edges` edges in its view and the pixel of the middle of an
// edge, or of a square.
struct PointPickCase {
    PointPickCase(std::int64_t edges, bool on_edge)
        : model(MakeGrid(edges)), view(MakeView(model)), picker(view.MakePickHelper(*model::InstancePath::Root(model))) {
        const double middle = viewport_bench::GridSide(edges) / 2;
        pixel = PixelOf(view, on_edge ? cgmath::Point3<double>{middle + 0.5, middle, 0}
                                      : cgmath::Point3<double>{middle + 0.5, middle + 0.5, 0});
    }

    // Seconds one pick takes.
    double Time() {
        const auto start = std::chrono::steady_clock::now();
        const auto count = picker.PickPoint(pixel, 6);
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        if (!count || *count == 0) throw std::runtime_error("nothing picked");
        benchmark::DoNotOptimize(count);
        return spent.count();
    }

    model::Model model;
    viewport::View view;
    viewport::PickHelper picker;
    cgmath::Point2<float> pixel;
};

void PickPoint(benchmark::State& state, bool on_edge) {
    PointPickCase pick(state.range(0), on_edge);
    std::size_t hits = 0;
    for (auto _ : state) {
        auto count = pick.picker.PickPoint(pick.pixel, 6);
        if (!count || *count == 0) state.SkipWithError("nothing picked");
        hits = count.value_or(0);
        benchmark::DoNotOptimize(count);
    }
    state.counters["hits"] = double(hits);
}
BENCHMARK_CAPTURE(PickPoint, on_edge, true)->Apply(SetSizes);
BENCHMARK_CAPTURE(PickPoint, on_face, false)->Apply(SetSizes);

// The same picks at 1e3 and 1e5 edges timed in one iteration: "ratio" is the
// time at 1e5 over the time at 1e3. Every edge within the radius is a hit (22
// and 1412 of them on an edge), and the hit count is part of the answer.
void PickPointRatio(benchmark::State& state, bool on_edge) {
    PointPickCase small(1000, on_edge);
    PointPickCase large(100000, on_edge);
    bench_common::SizePair seconds;
    for (auto _ : state) {
        seconds.small += small.Time();
        seconds.large += large.Time();
    }
    bench_common::ReportRatio(state, seconds);
}
BENCHMARK_CAPTURE(PickPointRatio, on_edge, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PickPointRatio, on_face, false)->Unit(benchmark::kMicrosecond);

void PickRectangle(benchmark::State& state, std::uint32_t mode) {
    const model::Model model = MakeGrid(state.range(0));
    const viewport::View view = MakeView(model);
    const viewport::PickHelper picker = view.MakePickHelper(*model::InstancePath::Root(model));
    const cgmath::Size<int> size = view.GetSize();
    for (auto _ : state) {
        auto selected = picker.PickRectangle(0, 0, size.width / 2.0f, float(size.height), mode);
        if (!selected) state.SkipWithError("rectangle refused");
        benchmark::DoNotOptimize(selected);
    }
}
BENCHMARK_CAPTURE(PickRectangle, window, viewport::PickHelper::kWindow)->Apply(SetSizes);
BENCHMARK_CAPTURE(PickRectangle, crossing, viewport::PickHelper::kCrossing)->Apply(SetSizes);

void BuildQuerySceneFull(benchmark::State& state) {
    const model::Model model = MakeGrid(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(viewport::detail::BuildQueryScene(model, nullptr, nullptr));
}
BENCHMARK(BuildQuerySceneFull)->Apply(SetSizes);

// Draws one edge from `start` to `end` in `context` of a model whose query
// scene was just built, then times rebuilding that scene with the change set.
void TimeRebuildAfterOneEdge(benchmark::State& state, model::Model& model, const model::Entities& context,
                             const cgmath::Point3<double>& start, const cgmath::Point3<double>& end) {
    auto previous = viewport::detail::BuildQueryScene(model, nullptr, nullptr);
    auto operation = model.BeginOperation("Draw");
    if (!previous || !operation || !context.InsertEdge(*operation, start, end, std::nullopt)) {
        state.SkipWithError("set-up failed");
        return;
    }
    auto changes = operation->Commit();
    if (!changes) {
        state.SkipWithError("commit failed");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(viewport::detail::BuildQueryScene(model, previous->get(), &*changes));
}

// One edge added above the grid in the first context holding edges: the root of a
// plain grid, or the first strip of a grid split over 100 groups.
void BuildQuerySceneAfterOneEdge(benchmark::State& state, int strips) {
    model::Model model = MakeGrid(state.range(0), strips);
    const model::Entities context =
        strips <= 1 ? model.GetEntities() : model.GetEntities().GetGroups().front().GetDefinition().GetEntities();
    TimeRebuildAfterOneEdge(state, model, context, {0, 0, 5}, {1, 0, 5});
}
BENCHMARK_CAPTURE(BuildQuerySceneAfterOneEdge, root_grid, 1)->Apply(SetSizes);
BENCHMARK_CAPTURE(BuildQuerySceneAfterOneEdge, grid_in_100_groups, 100)->Apply(SetSizes);

// The same in a root grid of about N faces (N = 1e4, 1e5): one edge drawn
// above the grid, or across one square in the middle (splitting that face).
void BuildQuerySceneAfterOneEdgeInFaces(benchmark::State& state, bool across_a_face) {
    const int side = static_cast<int>(std::lround(std::sqrt(double(state.range(0)))));
    model::Model model = MakeGrid(2 * std::int64_t(side) * (side + 1));
    const double middle = side / 2;
    if (across_a_face) {
        TimeRebuildAfterOneEdge(state, model, model.GetEntities(), {middle, middle, 0}, {middle + 1, middle + 1, 0});
    } else {
        TimeRebuildAfterOneEdge(state, model, model.GetEntities(), {0, 0, 5}, {1, 0, 5});
    }
    state.counters["faces"] = double(side) * side;
}
BENCHMARK_CAPTURE(BuildQuerySceneAfterOneEdgeInFaces, above, false)
    ->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BuildQuerySceneAfterOneEdgeInFaces, across_a_face, true)
    ->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
