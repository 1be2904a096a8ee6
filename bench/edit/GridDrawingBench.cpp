// Drawing an N x N grid of unit squares edge by edge, one model operation per
// edge as the Line tool commits them: cell by cell, row by row, so that each
// cell closes into a face as it is drawn and every later edge meets a growing
// plane of faces. Reports the time per inserted edge, to show how an insertion
// grows with the size of the plane it is drawn into.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "cgmath/Point.h"
#include "model/EdgeInsertion.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/ModelOperation.h"

namespace {

using Point = cgmath::Point3<double>;

// The edges of the grid in drawing order: for each cell, its bottom and left
// sides when no earlier cell drew them, then its top and right sides.
std::vector<std::pair<Point, Point>> GridEdges(int cells) {
    std::vector<std::pair<Point, Point>> edges;
    for (int y = 0; y < cells; ++y) {
        for (int x = 0; x < cells; ++x) {
            const double x0 = x, x1 = x + 1, y0 = y, y1 = y + 1;
            if (y == 0) edges.push_back({{x0, y0, 0}, {x1, y0, 0}});
            if (x == 0) edges.push_back({{x0, y0, 0}, {x0, y1, 0}});
            edges.push_back({{x0, y1, 0}, {x1, y1, 0}});
            edges.push_back({{x1, y0, 0}, {x1, y1, 0}});
        }
    }
    return edges;
}

void DrawGrid(benchmark::State& state) {
    const int cells = static_cast<int>(state.range(0));
    const std::vector<std::pair<Point, Point>> edges = GridEdges(cells);
    std::size_t faces = 0;
    for (auto _ : state) {
        model::ModelBuilder builder;
        model::Model model = std::move(*builder.Finish());
        const model::Entities root = model.GetEntities();
        for (const auto& [start, end] : edges) {
            auto operation = model.BeginOperation("Draw line");
            auto inserted = root.InsertEdge(*operation, start, end, std::nullopt);
            if (!inserted) {
                state.SkipWithError(inserted.error().message.c_str());
                return;
            }
            benchmark::DoNotOptimize(inserted->edges.data());
            (void)operation->Commit();
        }
        faces = root.GetFaces().size();
    }
    if (faces != static_cast<std::size_t>(cells) * cells) state.SkipWithError("the grid did not close every cell");
    const auto count = static_cast<double>(edges.size());
    state.counters["edges"] = count;
    state.counters["time_per_edge"] =
        benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(DrawGrid)->Arg(10)->Arg(30)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
