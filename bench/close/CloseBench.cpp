// Closing a model: the time to destroy a model that holds a large drawing and
// a long undo history. The history is made first on a small model: operations
// that draw a square, wrap it with the group made before into a new group
// (chains of nested groups), turn groups into components and move them; then
// one operation pastes a grid of unit squares. Reports the time per record
// held (entity slots, contexts, history entries with their slot images and
// membership changes), which stays flat when tear-down is linear in what the
// model holds.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <functional>
#include <utility>
#include <vector>

#include "../common/GridModel.h"
#include "cgmath/Affine3.h"
#include "model/EdgeInsertion.h"
#include "model/EntitySnapshot.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/ModelOperation.h"
#include "model/src/ModelState.h"
#include "model/src/OperationHistory.h"

namespace {

using Point = cgmath::Point3<double>;
using Affine = cgmath::Affine3<double>;

// Groups wrapped into each other before a new chain starts.
constexpr int kChainLength = 50;

template <typename T>
T OrThrow(std::expected<T, model::ModelError> value) {
    if (!value) throw std::runtime_error(value.error().message);
    if constexpr (!std::is_void_v<T>) return std::move(*value);
}

void Run(model::Model& model, const std::string& name,
         const std::function<void(model::ModelOperation&)>& change) {
    auto operation = OrThrow(model.BeginOperation(name));
    change(operation);
    OrThrow(operation.Commit());
}

// Draws `operations` undoable operations into the root of `model`.
void MakeHistory(model::Model& model, int operations) {
    const model::Entities root = model.GetEntities();
    std::optional<model::DrawingElement> container;  // the newest group or component of the chain
    int chained = 0;
    for (int k = 0; k < operations; ++k) {
        const double x = 2.0 * k;
        switch (k % 3) {
            case 0:
                Run(model, "Draw square", [&](model::ModelOperation& operation) {
                    const std::array<Point, 4> corners{Point{x, 0, 10}, {x + 1, 0, 10}, {x + 1, 1, 10}, {x, 1, 10}};
                    for (std::size_t i = 0; i < corners.size(); ++i) {
                        OrThrow(root.InsertEdge(operation, corners[i], corners[(i + 1) % 4], std::nullopt));
                    }
                });
                break;
            case 1:
                Run(model, "Make group", [&](model::ModelOperation& operation) {
                    std::vector<model::DrawingElement> elements = root.GetElements();
                    // The square just drawn (its face and edges) plus the chain's container.
                    std::vector<model::DrawingElement> chosen;
                    for (const model::DrawingElement& element : elements) {
                        const model::EntityKind kind = element.GetKind();
                        if (kind == model::EntityKind::Edge || kind == model::EntityKind::Face) chosen.push_back(element);
                    }
                    if (container && chained < kChainLength) chosen.push_back(*container);
                    chained = container && chained < kChainLength ? chained + 1 : 0;
                    container = OrThrow(root.CreateGroup(operation, chosen));
                });
                break;
            default:
                Run(model, k % 2 == 0 ? "Make component" : "Move", [&](model::ModelOperation& operation) {
                    if (k % 2 == 0) {
                        const std::array<model::DrawingElement, 1> chosen{*container};
                        container = OrThrow(root.CreateComponent(operation, chosen, "part " + std::to_string(k)));
                    } else {
                        const std::array<model::DrawingElement, 1> chosen{*container};
                        OrThrow(root.TransformEntities(operation, chosen, Affine::Translation({0, 0, 0.5})));
                    }
                });
                break;
        }
    }
}

// The grid of `faces` squares as a clipboard value.
model::EntitySnapshot GridSnapshot(std::int64_t faces) {
    model::ModelBuilder builder;
    bench_common::AddGrid(builder, builder.GetEntities(), faces, 0);
    const model::Model source = OrThrow(builder.Finish());
    const std::vector<model::DrawingElement> elements = source.GetEntities().GetElements();
    return OrThrow(model::EntitySnapshot::Capture(source.GetEntities(), elements));
}

// What the model holds, counted in records: entity slots, drawing contexts,
// and per history entry the entry itself, its slot images and its list
// membership changes.
double Held(const model::Model& model) {
    const model::detail::ModelState& state = *model.GetState();
    std::size_t held = state.entities.size() + state.contexts.size();
    for (const model::detail::HistoryEntry& entry : state.history->entries) {
        const model::detail::PackedChangeLog::Counts counts = entry.log.GetCounts();
        held += 1 + counts.slots + counts.memberships;
    }
    return static_cast<double>(held);
}

// range(0): operations in the history; range(1): faces pasted.
void BM_CloseModel(benchmark::State& state) {
    const model::EntitySnapshot grid = GridSnapshot(state.range(1));
    double held = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<model::Model> model = OrThrow(model::ModelBuilder().Finish());
        MakeHistory(*model, static_cast<int>(state.range(0)));
        Run(*model, "Paste", [&](model::ModelOperation& operation) {
            OrThrow(model->GetEntities().PasteEntities(operation, grid, Affine::Identity()));
        });
        held = Held(*model);
        state.ResumeTiming();
        model.reset();
    }
    state.counters["held"] = held;
    state.counters["per_held"] =
        benchmark::Counter(held, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_CloseModel)
    ->Args({1000, 100000})
    ->Args({2000, 100000})
    ->Args({4000, 100000})
    ->Args({2000, 25000})
    ->Args({4000, 25000})
    ->Args({8000, 25000})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);
