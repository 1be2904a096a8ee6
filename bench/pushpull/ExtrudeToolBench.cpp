// Cost of one pointer move of the Extrude tool while it pulls the middle square of the
// viewport benchmarks' grids (about 1e3, 1e4 and 1e5 edges, one connected piece): the move
// (pick ray, inference, the push/pull plan of the new distance) and the overlay, beside the
// bare inference solve at the same cursors. The tool's share is the difference.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "../viewport/GridModels.h"
#include "../tools/ToolDocument.h"
#include "ManySidedFace.h"
#include "model/InstancePath.h"
#include "model/Selection.h"
#include "tools/ExtrudeTool.h"
#include "tools/ToolContext.h"
#include "viewport/HitTests.h"
#include "viewport/InputPoint.h"

namespace {

using Point = cgmath::Point3<double>;
using Screen = cgmath::Point2<float>;

using PullDocument = tools_bench::Document;

// Where the press lands (inside the middle square) and two cursors above it, a few pixels
// apart, so every move pulls to a new distance.
struct Cursors {
    Screen press;
    std::vector<Screen> moves;
};
Cursors PullCursors(const PullDocument& document, std::int64_t edges) {
    const double middle = std::floor(viewport_bench::GridSide(edges) / 2.0);
    const Screen press = document.ScreenOf({middle + 0.5, middle + 0.4, 0});
    return {press, {press + Screen{0, -12}, press + Screen{2, -15}}};
}

void ExtrudePointerMoveWithOverlay(benchmark::State& state) {
    const std::int64_t edges = state.range(0);
    PullDocument document(viewport_bench::MakeGrid(edges));
    tools::ExtrudeTool tool;
    const tools::ToolContext context = document.Context();
    const Cursors cursors = PullCursors(document, edges);
    if (!tool.OnLeftDown(context, 0, cursors.press) || tool.GetState() != tools::ExtrudeTool::State::Pulling) {
        state.SkipWithError("the pull could not start");
        return;
    }
    tools_bench::TimePointerMoves(state, tool, document, context, cursors.moves);
}

// One pointer move after the first, with its overlay, while pulling an isolated n-sided
// face: every move plans the new distance and draws the planned faces.
void ExtrudePointerMoveOnManySidedFace(benchmark::State& state) {
    PullDocument document(pushpull_bench::MakeManySidedFace(state.range(0)).first);
    tools::ExtrudeTool tool;
    const tools::ToolContext context = document.Context();
    const Screen press = document.ScreenOf({0.5, 0.4, 0});
    const std::vector<Screen> moves{press + Screen{0, -12}, press + Screen{2, -15}};
    if (!tool.OnLeftDown(context, 0, press) || tool.GetState() != tools::ExtrudeTool::State::Pulling ||
        !tool.OnPointerMove(context, 0, moves.back())) {
        state.SkipWithError("the pull could not start");
        return;
    }
    tools_bench::TimePointerMoves(state, tool, document, context, moves);
    if (std::abs(tool.GetDistance()) < 1e-6) state.SkipWithError("the moves did not pull the face");
}

void BareSolveAtTheCursors(benchmark::State& state) {
    const std::int64_t edges = state.range(0);
    PullDocument document(viewport_bench::MakeGrid(edges));
    const Cursors cursors = PullCursors(document, edges);
    viewport::InputPoint point;
    std::size_t i = 0;
    for (auto _ : state) {
        auto picked = point.Pick(document.view, document.path, cursors.moves[i++ % cursors.moves.size()]);
        benchmark::DoNotOptimize(picked.has_value());
    }
}

BENCHMARK(ExtrudePointerMoveWithOverlay)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(ExtrudePointerMoveOnManySidedFace)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BareSolveAtTheCursors)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
