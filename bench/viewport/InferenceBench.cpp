// Speed of one inference solve (InputPoint::Pick) as a pointer move costs it, on
// grids of unit faces with about 1e3, 1e4 and 1e5 edges all in a 960 x 640 view
// framed by the default camera: the cursor on an edge, over a face, and off the
// grid near the red axis through a reference point (so the axis phase runs). A
// solve must stay far below a frame (16 ms) at 1e5 edges.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "GridModels.h"
#include "viewport/HitTests.h"
#include "viewport/InputPoint.h"

namespace {

using Point = cgmath::Point3<double>;

enum class Cursor { OnEdge, OverFace, OffGridNearAxis };

void SolveAt(benchmark::State& state, Cursor where) {
    const std::int64_t edges = state.range(0);
    const model::Model model = viewport_bench::MakeGrid(edges);
    const viewport::View view = viewport_bench::MakeView(model);
    const model::InstancePath path = *model::InstancePath::Root(model);
    const double middle = std::floor(viewport_bench::GridSide(edges) / 2.0);
    const viewport::InputPoint reference(Point{0, 0, 0});  // the grid's corner

    Point target;
    switch (where) {
        case Cursor::OnEdge: target = {middle + 0.3, middle, 0}; break;
        case Cursor::OverFace: target = {middle + 0.5, middle + 0.5, 0}; break;
        case Cursor::OffGridNearAxis: target = {-middle, 0, 0}; break;
    }
    const cgmath::Point2<float> cursor =
        viewport::detail::ProjectPoint(view, target).screen + cgmath::Point2<float>{0, 3};

    viewport::InputPoint point;
    for (auto _ : state) {
        const auto picked = where == Cursor::OffGridNearAxis ? point.PickFrom(view, path, cursor, reference)
                                                              : point.Pick(view, path, cursor);
        if (!picked || !point.IsValid()) {
            state.SkipWithError("the pick found no point");
            break;
        }
        benchmark::DoNotOptimize(point.GetPosition());
    }
    state.SetLabel(std::string(point.GetLabel()));
}

void BM_SolveOnEdge(benchmark::State& state) { SolveAt(state, Cursor::OnEdge); }
void BM_SolveOverFace(benchmark::State& state) { SolveAt(state, Cursor::OverFace); }
void BM_SolveOffGeometryWithReference(benchmark::State& state) { SolveAt(state, Cursor::OffGridNearAxis); }

BENCHMARK(BM_SolveOnEdge)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SolveOverFace)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SolveOffGeometryWithReference)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
