// Drawing an N x N grid of unit squares edge by edge, one model operation per
// edge as the Line tool commits them: cell by cell, row by row, so that each
// cell closes into a face as it is drawn and every later edge meets a growing
// plane of faces. Reports the time per inserted edge, to show how an insertion
// grows with the size of the plane it is drawn into; also erasing one edge in
// the middle or on the rim of such a drawn grid, and the heap that the undo
// history of a drawn grid holds.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "cgmath/Point.h"
#include "model/EdgeInsertion.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/ModelOperation.h"
#include "model/Geometry.h"
#include "model/src/ModelState.h"
#include "model/src/OperationHistory.h"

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
        // The drawn model and its undo history are torn down untimed.
        std::optional<model::Model> model;
        {
            model::ModelBuilder builder;
            model.emplace(std::move(*builder.Finish()));
        }
        const model::Entities root = model->GetEntities();
        for (const auto& [start, end] : edges) {
            auto operation = model->BeginOperation("Draw line");
            auto inserted = root.InsertEdge(*operation, start, end, std::nullopt);
            if (!inserted) {
                state.SkipWithError(inserted.error().message.c_str());
                return;
            }
            benchmark::DoNotOptimize(inserted->edges.data());
            (void)operation->Commit();
        }
        faces = root.GetFaces().size();
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
    if (faces != static_cast<std::size_t>(cells) * cells) state.SkipWithError("the grid did not close every cell");
    const auto count = static_cast<double>(edges.size());
    state.counters["edges"] = count;
    state.counters["time_per_edge"] =
        benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A grid drawn edge by edge, one operation per edge; empty when an edge failed.
std::optional<model::Model> DrawnGrid(int cells) {
    model::ModelBuilder builder;
    model::Model model = std::move(*builder.Finish());
    const model::Entities root = model.GetEntities();
    for (const auto& [start, end] : GridEdges(cells)) {
        auto operation = model.BeginOperation("Draw line");
        if (!operation || !root.InsertEdge(*operation, start, end, std::nullopt) || !operation->Commit()) {
            return std::nullopt;
        }
    }
    return model;
}

// Erasing edges of a grid drawn edge by edge, each time in its own operation
// and undone after, untimed. The first erase is reported apart.
template <typename Pick>
void MeasureErase(benchmark::State& state, Pick&& pick) {
    const int cells = static_cast<int>(state.range(0));
    std::optional<model::Model> model = DrawnGrid(cells);
    if (!model) {
        state.SkipWithError("drawing the grid failed");
        return;
    }
    const model::Entities root = model->GetEntities();
    std::vector<model::Edge> erased;
    for (const model::Edge& edge : root.GetEdges()) {
        if (pick(edge.GetStart().GetPosition(), edge.GetEnd().GetPosition())) erased.push_back(edge);
    }
    const auto timed_erase = [&] {
        auto operation = model->BeginOperation("Erase");
        const auto start = std::chrono::steady_clock::now();
        const auto result = root.EraseEdges(*operation, erased);
        const auto stop = std::chrono::steady_clock::now();
        if (!result || !operation->Commit() || !model->Undo()) return -1.0;
        return std::chrono::duration<double>(stop - start).count();
    };
    const double first = timed_erase();
    for (auto _ : state) {
        const double seconds = timed_erase();
        if (seconds < 0) {
            state.SkipWithError("the erase failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["first_erase_us"] = first * 1e6;
}

// The right side of the middle cell, which merges the cell with its neighbour.
void EraseInDrawnGrid(benchmark::State& state) {
    const double c = static_cast<double>(state.range(0) / 2);
    MeasureErase(state, [&](const Point& a, const Point& b) {
        return a.x == c + 1 && b.x == c + 1 && std::min(a.y, b.y) == c;
    });
}

// The bottom side of the middle cell of the first row, on the grid's rim:
// the cell opens to the outside and its face goes.
void EraseRimEdgeInDrawnGrid(benchmark::State& state) {
    const double c = static_cast<double>(state.range(0) / 2);
    MeasureErase(state, [&](const Point& a, const Point& b) {
        return a.y == 0 && b.y == 0 && std::min(a.x, b.x) == c;
    });
}

// What the undo history of a grid drawn edge by edge keeps: the heap bytes
// its entries hold (change records of every step), per face of the grid, with
// the records they hold (slots the steps created, slots they rewrote, list
// memberships), and the heap the drawn model holds besides, per face.
// Heap bytes in use, counting large blocks the allocator maps on their own
// (the history's entry list among them, once it is large).
double HeapBytes() {
    const struct mallinfo2 info = ::mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

void DrawnGridChangeRecords(benchmark::State& state) {
    const int cells = static_cast<int>(state.range(0));
    const double faces = double(cells) * cells;
    double records = 0, model_bytes = 0;
    for (auto _ : state) {
        const double empty = HeapBytes();
        std::optional<model::Model> model = DrawnGrid(cells);
        if (!model) {
            state.SkipWithError("drawing the grid failed");
            return;
        }
        const double drawn = HeapBytes();
        std::vector<model::detail::HistoryEntry>& entries = model->GetState()->history->entries;
        double created = 0, rewritten = 0, memberships = 0;
        for (const model::detail::HistoryEntry& entry : entries) {
            const model::detail::PackedChangeLog::Counts counts = entry.log.GetCounts();
            created += static_cast<double>(counts.created_slots);
            rewritten += static_cast<double>(counts.slots - counts.created_slots);
            memberships += static_cast<double>(counts.memberships);
        }
        state.counters["entries_per_face"] = static_cast<double>(entries.size()) / faces;
        state.counters["created_slots_per_face"] = created / faces;
        state.counters["rewritten_slots_per_face"] = rewritten / faces;
        state.counters["memberships_per_face"] = memberships / faces;
        std::vector<model::detail::HistoryEntry>().swap(entries);
        model->GetState()->history->position = 0;
        const double forgotten = HeapBytes();
        records = (drawn - forgotten) / faces;
        model_bytes = (forgotten - empty) / faces;
    }
    state.counters["change_record_bytes_per_face"] = records;
    state.counters["model_heap_bytes_per_face"] = model_bytes;
}

BENCHMARK(DrawGrid)->Arg(10)->Arg(30)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(DrawnGridChangeRecords)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(EraseInDrawnGrid)->Arg(10)->Arg(100)->UseManualTime()->Iterations(20)->Unit(benchmark::kMicrosecond);
BENCHMARK(EraseRimEdgeInDrawnGrid)->Arg(10)->Arg(100)->UseManualTime()->Iterations(20)->Unit(benchmark::kMicrosecond);

}  // namespace
