// Speed of the Offset and Sweep tools where their cost must follow what they touch:
// - Offset hover over a preselected closed chain of N edges (one pointer move, after
//   the first): must not grow with N; ratio "N = 4000 / N = 500".
// - Offset hover beside a grid edge where the pick ray meets no face, on grids of 1e4
//   and 1e5 unit squares: must not grow with the grid.
// - Sweep commit of S side faces (a 50-point profile along a straight path of S / 50
//   segments): ratio "S = 20000 / S = 5000", at most 5 (linear would be 4).
// - Sweep build of a P-point profile along 3 segments, and the refusal of the first
//   profile over the side-face limit (25,001 points on 3 segments).
// - Sweep hover over the profile with a preselected 3-segment path: one pointer move
//   after the first, with P profile points; the path and profile are unchanged, so
//   nothing is rebuilt.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "../viewport/GridModels.h"
#include "ToolDocument.h"
#include "drawing/Camera.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/Selection.h"
#include "model/Sweep.h"
#include "tools/OffsetTool.h"
#include "tools/SweepTool.h"

namespace {

using Point = cgmath::Point3<double>;
using Screen = cgmath::Point2<float>;
using Document = tools_bench::Document;

// `count` points on a circle of `radius` about the z axis at height z.
std::vector<Point> Circle(std::int64_t count, double radius, double z = 0) {
    std::vector<Point> points;
    for (std::int64_t i = 0; i < count; ++i) {
        const double angle = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(count);
        points.push_back({radius * std::cos(angle), radius * std::sin(angle), z});
    }
    return points;
}

// Loose edges joining the points in a ring; with `face`, also the face they bound.
model::Model RingModel(const std::vector<Point>& points, bool face, const std::vector<Point>& path = {}) {
    model::ModelBuilder builder;
    const model::Entities root = builder.GetEntities();
    std::vector<model::Vertex> vertices;
    for (const Point& p : points) vertices.push_back(builder.AddVertex(root, p));
    std::vector<model::EdgeUse> uses;
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        const model::Edge edge = builder.AddEdge(root, vertices[i], vertices[(i + 1) % vertices.size()]);
        if (face) uses.push_back(builder.AddEdgeUse(root, edge, false));
    }
    if (face) {
        const model::Loop loop = builder.AddLoop(root, uses);
        builder.AddFace(root, std::span<const model::Loop>(&loop, 1));
    }
    std::vector<model::Vertex> stations;
    for (const Point& p : path) stations.push_back(builder.AddVertex(root, p));
    for (std::size_t i = 0; i + 1 < stations.size(); ++i) builder.AddEdge(root, stations[i], stations[i + 1]);
    auto model = builder.Finish();
    if (!model) throw std::runtime_error(model.error().message);
    return std::move(*model);
}

void LookAt(Document& document, const Point& at, double height) {
    document.view.GetCamera() = drawing::Camera({at.x, at.y, height}, at, {0, 1, 0}, true, 45);
}

void BM_OffsetHoverSelectedChain(benchmark::State& state) {
    const std::int64_t edges = state.range(0);
    const double radius = 10;
    Document document(RingModel(Circle(edges, radius), false));
    for (const model::Edge& edge : document.model.GetEntities().GetEdges()) {
        if (!document.selection.Add(edge)) throw std::runtime_error("cannot select");
    }
    LookAt(document, {radius, 0, 0}, 2);
    tools::OffsetTool tool;
    const tools::ToolContext context = document.Context();
    const std::vector<Screen> cursors{document.ScreenOf({radius, 0.001, 0}), document.ScreenOf({radius, -0.001, 0})};
    if (!tool.OnPointerMove(context, 0, cursors[0]) || !tool.GetHoverBoundary()) {
        state.SkipWithError("no chain under the pointer");
        return;
    }
    tools_bench::TimePointerMoves(state, tool, document, context, cursors);
}
BENCHMARK(BM_OffsetHoverSelectedChain)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMicrosecond);

void BM_OffsetHoverEdgeWithoutFace(benchmark::State& state) {
    const std::int64_t faces = state.range(0);
    Document document(viewport_bench::MakeGrid(2 * faces));
    const double middle = std::floor(viewport_bench::GridSide(2 * faces) / 2.0) + 0.5;
    LookAt(document, {0, middle, 0}, 20);
    tools::OffsetTool tool;
    const tools::ToolContext context = document.Context();
    // Just outside the grid's left border: the ray meets no face, the pick meets the border edge.
    const std::vector<Screen> cursors{document.ScreenOf({-0.02, middle, 0}), document.ScreenOf({-0.03, middle, 0})};
    if (!tool.OnPointerMove(context, 0, cursors[0]) || !tool.GetHoverBoundary()) {
        state.SkipWithError("no face found beside the border edge");
        return;
    }
    tools_bench::TimePointerMoves(state, tool, document, context, cursors);
}
BENCHMARK(BM_OffsetHoverEdgeWithoutFace)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

constexpr std::int64_t kCommitProfilePoints = 50;

// A straight path up the z axis in `segments` unit steps.
std::vector<Point> StraightPath(std::int64_t segments) {
    std::vector<Point> path;
    for (std::int64_t i = 0; i <= segments; ++i) path.push_back({0, 0, static_cast<double>(i)});
    return path;
}

model::Face OnlyFace(const model::Model& model) { return model.GetEntities().GetFaces().front(); }

void BM_SweepCommit(benchmark::State& state) {
    const std::int64_t side_faces = state.range(0);
    const std::vector<Point> path = StraightPath(side_faces / kCommitProfilePoints);
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<model::Model> model = RingModel(Circle(kCommitProfilePoints, 1), true);
        const model::Face profile = OnlyFace(*model);
        state.ResumeTiming();
        auto operation = model->BeginOperation("Sweep");
        if (!operation || !model::ApplySweep(profile, *operation, path) || !operation->Commit()) {
            state.SkipWithError("the sweep was refused");
            break;
        }
        state.PauseTiming();
        benchmark::DoNotOptimize(model->GetEntities().GetFaces().size());
        model.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SweepCommit)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_SweepBuild(benchmark::State& state) {
    const model::Model model = RingModel(Circle(state.range(0), 1), true);
    const std::vector<Point> path = StraightPath(3);
    for (auto _ : state) {
        auto built = model::BuildSweep(OnlyFace(model), path);
        if (!built) {
            state.SkipWithError(built.error().message.c_str());
            break;
        }
        benchmark::DoNotOptimize(built->size());
    }
}
BENCHMARK(BM_SweepBuild)->Arg(2500)->Arg(10000)->Arg(25000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SweepRefusedOverLimit(benchmark::State& state) {
    const model::Model model = RingModel(Circle(25001, 1), true);
    const std::vector<Point> path = StraightPath(3);
    for (auto _ : state) {
        auto built = model::BuildSweep(OnlyFace(model), path);
        if (built) {
            state.SkipWithError("the sweep over the limit was accepted");
            break;
        }
        benchmark::DoNotOptimize(built.error().message.size());
    }
}
BENCHMARK(BM_SweepRefusedOverLimit)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SweepHoverPreselectedPath(benchmark::State& state) {
    const std::vector<Point> path = StraightPath(3);
    Document document(RingModel(Circle(state.range(0), 1), true, path));
    for (const model::Edge& edge : document.model.GetEntities().GetEdges()) {
        if (edge.GetFaces().empty() && !document.selection.Add(edge)) throw std::runtime_error("cannot select");
    }
    document.view.GetCamera() = drawing::Camera({0.5, -0.5, -6}, {0.5, -0.5, 0}, {0, 1, 0}, true, 45);
    tools::SweepTool tool;
    const tools::ToolContext context = document.Context();
    const std::vector<Screen> cursors{document.ScreenOf({0.5, -0.5, 0}), document.ScreenOf({0.5, -0.49, 0})};
    if (!tool.OnPointerMove(context, 0, cursors[0]) || !tool.GetPreview()) {
        state.SkipWithError(("no preview on the profile: " + tool.GetMessage()).c_str());
        return;
    }
    tools_bench::TimePointerMoves(state, tool, document, context, cursors);
}
BENCHMARK(BM_SweepHoverPreselectedPath)->Arg(2500)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
