// How the cost of one edit follows what it changes however the session went
// before. A square of side n holds the lines x = 1 ... n - 1, drawn in one
// operation (n long strips); then each line y = j, j = 1 ... n - 1, splits the
// n strips it crosses. Timed are all those lines, at n = 50 ("small") and
// n = 100 ("large"); the counters are the mean seconds of one line and their
// ratio (a line at n = 100 splits twice the faces). Sessions:
//   0  each line in its own operation;
//   1  all lines in one operation, as a script's operation block does;
//   2  as 0, after the same lines were drawn and undone one by one.
#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <utility>

#include "../common/Ratio.h"
#include "cgmath/Point.h"
#include "model/EdgeInsertion.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/ModelOperation.h"

namespace {

using Point = cgmath::Point3<double>;

enum class Session { OwnOperations = 0, OneOperation = 1, AfterUndoneLines = 2 };

void Insert(model::ModelOperation& operation, const model::Entities& root, const Point& a, const Point& b) {
    auto inserted = root.InsertEdge(operation, a, b, std::nullopt);
    if (!inserted) throw std::runtime_error(inserted.error().message);
}

model::Model StripSquare(int n) {
    model::ModelBuilder builder;
    model::Model model = std::move(*builder.Finish());
    const model::Entities root = model.GetEntities();
    auto operation = model.BeginOperation("Strips");
    if (!operation) throw std::runtime_error(operation.error().message);
    const double side = n;
    Insert(*operation, root, {0, 0, 0}, {side, 0, 0});
    Insert(*operation, root, {side, 0, 0}, {side, side, 0});
    Insert(*operation, root, {side, side, 0}, {0, side, 0});
    Insert(*operation, root, {0, side, 0}, {0, 0, 0});
    for (int i = 1; i < n; ++i) Insert(*operation, root, {double(i), 0, 0}, {double(i), side, 0});
    if (!operation->Commit()) throw std::runtime_error("committing the strips failed");
    return model;
}

// Seconds to draw the lines y = 1 ... n - 1 across the strips.
double CrossLines(model::Model& model, int n, bool one_operation) {
    const model::Entities root = model.GetEntities();
    const auto start = std::chrono::steady_clock::now();
    std::optional<model::ModelOperation> all;
    if (one_operation) all.emplace(std::move(model.BeginOperation("Lines").value()));
    for (int j = 1; j < n; ++j) {
        const Point a{0, double(j), 0};
        const Point b{double(n), double(j), 0};
        if (all) {
            Insert(*all, root, a, b);
            continue;
        }
        auto operation = model.BeginOperation("Line");
        if (!operation) throw std::runtime_error(operation.error().message);
        Insert(*operation, root, a, b);
        if (!operation->Commit()) throw std::runtime_error("committing a line failed");
    }
    if (all && !all->Commit()) throw std::runtime_error("committing the lines failed");
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Mean seconds of one line across the strips of side n, after `session`.
double SecondsPerLine(int n, Session session) {
    model::Model model = StripSquare(n);
    if (session == Session::AfterUndoneLines) {
        CrossLines(model, n, false);
        for (int j = 1; j < n; ++j) {
            if (!model.Undo()) throw std::runtime_error("undo failed");
        }
    }
    const double seconds = CrossLines(model, n, session == Session::OneOperation);
    if (model.GetEntities().GetFaces().size() != static_cast<std::size_t>(n * n)) {
        throw std::runtime_error("the lines did not cut every cell");
    }
    return seconds / (n - 1);
}

void CrossLinesInStrips(benchmark::State& state) {
    const auto session = static_cast<Session>(state.range(0));
    bench_common::SizePair seconds;
    for (auto _ : state) {
        seconds.small += SecondsPerLine(50, session);
        const double large = SecondsPerLine(100, session);
        seconds.large += large;
        state.SetIterationTime(large);
    }
    bench_common::ReportRatio(state, seconds);
}

}  // namespace

BENCHMARK(CrossLinesInStrips)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("session")
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
