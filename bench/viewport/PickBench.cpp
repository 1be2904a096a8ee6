// Speed of picking and query scene building on grid models of 1e3, 1e4 and 1e5
// edges, all in view (960 x 640, default framing): a point pick on an edge and
// on a face, window and crossing rectangles over the left half of the view, and
// query scene builds, fresh and after one edge is added (to a grid in the root,
// whose whole context is then rebuilt, and to one of 100 group strips).
#include <benchmark/benchmark.h>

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
    for (auto _ : state) {
        auto count = picker.PickPoint(pixel, 6);
        if (!count || *count == 0) state.SkipWithError("nothing picked");
        benchmark::DoNotOptimize(count);
    }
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

// One edge added above the grid in the first context holding edges: the root of a
// plain grid, or the first strip of a grid split over 100 groups.
void BuildQuerySceneAfterOneEdge(benchmark::State& state, int strips) {
    model::Model model = MakeGrid(state.range(0), strips);
    auto previous = viewport::detail::BuildQueryScene(model, nullptr, nullptr);
    const model::Entities context =
        strips <= 1 ? model.GetEntities() : model.GetEntities().GetGroups().front().GetDefinition().GetEntities();
    auto operation = model.BeginOperation("Draw");
    if (!previous || !operation || !context.InsertEdge(*operation, {0, 0, 5}, {1, 0, 5}, std::nullopt)) {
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
BENCHMARK_CAPTURE(BuildQuerySceneAfterOneEdge, root_grid, 1)->Apply(SetSizes);
BENCHMARK_CAPTURE(BuildQuerySceneAfterOneEdge, grid_in_100_groups, 100)->Apply(SetSizes);

}  // namespace
