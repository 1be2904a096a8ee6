// Cost of the session's edit commands over large selections and models:
// Paste in Place of 16,000 cut elements (the copy and selecting it), and
// how a cost grows with its size (counters "small_ms", "large_ms", "ratio"):
// hiding 2,000 and 8,000 selected edges with the editing-context check after
// it, and proposing the next "Component#N" name among 1,000 and 4,000
// definitions named Component#1 ... #N.
#include <benchmark/benchmark.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "../common/GridModel.h"
#include "../common/Ratio.h"
#include "application/EditCommands.h"
#include "application/OpenDocument.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "viewport/View.h"

namespace {

model::Model Finish(model::ModelBuilder& builder) {
    auto model = builder.Finish();
    if (!model) throw std::runtime_error(model.error().message);
    return std::move(*model);
}

model::Selection SelectAll(const model::Model& model) {
    model::Selection selection(*model::InstancePath::Root(model));
    const std::vector<model::DrawingElement> elements = model.GetEntities().GetElements();
    if (!selection.Update(elements, model::SelectionMode::Replace)) throw std::runtime_error("cannot select");
    return selection;
}

// A grid of `faces` faces cut (copied, then erased), then pasted in place;
// returns the seconds of the paste and adds the copy's to `copy_seconds`.
double TimedPasteInPlace(std::int64_t faces, double& copy_seconds, std::size_t& pasted) {
    model::ModelBuilder builder;
    bench_common::AddGrid(builder, builder.GetEntities(), faces, 0);
    model::Model model = Finish(builder);
    const model::InstancePath root = *model::InstancePath::Root(model);
    model::Selection selection = SelectAll(model);
    const auto copy_start = std::chrono::steady_clock::now();
    auto entry = application::CaptureSelection(root, selection);
    copy_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - copy_start).count();
    if (!entry || !*entry) throw std::runtime_error("cannot copy");
    auto cut = model.BeginOperation("Cut");
    if (!cut || !model.GetEntities().EraseElements(*cut, selection.GetElements()) || !cut->Commit()) {
        throw std::runtime_error("cannot cut");
    }
    const auto start = std::chrono::steady_clock::now();
    if (!application::PasteInPlace(model, root, selection, **entry)) throw std::runtime_error("cannot paste");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    pasted = selection.GetElements().size();
    return seconds;
}

// A grid of 5,400 faces (16,400 elements with its edges) cut (copied, then
// erased), then pasted in place; only the paste is timed, the copy is the
// counter "copy_ms".
void BM_PasteInPlace(benchmark::State& state) {
    std::size_t pasted = 0;
    double copy_seconds = 0;
    for (auto _ : state) state.SetIterationTime(TimedPasteInPlace(5400, copy_seconds, pasted));
    state.counters["elements"] = static_cast<double>(pasted);
    state.counters["copy_ms"] = copy_seconds * 1e3 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PasteInPlace)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// Paste in Place of a grid of 1,350 faces against one of 5,400: linear when the ratio stays near 4.
void BM_PasteInPlaceGrowth(benchmark::State& state) {
    bench_common::SizePair seconds;
    double copy_seconds = 0;
    std::size_t pasted = 0;
    for (auto _ : state) {
        seconds.small += TimedPasteInPlace(1350, copy_seconds, pasted);
        const double large = TimedPasteInPlace(5400, copy_seconds, pasted);
        seconds.large += large;
        state.SetIterationTime(large);
    }
    bench_common::ReportRatio(state, seconds);
}
BENCHMARK(BM_PasteInPlaceGrowth)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);


// Seconds to hide `count` selected loose edges and check the editing context after it.
double TimedHide(int count) {
    model::ModelBuilder builder;
    const model::Entities root = builder.GetEntities();
    for (int i = 0; i < count; ++i) {
        const double x = i;
        builder.AddEdge(root, builder.AddVertex(root, {x, 0, 0}), builder.AddVertex(root, {x, 1, 0}));
    }
    model::Model model = Finish(builder);
    model::InstancePath path = *model::InstancePath::Root(model);
    model::Selection selection = SelectAll(model);
    viewport::View view;
    view.Resize({960, 640}, {960, 640}, 1.0f);
    if (!view.BindModel(model)) throw std::runtime_error("the model cannot be bound");
    application::EditingContextState editing;
    std::vector<application::HideRecord> records;
    const auto start = std::chrono::steady_clock::now();
    auto request = application::HideSelectionRequest(path, selection);
    if (!request || !application::SetVisibility(model, records, *request)) throw std::runtime_error("cannot hide");
    (void)editing.Revalidate(path, selection, model, view);
    const auto stop = std::chrono::steady_clock::now();
    if (!selection.GetElements().empty()) throw std::runtime_error("hidden edges stayed selected");
    return std::chrono::duration<double>(stop - start).count();
}

// Linear when the ratio stays near 4.
void BM_HideSelectionGrowth(benchmark::State& state) {
    bench_common::SizePair seconds;
    for (auto _ : state) {
        seconds.small += TimedHide(2000);
        const double large = TimedHide(8000);
        seconds.large += large;
        state.SetIterationTime(large);
    }
    bench_common::ReportRatio(state, seconds);
}
BENCHMARK(BM_HideSelectionGrowth)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// Seconds to propose a component name among definitions Component#1 ... #count.
double TimedComponentName(int count) {
    model::ModelBuilder builder;
    for (int n = 1; n <= count; ++n) builder.AddComponentDefinition("Component#" + std::to_string(n));
    const model::Model model = Finish(builder);
    const auto start = std::chrono::steady_clock::now();
    const std::string name = application::NextComponentName(model);
    const auto stop = std::chrono::steady_clock::now();
    if (name != "Component#" + std::to_string(count + 1)) throw std::runtime_error("unexpected name " + name);
    return std::chrono::duration<double>(stop - start).count();
}

// Linear when the ratio stays near 4.
void BM_ComponentNameGrowth(benchmark::State& state) {
    bench_common::SizePair seconds;
    for (auto _ : state) {
        seconds.small += TimedComponentName(1000);
        const double large = TimedComponentName(4000);
        seconds.large += large;
        state.SetIterationTime(large);
    }
    bench_common::ReportRatio(state, seconds);
}
BENCHMARK(BM_ComponentNameGrowth)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
