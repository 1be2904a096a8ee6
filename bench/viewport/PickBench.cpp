// Speed of picking and query scene building on grid models of 1e3, 1e4 and 1e5
// edges, all in view (960 x 640, default framing): a point pick on an edge and
// on a face, window and crossing rectangles over the left half of the view, and
// query scene builds, fresh and after one edge is added (to a grid in the root
// and to one of 100 group strips; and to root grids of 1e4 and 1e5 faces).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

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

void PickPoint(benchmark::State& state, bool on_edge) {
    const model::Model model = MakeGrid(state.range(0));
    const viewport::View view = MakeView(model);
    const double middle = viewport_bench::GridSide(state.range(0)) / 2;
    // The middle of an edge, or the middle of a square.
    const cgmath::Point2<float> pixel =
        PixelOf(view, on_edge ? cgmath::Point3<double>{middle + 0.5, middle, 0} : cgmath::Point3<double>{middle + 0.5, middle + 0.5, 0});
    viewport::PickHelper picker = view.MakePickHelper(*model::InstancePath::Root(model));
    std::size_t hits = 0;
    for (auto _ : state) {
        auto count = picker.PickPoint(pixel, 6);
        if (!count || *count == 0) state.SkipWithError("nothing picked");
        hits = count.value_or(0);
        benchmark::DoNotOptimize(count);
    }
    state.counters["hits"] = double(hits);
}
BENCHMARK_CAPTURE(PickPoint, on_edge, true)->Apply(SetSizes);
BENCHMARK_CAPTURE(PickPoint, on_face, false)->Apply(SetSizes);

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
