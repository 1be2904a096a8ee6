// Speed of one inference solve (InputPoint::Pick) as a pointer move costs it, on
// grids of unit faces with about 1e3, 1e4 and 1e5 edges all in a 960 x 640 view
// framed by the default camera: the cursor on an edge, over a face, and off the
// grid near the red axis through a reference point (so the axis phase runs). A
// solve must stay far below a frame (16 ms) at 1e5 edges, and follow what lies
// near the cursor rather than how much is in view ("ratio" of BM_SolveRatio).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "../common/Ratio.h"
#include "GridModels.h"
#include "viewport/HitTests.h"
#include "viewport/InputPoint.h"

namespace {

using Point = cgmath::Point3<double>;

enum class Cursor { OnEdge, OverFace, OffGridNearAxis };

// A grid of about `edges` edges in its view, and the cursor placed as asked.
struct SolveCase {
    SolveCase(std::int64_t edges, Cursor where)
        : model(viewport_bench::MakeGrid(edges)),
          view(viewport_bench::MakeView(model)),
          path(*model::InstancePath::Root(model)),
          reference(Point{0, 0, 0}),  // the grid's corner
          with_reference(where == Cursor::OffGridNearAxis) {
        const double middle = std::floor(viewport_bench::GridSide(edges) / 2.0);
        Point target;
        switch (where) {
            case Cursor::OnEdge: target = {middle + 0.3, middle, 0}; break;
            case Cursor::OverFace: target = {middle + 0.5, middle + 0.5, 0}; break;
            case Cursor::OffGridNearAxis: target = {-middle, 0, 0}; break;
        }
        cursor = viewport::detail::ProjectPoint(view, target).screen + cgmath::Point2<float>{0, 3};
    }

    // One solve into `point`; whether it found a point.
    bool Solve(viewport::InputPoint& point) const {
        const auto picked =
            with_reference ? point.PickFrom(view, path, cursor, reference) : point.Pick(view, path, cursor);
        return picked && point.IsValid();
    }

    // Seconds one solve takes.
    double Time(viewport::InputPoint& point) const {
        const auto start = std::chrono::steady_clock::now();
        const bool found = Solve(point);
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        if (!found) throw std::runtime_error("the pick found no point");
        benchmark::DoNotOptimize(point.GetPosition());
        return spent.count();
    }

    model::Model model;
    viewport::View view;
    model::InstancePath path;
    viewport::InputPoint reference;
    bool with_reference;
    cgmath::Point2<float> cursor;
};

void SolveAt(benchmark::State& state, Cursor where) {
    const SolveCase solve(state.range(0), where);
    viewport::InputPoint point;
    for (auto _ : state) {
        if (!solve.Solve(point)) {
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

// The same solves at 1e3 and 1e5 edges timed in one iteration: "ratio" is the
// time at 1e5 over the time at 1e3.
void BM_SolveRatio(benchmark::State& state, Cursor where) {
    const SolveCase small(1000, where);
    const SolveCase large(100000, where);
    viewport::InputPoint point;
    bench_common::SizePair seconds;
    for (auto _ : state) {
        seconds.small += small.Time(point);
        seconds.large += large.Time(point);
    }
    bench_common::ReportRatio(state, seconds);
}
BENCHMARK_CAPTURE(BM_SolveRatio, on_edge, Cursor::OnEdge)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SolveRatio, over_face, Cursor::OverFace)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SolveRatio, off_geometry_with_reference, Cursor::OffGridNearAxis)->Unit(benchmark::kMicrosecond);

}  // namespace
