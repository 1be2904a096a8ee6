// Cost of many placed copies of a one-edge component (N = 1e3, 1e4, 1e5
// copies at the root, 960 x 640 view, default framing): the frame's guide
// pass with and without guides in the model, the render and query scene
// rebuilds after one edge is drawn at the root (an edit that touches no
// copy), and the heap bytes each occurrence adds to the model and its scenes.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>

#include "../viewport/GridModels.h"
#include "application/FrameRecording.h"
#include "model/Component.h"
#include "model/EdgeInsertion.h"
#include "model/ModelBuilder.h"
#include "model/Selection.h"
#include "scene/BuildRenderScene.h"
#include "tools/Tools.h"
#include "viewport/QueryScene.h"
#include "viewport/View.h"

namespace {

using viewport_bench::MakeView;

// N copies of a component holding one edge (and one guide line when asked),
// placed on a square grid at the root 2 m apart, beside one edge of the root's own.
model::Model MakeCopies(std::int64_t copies, bool with_guide) {
    model::ModelBuilder builder;
    const model::ComponentDefinition part = builder.AddComponentDefinition("Part");
    const model::Vertex a = builder.AddVertex(part.GetEntities(), {0, 0, 0});
    const model::Vertex b = builder.AddVertex(part.GetEntities(), {1, 0, 0});
    builder.AddEdge(part.GetEntities(), a, b);
    if (with_guide) builder.AddGuide(part.GetEntities(), {0, 0, 0}, {0, 1, 0});
    const model::Vertex c = builder.AddVertex(builder.GetEntities(), {-10, -10, 0});
    const model::Vertex d = builder.AddVertex(builder.GetEntities(), {-9, -10, 0});
    builder.AddEdge(builder.GetEntities(), c, d);
    const auto side = static_cast<std::int64_t>(std::ceil(std::sqrt(double(copies))));
    for (std::int64_t i = 0; i < copies; ++i) {
        const cgmath::Point3<double> at{2.0 * double(i % side), 2.0 * double(i / side), 0};
        builder.AddComponentInstance(builder.GetEntities(), "Part", part, cgmath::Affine3<double>::Translation(at));
    }
    auto model = builder.Finish();
    if (!model) throw std::runtime_error(model.error().message);
    return std::move(*model);
}

// One frame's overlay recording (guides on, no tool, nothing selected).
void GuidePass(benchmark::State& state, bool with_guide) {
    model::Model model = MakeCopies(state.range(0), with_guide);
    viewport::View view = MakeView(model);
    model::InstancePath path = *model::InstancePath::Root(model);
    model::Selection selection(path);
    const tools::Tools tools;
    const tools::ToolContext context{&view, tools::DocumentAccess{&model, &selection, &path}};
    const application::SelectionOverlay overlay;
    std::size_t primitives = 0;
    for (auto _ : state) {
        const drawing::FrameSnapshot frame = application::RecordViewportFrame(tools, context, &overlay);
        primitives = frame.overlay.size();
        benchmark::DoNotOptimize(frame.overlay.data());
    }
    state.counters["primitives"] = double(primitives);
}
BENCHMARK_CAPTURE(GuidePass, no_guides, false)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(GuidePass, a_guide_per_copy, true)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The change set of one edge drawn at the root, away from the copies.
model::ModelChangeSet DrawRootEdge(model::Model& model) {
    auto operation = model.BeginOperation("Draw");
    if (!operation || !model.GetEntities().InsertEdge(*operation, {-5, -5, 0}, {-4, -5, 0}, std::nullopt)) {
        throw std::runtime_error("edge insertion failed");
    }
    auto changes = operation->Commit();
    if (!changes) throw std::runtime_error("commit failed");
    return std::move(*changes);
}

void RenderSceneAfterRootEdge(benchmark::State& state) {
    model::Model model = MakeCopies(state.range(0), false);
    const auto before = scene::BuildRenderScene(model, nullptr, nullptr);
    const model::ModelChangeSet changes = DrawRootEdge(model);
    for (auto _ : state) benchmark::DoNotOptimize(scene::BuildRenderScene(model, &*before, &changes));
}
BENCHMARK(RenderSceneAfterRootEdge)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void QuerySceneAfterRootEdge(benchmark::State& state) {
    model::Model model = MakeCopies(state.range(0), false);
    const auto before = viewport::detail::BuildQueryScene(model, nullptr, nullptr);
    const model::ModelChangeSet changes = DrawRootEdge(model);
    for (auto _ : state) benchmark::DoNotOptimize(viewport::detail::BuildQueryScene(model, before->get(), &changes));
}
BENCHMARK(QuerySceneAfterRootEdge)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

double HeapBytes() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

// Heap bytes per occurrence held by the model, its render scene and its query scene.
void BytesPerOccurrence(benchmark::State& state) {
    const auto copies = static_cast<double>(state.range(0));
    double model_bytes = 0;
    double render_bytes = 0;
    double query_bytes = 0;
    for (auto _ : state) {
        const double start = HeapBytes();
        const model::Model model = MakeCopies(state.range(0), false);
        const double with_model = HeapBytes();
        const auto render = scene::BuildRenderScene(model, nullptr, nullptr);
        const double with_render = HeapBytes();
        const auto query = viewport::detail::BuildQueryScene(model, nullptr, nullptr);
        query_bytes = HeapBytes() - with_render;
        render_bytes = with_render - with_model;
        model_bytes = with_model - start;
        benchmark::DoNotOptimize(render->instances.data());
    }
    state.counters["model_B/occurrence"] = model_bytes / copies;
    state.counters["render_B/occurrence"] = render_bytes / copies;
    state.counters["query_B/occurrence"] = query_bytes / copies;
    state.counters["total_B/occurrence"] = (model_bytes + render_bytes + query_bytes) / copies;
}
BENCHMARK(BytesPerOccurrence)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
