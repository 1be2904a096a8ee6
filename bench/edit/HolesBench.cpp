// A face with many holes: a square of side s holding H = s * s square holes of
// half a metre, one in each metre cell. Timed are one line drawn across the
// face between two rows of holes (which splits it, each part keeping its
// holes), in its own operation and undone after (untimed), at H = 100
// ("small") and H = 800 ("large"); and finishing the builder of such a face
// (what opening a project ends with, checking every face) at H = 4,000 and
// H = 20,000. Counters: the mean milliseconds at each size and their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "../common/HoledFace.h"
#include "../common/Ratio.h"
#include "cgmath/Point.h"
#include "model/EdgeInsertion.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/ModelOperation.h"

namespace {

using Point = cgmath::Point3<double>;

model::Model HoledFaceModel(int holes) {
    model::ModelBuilder builder;
    bench_common::AddHoledFace(builder, holes);
    auto model = builder.Finish();
    if (!model) throw std::runtime_error(model.error().message);
    return std::move(*model);
}

// Seconds of drawing the splitting line once (undone after, untimed).
double TimedSplit(model::Model& model, int holes) {
    const double s = bench_common::HoledFaceSide(holes);
    const double y = std::floor(s / 2);
    auto operation = model.BeginOperation("Draw line");
    if (!operation) throw std::runtime_error(operation.error().message);
    const auto start = std::chrono::steady_clock::now();
    const auto inserted = model.GetEntities().InsertEdge(*operation, {0, y, 0}, {s, y, 0}, std::nullopt);
    const auto stop = std::chrono::steady_clock::now();
    if (!inserted || !inserted->faces_created) throw std::runtime_error("the line did not split the face");
    if (!operation->Commit() || !model.Undo()) throw std::runtime_error("commit or undo failed");
    return std::chrono::duration<double>(stop - start).count();
}

void SplitFaceWithHoles(benchmark::State& state) {
    model::Model small = HoledFaceModel(100);
    model::Model large = HoledFaceModel(800);
    // The first edit of a loaded model checks its faces once.
    TimedSplit(small, 100);
    TimedSplit(large, 800);
    bench_common::SizePair seconds;
    for (auto _ : state) {
        seconds.small += TimedSplit(small, 100);
        const double seconds_large = TimedSplit(large, 800);
        seconds.large += seconds_large;
        state.SetIterationTime(seconds_large);
    }
    bench_common::ReportRatio(state, seconds);
}

double TimedFinish(int holes) {
    model::ModelBuilder builder;
    bench_common::AddHoledFace(builder, holes);
    const auto start = std::chrono::steady_clock::now();
    auto model = builder.Finish();
    const auto stop = std::chrono::steady_clock::now();
    if (!model) throw std::runtime_error(model.error().message);
    return std::chrono::duration<double>(stop - start).count();
}

void FinishFaceWithHoles(benchmark::State& state) {
    bench_common::SizePair seconds;
    for (auto _ : state) {
        seconds.small += TimedFinish(4000);
        const double seconds_large = TimedFinish(static_cast<int>(state.range(0)));
        seconds.large += seconds_large;
        state.SetIterationTime(seconds_large);
    }
    bench_common::ReportRatio(state, seconds);
}

}  // namespace

BENCHMARK(SplitFaceWithHoles)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(FinishFaceWithHoles)->Arg(20000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
