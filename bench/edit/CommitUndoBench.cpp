// Cost of finishing one edit in a large plan: committing one edge insertion,
// and undoing plus redoing it, in an N x N grid of unit squares loaded whole
// into the root. Two insertions: a diagonal across the middle cell (one face
// becomes two, no edge is split) and a line from the middle of the cell's
// bottom side to the middle of its top side (both sides are split). Also the
// heap bytes a loaded grid holds per face, the time to close a model, the
// time to finish building the grid, drawing that line and erasing one edge
// in the middle of the grid, and drawing it right after moving a loose edge
// beside the grid. Also how undoing an erase of 20,000 loose edges grows with
// untouched groups beside them (counters "small_ms" with none, "large_ms"
// with 8,000, and "ratio").
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "../common/Ratio.h"
#include "cgmath/Affine3.h"
#include "cgmath/Point.h"
#include "model/EdgeInsertion.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/ModelOperation.h"
#include "model/src/ModelState.h"
#include "model/src/OperationHistory.h"

namespace {

using Point = cgmath::Point3<double>;

// The grid's faces in rows: cell (x, y) spans [x, x + 1] x [y, y + 1] in z = 0.
// Vertex (x, y) is vertices[y * (n + 1) + x]; edge ids are kept per direction.
void AddGrid(model::ModelBuilder& builder, std::int64_t n) {
    const model::Entities root = builder.GetEntities();
    const auto side = static_cast<std::size_t>(n + 1);
    std::vector<model::Vertex> corners;
    corners.reserve(side * side);
    for (std::size_t y = 0; y < side; ++y) {
        for (std::size_t x = 0; x < side; ++x) corners.push_back(builder.AddVertex(root, {double(x), double(y), 0}));
    }
    const auto corner = [&](std::size_t x, std::size_t y) { return corners[y * side + x]; };
    std::vector<model::Edge> along_x;  // (x, y) to (x + 1, y), index y * n + x
    std::vector<model::Edge> along_y;  // (x, y) to (x, y + 1), index x * n + y
    const auto cells = side - 1;
    for (std::size_t y = 0; y < side; ++y) {
        for (std::size_t x = 0; x < cells; ++x) along_x.push_back(builder.AddEdge(root, corner(x, y), corner(x + 1, y)));
    }
    for (std::size_t x = 0; x < side; ++x) {
        for (std::size_t y = 0; y < cells; ++y) along_y.push_back(builder.AddEdge(root, corner(x, y), corner(x, y + 1)));
    }
    for (std::size_t y = 0; y < cells; ++y) {
        for (std::size_t x = 0; x < cells; ++x) {
            const model::EdgeUse ring[] = {builder.AddEdgeUse(root, along_x[y * cells + x], false),
                                           builder.AddEdgeUse(root, along_y[(x + 1) * cells + y], false),
                                           builder.AddEdgeUse(root, along_x[(y + 1) * cells + x], true),
                                           builder.AddEdgeUse(root, along_y[x * cells + y], true)};
            const model::Loop loop = builder.AddLoop(root, ring);
            builder.AddFace(root, std::span(&loop, 1));
        }
    }
}

model::Model LoadGrid(std::int64_t n) {
    model::ModelBuilder builder;
    AddGrid(builder, n);
    auto model = builder.Finish();
    if (!model) throw std::runtime_error(model.error().message);
    return std::move(*model);
}

// The line drawn into the middle cell of an n x n grid.
std::pair<Point, Point> MiddleLine(std::int64_t n, bool splitting) {
    const double c = static_cast<double>(n / 2);
    if (splitting) return {{c + 0.5, c, 0}, {c + 0.5, c + 1, 0}};
    return {{c, c, 0}, {c + 1, c + 1, 0}};
}

// Inserts the line in a new operation, left open for the caller to commit.
model::ModelOperation BeginInsertion(model::Model& model, const std::pair<Point, Point>& line) {
    auto operation = model.BeginOperation("Draw line");
    if (!operation) throw std::runtime_error(operation.error().message);
    auto inserted = model.GetEntities().InsertEdge(*operation, line.first, line.second, std::nullopt);
    if (!inserted || !inserted->faces_created) throw std::runtime_error("the line did not split the cell");
    return std::move(*operation);
}

// Commits the insertion begun on `model` and undoes it; returns the commit's seconds.
double TimedCommitAndUndo(model::Model& model, const std::pair<Point, Point>& line) {
    model::ModelOperation operation = BeginInsertion(model, line);
    const auto start = std::chrono::steady_clock::now();
    auto committed = operation.Commit();
    const auto stop = std::chrono::steady_clock::now();
    if (!committed) throw std::runtime_error(committed.error().message);
    if (!model.Undo()) throw std::runtime_error("undo failed");
    return std::chrono::duration<double>(stop - start).count();
}

// Times the commit alone; the insertion before it and the undo after it are
// not timed. The first commit after loading is reported apart: it may build
// derived indexes that later commits reuse.
void CommitInsertion(benchmark::State& state) {
    const std::int64_t n = state.range(0);
    model::Model model = LoadGrid(n);
    const auto line = MiddleLine(n, state.range(1) != 0);
    const double first = TimedCommitAndUndo(model, line);
    for (auto _ : state) state.SetIterationTime(TimedCommitAndUndo(model, line));
    state.counters["faces"] = static_cast<double>(n * n);
    state.counters["first_commit_us"] = first * 1e6;
}

// Undo followed by redo of one committed insertion. Also reports what the
// insertion's undo entry holds: slot images and list memberships.
void UndoRedoInsertion(benchmark::State& state) {
    const std::int64_t n = state.range(0);
    model::Model model = LoadGrid(n);
    model::ModelOperation operation = BeginInsertion(model, MiddleLine(n, state.range(1) != 0));
    if (!operation.Commit()) throw std::runtime_error("commit failed");
    const std::size_t faces = model.GetEntities().GetFaces().size();
    for (auto _ : state) {
        if (!model.Undo() || !model.Redo()) throw std::runtime_error("undo or redo failed");
    }
    if (model.GetEntities().GetFaces().size() != faces) state.SkipWithError("redo did not bring the faces back");
    const model::detail::PackedChangeLog::Counts entry = model.GetState()->history->entries.back().log.GetCounts();
    state.counters["faces"] = static_cast<double>(n * n);
    state.counters["entry_slots"] = static_cast<double>(entry.slots);
    state.counters["entry_memberships"] = static_cast<double>(entry.memberships);
}

// Runs `edit` in its own operation, commits it and undoes it; returns the
// seconds of the edit alone.
template <typename Edit>
double TimedEdit(model::Model& model, const char* name, Edit&& edit) {
    auto operation = model.BeginOperation(name);
    if (!operation) throw std::runtime_error(operation.error().message);
    const auto start = std::chrono::steady_clock::now();
    const bool done = edit(*operation);
    const auto stop = std::chrono::steady_clock::now();
    if (!done || !operation->Commit()) throw std::runtime_error(std::string(name) + " failed");
    if (!model.Undo()) throw std::runtime_error("undo failed");
    return std::chrono::duration<double>(stop - start).count();
}

// Drawing the line into the middle cell of a loaded grid, each time in its own
// operation; the commit and the undo after it are not timed. The first
// insertion after loading (which checks the loaded faces once) is reported apart.
void DrawInLoadedGrid(benchmark::State& state) {
    const std::int64_t n = state.range(0);
    model::Model model = LoadGrid(n);
    const auto line = MiddleLine(n, state.range(1) != 0);
    const auto timed_insert = [&] {
        return TimedEdit(model, "Draw line", [&](model::ModelOperation& operation) {
            const auto inserted = model.GetEntities().InsertEdge(operation, line.first, line.second, std::nullopt);
            return inserted.has_value() && inserted->faces_created;
        });
    };
    const double first = timed_insert();
    for (auto _ : state) state.SetIterationTime(timed_insert());
    state.counters["faces"] = static_cast<double>(n * n);
    state.counters["first_insert_us"] = first * 1e6;
}

// Moving a loose edge two metres beside the grid by a quarter metre, then
// drawing the line into the middle cell, each in its own operation; both are
// undone (untimed) after each round. The line's insertion is the manual time
// (the context's check, when the move left it unchecked, is part of it); the
// move with its commit is reported as a counter.
void DrawAfterMovingLooseEdge(benchmark::State& state) {
    const std::int64_t n = state.range(0);
    model::ModelBuilder builder;
    AddGrid(builder, n);
    const model::Entities root = builder.GetEntities();
    const model::Edge loose =
        builder.AddEdge(root, builder.AddVertex(root, {-2, 0, 0}), builder.AddVertex(root, {-2, 1, 0}));
    auto built = builder.Finish();
    if (!built) throw std::runtime_error(built.error().message);
    model::Model model = std::move(*built);
    const auto line = MiddleLine(n, false);
    const std::vector<model::DrawingElement> moved{loose};
    double move_seconds = 0;
    for (auto _ : state) {
        auto move = model.BeginOperation("Move");
        if (!move) throw std::runtime_error(move.error().message);
        const auto start = std::chrono::steady_clock::now();
        const bool done = model.GetEntities()
                              .TransformEntities(*move, moved, cgmath::Affine3<double>::Translation({0, 0.25, 0}))
                              .has_value() &&
                          move->Commit().has_value();
        move_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!done) throw std::runtime_error("the move failed");
        state.SetIterationTime(TimedEdit(model, "Draw line", [&](model::ModelOperation& operation) {
            const auto inserted = model.GetEntities().InsertEdge(operation, line.first, line.second, std::nullopt);
            return inserted.has_value() && inserted->faces_created;
        }));
        if (!model.Undo()) throw std::runtime_error("undo failed");
    }
    state.counters["faces"] = static_cast<double>(n * n);
    state.counters["move_us"] = move_seconds * 1e6 / static_cast<double>(state.iterations());
}

// Erasing the right side of the middle cell, which merges it with its
// neighbour, each time in its own operation; the undo after it is not timed.
void EraseMiddleEdge(benchmark::State& state) {
    const std::int64_t n = state.range(0);
    model::Model model = LoadGrid(n);
    const model::Entities root = model.GetEntities();
    const double c = static_cast<double>(n / 2);
    std::optional<model::Edge> middle;
    for (const model::Edge& edge : root.GetEdges()) {
        const auto start = edge.GetStart().GetPosition();
        const auto end = edge.GetEnd().GetPosition();
        if (start.x == c + 1 && end.x == c + 1 && std::min(start.y, end.y) == c) middle = edge;
    }
    if (!middle) throw std::runtime_error("no middle edge");
    const std::vector<model::Edge> erased{*middle};
    const auto timed_erase = [&] {
        return TimedEdit(model, "Erase", [&](model::ModelOperation& operation) {
            return root.EraseEdges(operation, erased).has_value();
        });
    };
    // The first erase after loading may build derived indexes that later ones
    // reuse, and checks the loaded faces once before editing them locally.
    const double first = timed_erase();
    for (auto _ : state) state.SetIterationTime(timed_erase());
    if (root.GetFaces().size() != static_cast<std::size_t>(n * n)) state.SkipWithError("undo lost a face");
    state.counters["faces"] = static_cast<double>(n * n);
    state.counters["first_erase_us"] = first * 1e6;
}

// Finishing the builder of a grid (what every loader does last); building
// the grid before it and closing the model after it are not timed.
void FinishGrid(benchmark::State& state) {
    const std::int64_t n = state.range(0);
    for (auto _ : state) {
        model::ModelBuilder builder;
        AddGrid(builder, n);
        const auto start = std::chrono::steady_clock::now();
        auto model = builder.Finish();
        const auto stop = std::chrono::steady_clock::now();
        if (!model) throw std::runtime_error(model.error().message);
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
    state.counters["faces"] = static_cast<double>(n * n);
}

// Heap bytes in use, counting large blocks the allocator maps on their own.
std::size_t HeapBytes() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Heap bytes held by a loaded grid, per face.
void GridBytesPerFace(benchmark::State& state) {
    const std::int64_t n = state.range(0);
    double bytes = 0;
    for (auto _ : state) {
        const std::size_t before = HeapBytes();
        model::Model model = LoadGrid(n);
        bytes = static_cast<double>(HeapBytes() - before);
        benchmark::DoNotOptimize(model.GetState().get());
    }
    state.counters["bytes_per_face"] = bytes / static_cast<double>(n * n);
}

// Closing a model: destroying a loaded grid with `operations` committed guide
// additions in its undo history. Only the destruction is timed.
void CloseModel(benchmark::State& state) {
    const std::int64_t n = state.range(0);
    const std::int64_t operations = state.range(1);
    for (auto _ : state) {
        std::optional<model::Model> model = LoadGrid(n);
        const model::Entities root = model->GetEntities();
        for (std::int64_t k = 0; k < operations; ++k) {
            auto operation = model->BeginOperation("Guide");
            const double offset = static_cast<double>(k);
            if (!operation || !root.AddGuide(*operation, {offset, -1, 0}, {1, 0, 0}) || !operation->Commit()) {
                throw std::runtime_error("adding a guide failed");
            }
        }
        const auto start = std::chrono::steady_clock::now();
        model.reset();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["faces"] = static_cast<double>(n * n);
}

// Seconds to undo the erase of 20,000 loose root edges in a model that also
// holds `groups` groups of one edge each, which the erase does not touch.
double TimedUndoEraseBesideGroups(int groups) {
    model::ModelBuilder builder;
    const model::Entities root = builder.GetEntities();
    std::vector<model::Edge> edges;
    for (int i = 0; i < 20000; ++i) {
        const double x = i % 200;
        const double y = i / 200;
        edges.push_back(builder.AddEdge(root, builder.AddVertex(root, {x, y, 0}), builder.AddVertex(root, {x, y + 0.5, 0})));
    }
    for (int g = 0; g < groups; ++g) {
        const model::ComponentDefinition definition = builder.AddComponentDefinition("");
        const model::Entities inside = definition.GetEntities();
        builder.AddEdge(inside, builder.AddVertex(inside, {0, 0, 0}), builder.AddVertex(inside, {1, 0, 0}));
        const double x = g % 100;
        const double y = g / 100;
        builder.AddGroup(root, "", definition, cgmath::Affine3<double>::Translation({x, y, 5}));
    }
    auto built = builder.Finish();
    if (!built) throw std::runtime_error(built.error().message);
    model::Model model = std::move(*built);
    auto operation = model.BeginOperation("Erase");
    if (!operation || !model.GetEntities().EraseEdges(*operation, edges) || !operation->Commit()) {
        throw std::runtime_error("the erase failed");
    }
    const auto start = std::chrono::steady_clock::now();
    const bool undone = model.Undo().has_value();
    const auto stop = std::chrono::steady_clock::now();
    if (!undone || model.GetEntities().GetEdges().size() != edges.size()) throw std::runtime_error("undo failed");
    return std::chrono::duration<double>(stop - start).count();
}

void UndoEraseBesideGroups(benchmark::State& state) {
    bench_common::SizePair seconds;
    for (auto _ : state) {
        seconds.small += TimedUndoEraseBesideGroups(0);
        const double large = TimedUndoEraseBesideGroups(8000);
        seconds.large += large;
        state.SetIterationTime(large);
    }
    bench_common::ReportRatio(state, seconds);
}

}  // namespace

BENCHMARK(UndoEraseBesideGroups)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(CloseModel)
    ->ArgsProduct({{317}, {0, 1000, 4000}})
    ->ArgNames({"n", "operations"})
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(CommitInsertion)
    ->ArgsProduct({{10, 100, 300}, {0, 1}})
    ->ArgNames({"n", "split"})
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(UndoRedoInsertion)
    ->ArgsProduct({{10, 100, 300}, {0, 1}})
    ->ArgNames({"n", "split"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(DrawInLoadedGrid)
    ->ArgsProduct({{10, 100}, {0, 1}})
    ->ArgNames({"n", "split"})
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(DrawAfterMovingLooseEdge)
    ->Arg(10)
    ->Arg(100)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(EraseMiddleEdge)->Arg(10)->Arg(100)->UseManualTime()->Iterations(20)->Unit(benchmark::kMicrosecond);
BENCHMARK(FinishGrid)->Arg(100)->Arg(317)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(GridBytesPerFace)->Arg(317)->Iterations(1)->Unit(benchmark::kMillisecond);
