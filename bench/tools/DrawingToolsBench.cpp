// Speed of the drawing tools on a pointer move:
// - Line: one OnPointerMove and one DrawOverlay with a start point set, on the
//   grids of about 1e3, 1e4 and 1e5 edges of the viewport benchmarks, beside
//   the bare inference solve from the same start at the same cursor. The tool's
//   share is the difference and must not grow with the model.
// - Freehand: one sample while a drag crosses back and forth over the edge two
//   faces share, with 1e2, 1e3 and 1e4 edge uses per face.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "../viewport/GridModels.h"
#include "ToolDocument.h"
#include "model/InstancePath.h"
#include "model/Selection.h"
#include "tools/FreehandTool.h"
#include "tools/LineTool.h"
#include "tools/ToolContext.h"
#include "viewport/HitTests.h"
#include "viewport/InputPoint.h"

namespace {

using Point = cgmath::Point3<double>;
using Screen = cgmath::Point2<float>;

using Document = tools_bench::Document;

// Two cursors over the middle of the grid, a few pixels apart, so every move re-solves.
std::vector<Screen> GridCursors(const Document& document, std::int64_t edges) {
    const double middle = std::floor(viewport_bench::GridSide(edges) / 2.0);
    const Screen at = document.ScreenOf({middle + 0.5, middle + 0.4, 0});
    return {at, at + Screen{3, 2}};
}

void BM_LinePointerMoveWithOverlay(benchmark::State& state) {
    const std::int64_t edges = state.range(0);
    Document document(viewport_bench::MakeGrid(edges));
    tools::LineTool tool;
    const tools::ToolContext context = document.Context();
    const Screen start = document.ScreenOf({0.5, 0.5, 0});
    if (!tool.OnLeftDown(context, 0, start) || !tool.OnLeftUp(context, 0, start)) {
        state.SkipWithError("the start point could not be set");
        return;
    }
    const std::vector<Screen> cursors = GridCursors(document, edges);
    tools_bench::TimePointerMoves(state, tool, document, context, cursors);
}

void BM_BareSolveFromStart(benchmark::State& state) {
    const std::int64_t edges = state.range(0);
    Document document(viewport_bench::MakeGrid(edges));
    viewport::InputPoint start;
    if (!start.Pick(document.view, document.path, document.ScreenOf({0.5, 0.5, 0}))) {
        state.SkipWithError("the start point could not be picked");
        return;
    }
    const std::vector<Screen> cursors = GridCursors(document, edges);
    viewport::InputPoint point;
    std::size_t i = 0;
    for (auto _ : state) {
        auto picked = point.PickFrom(document.view, document.path, cursors[i++ % cursors.size()], start);
        benchmark::DoNotOptimize(picked.has_value());
    }
}

BENCHMARK(BM_LinePointerMoveWithOverlay)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareSolveFromStart)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Two half discs of radius 10 sharing the edge from (0, -10) to (0, 10), each
// bounded by that edge and an arc of `uses` - 1 edges.
model::Model TwoHalfDiscs(std::int64_t uses) {
    model::ModelBuilder builder;
    const model::Entities root = builder.GetEntities();
    const model::Vertex bottom = builder.AddVertex(root, {0, -10, 0});
    const model::Vertex top = builder.AddVertex(root, {0, 10, 0});
    const model::Edge shared = builder.AddEdge(root, bottom, top);
    for (const double side : {-1.0, 1.0}) {
        // The arc from top to bottom, through x = side * 10.
        std::vector<model::Vertex> arc{top};
        const std::int64_t segments = uses - 1;
        for (std::int64_t i = 1; i < segments; ++i) {
            const double t = std::numbers::pi * static_cast<double>(i) / static_cast<double>(segments);
            arc.push_back(builder.AddVertex(root, {side * 10 * std::sin(t), 10 * std::cos(t), 0}));
        }
        arc.push_back(bottom);
        std::vector<model::EdgeUse> loop_uses;
        // Counter-clockwise seen from +z: the left disc runs down its arc and up the
        // shared edge, the right disc up its arc (reversed edges) and down the shared edge.
        for (std::size_t i = 0; i + 1 < arc.size(); ++i) {
            const model::Edge edge = builder.AddEdge(root, arc[i], arc[i + 1]);
            loop_uses.push_back(builder.AddEdgeUse(root, edge, side > 0));
        }
        if (side > 0) std::reverse(loop_uses.begin(), loop_uses.end());
        loop_uses.push_back(builder.AddEdgeUse(root, shared, side > 0));
        const model::Loop loop = builder.AddLoop(root, loop_uses);
        builder.AddFace(root, std::span(&loop, 1));
    }
    auto model = builder.Finish();
    if (!model) throw std::runtime_error(model.error().message);
    return std::move(*model);
}

// Samples alternating between `a` and `b` (a pixel lower each time) on the two half discs.
void FreehandSamples(benchmark::State& state, const Point& a, const Point& b) {
    Document document(TwoHalfDiscs(state.range(0)));
    tools::FreehandTool tool;
    const tools::ToolContext context = document.Context();
    const Screen left = document.ScreenOf(a);
    const Screen right = document.ScreenOf(b);
    if (!tool.OnLeftDown(context, 0, left)) {
        state.SkipWithError("the stroke could not start");
        return;
    }
    std::size_t i = 0;
    for (auto _ : state) {
        // Alternate sides, a pixel lower each time, so every move adds samples.
        const float drop = static_cast<float>(i % 200);
        const Screen at = (i % 2 == 0 ? right : left) + Screen{0, drop};
        ++i;
        auto moved = tool.OnPointerMove(context, 0, at);
        if (!moved) {
            state.SkipWithError("the move was refused");
            break;
        }
    }
    state.counters["samples"] = static_cast<double>(tool.GetSamples().size());
}

// Every sample crosses the shared edge; beside it, samples that stay on one face.
void BM_FreehandSampleAcrossSharedEdge(benchmark::State& state) { FreehandSamples(state, {-2, 0, 0}, {2, 0, 0}); }
void BM_FreehandSampleWithinOneFace(benchmark::State& state) { FreehandSamples(state, {-2, 0, 0}, {-4, 0, 0}); }

BENCHMARK(BM_FreehandSampleWithinOneFace)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FreehandSampleAcrossSharedEdge)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
