// Speed of the session's per-frame interface record over 1e5 faces (a 1000 x 100 grid,
// every face selected), with the viewport context menu opened by a secondary click on
// one of them (second argument 1) and, for comparison, without it (0). The record is
// rebuilt every frame, so it must not cost what the model holds.
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <vector>

#include "../common/GridModel.h"
#include "BenchSession.h"

namespace {

void BM_InterfaceStateWithContextMenu(benchmark::State& bench) {
    model::ModelBuilder builder;
    bench_common::AddGrid(builder, builder.GetEntities(), bench.range(0), 0);
    auto built = builder.Finish();
    if (!built) throw std::runtime_error(built.error().message);
    const auto opened = bench_gui::OpenInSession(*built);
    application::DocumentSession& session = opened->session;
    const auto faces = session.GetModel().GetEntities().GetFaces();
    const std::vector<model::DrawingElement> elements(faces.begin(), faces.end());
    if (!session.GetSelection().Update(elements, model::SelectionMode::Replace)) throw std::runtime_error("select");
    if (bench.range(1) != 0 && (!session.OpenContextMenu({640, 400}) || !session.GetInterfaceState().context_menu)) {
        throw std::runtime_error("context menu");
    }
    for (auto _ : bench) benchmark::DoNotOptimize(session.GetInterfaceState());
    bench.counters["selected"] = static_cast<double>(session.GetSelection().GetElements().size());
}
BENCHMARK(BM_InterfaceStateWithContextMenu)->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond);

}  // namespace
