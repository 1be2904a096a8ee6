// What the frame after an edit adds in a large context: N faces (unit squares in rows
// of 100) in the model root; each iteration makes a one-face edit (untimed) and times the
// scene synchronisation the next frame runs for it: the render and query scene rebuilds
// and the upload into a renderer on a real OpenGL context. Nothing is drawn or presented.
// The context is an EGL surfaceless one without a display, a hidden window under one.
//
// Edits: painting one face (the mesh keeps its sizes) and splitting one face with an
// edge across it (a face more, sizes change), a different face every iteration.
// Counters: "upload_ms", the part spent in the renderer's upload, per iteration; the
// steps variant times each step on its own and counts the uploads that could not rewrite
// the earlier buffers in part ("whole_uploads", per iteration) and reports the slowest
// iteration's upload and frame ("upload_worst_ms", "frame_worst_ms").
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "../common/GridModel.h"
#include "application/SceneSync.h"
#include "drawing/DefaultCamera.h"
#include "gfx/Gfx.h"
#include "model/EdgeInsertion.h"
#include "model/ModelBuilder.h"
#include "render/Renderer.h"
#include "render/src/RendererData.h"
#include "scene/BuildRenderScene.h"
#include "viewport/View.h"
#include "window/GlContext.h"

namespace {

constexpr std::int64_t kColumns = bench_common::kColumns;

// A renderer on its own GL context with the graphics layer set up around it.
class GpuRenderer {
public:
    GpuRenderer() {
        auto context = window::GlContext::Create({.title = "zeltrav-bench"});
        if (!context) throw std::runtime_error("no OpenGL 3.3 context: " + context.error());
        context_.emplace(std::move(*context));
        if (auto setup = gfx::Setup({}); !setup) throw std::runtime_error(setup.error());
        if (auto initialized = renderer.Initialize(1); !initialized) {
            throw std::runtime_error(initialized.error().message);
        }
    }
    ~GpuRenderer() {
        renderer.Shutdown();
        gfx::Shutdown();
    }
    GpuRenderer(const GpuRenderer&) = delete;
    GpuRenderer& operator=(const GpuRenderer&) = delete;

    render::Renderer renderer;

private:
    std::optional<window::GlContext> context_;
};

// Uploads every scene it is handed, adding up the time the uploads take.
class TimedPresenter final : public application::ScenePresenter {
public:
    explicit TimedPresenter(render::Renderer& renderer) : renderer_(renderer) {}
    std::expected<void, std::string> Present(drawing::RenderScene&& scene) override {
        const auto start = std::chrono::steady_clock::now();
        auto uploaded = renderer_.UploadScene(std::move(scene));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!uploaded) return std::unexpected(uploaded.error().message);
        return {};
    }
    double seconds = 0;

private:
    render::Renderer& renderer_;
};

model::Model MakeRootGrid(std::int64_t faces) {
    model::ModelBuilder builder;
    builder.AddMaterial("paint", {0.8f, 0.2f, 0.2f, 1.0f});
    bench_common::AddGrid(builder, builder.GetEntities(), faces, 0);
    auto model = builder.Finish();
    if (!model) throw std::runtime_error(model.error().message);
    return std::move(*model);
}

enum class Edit : std::uint8_t { PaintFace, SplitFace };

// The k-th edit: face k painted (red and white by turns), or split along x = c + 0.5.
model::ModelChangeSet MakeEdit(model::Model& model, const std::vector<model::Face>& faces, Edit edit,
                               std::int64_t k) {
    auto operation = model.BeginOperation("edit");
    if (!operation) throw std::runtime_error(operation.error().message);
    const auto face = static_cast<std::size_t>(k) % faces.size();
    if (edit == Edit::PaintFace) {
        const std::optional<model::Color> color =
            (k / static_cast<std::int64_t>(faces.size())) % 2 == 0 ? std::optional<model::Color>({1, 0, 0, 1})
                                                                   : std::nullopt;
        if (auto painted = faces[face].PaintColor(*operation, color, false); !painted) {
            throw std::runtime_error(painted.error().message);
        }
    } else {
        const double x = double(static_cast<std::int64_t>(face) % kColumns) + 0.5;
        const double y = double(static_cast<std::int64_t>(face) / kColumns);
        auto inserted = model.GetEntities().InsertEdge(*operation, {x, y, 0}, {x, y + 1, 0}, std::nullopt);
        if (!inserted) throw std::runtime_error(inserted.error().message);
    }
    auto changes = operation->Commit();
    if (!changes) throw std::runtime_error(changes.error().message);
    return std::move(*changes);
}

void FrameAfterEdit(benchmark::State& state, Edit edit) {
    GpuRenderer gpu;
    TimedPresenter presenter(gpu.renderer);
    model::Model model = MakeRootGrid(state.range(0));
    const std::vector<model::Face> faces = model.GetEntities().GetFaces();
    viewport::View view;
    if (!view.BindModel(model)) throw std::runtime_error("the benchmark model cannot be bound");
    application::SceneState scenes(&presenter);
    if (auto built = scenes.Rebuild(model, view, nullptr, nullptr); !built) throw std::runtime_error(built.error());
    presenter.seconds = 0;

    std::int64_t k = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const model::ModelChangeSet changes = MakeEdit(model, faces, edit, k++);
        state.ResumeTiming();
        if (auto rebuilt = scenes.Rebuild(model, view, nullptr, &changes); !rebuilt) {
            state.SkipWithError(rebuilt.error().c_str());
            break;
        }
    }
    const auto iterations = static_cast<double>(state.iterations());
    if (iterations > 0) state.counters["upload_ms"] = presenter.seconds * 1e3 / iterations;
    state.counters["triangles"] = static_cast<double>(scenes.GetStatistics().mesh_triangles);
}
// The same steps one by one, each timed: the render scene rebuild, the query scene
// rebuild and the upload (counters "render_scene_ms", "query_scene_ms", "upload_ms").
void FrameAfterEditSteps(benchmark::State& state, Edit edit) {
    GpuRenderer gpu;
    model::Model model = MakeRootGrid(state.range(0));
    const std::vector<model::Face> faces = model.GetEntities().GetFaces();
    viewport::View view;
    if (!view.BindModel(model)) throw std::runtime_error("the benchmark model cannot be bound");
    auto scene = scene::BuildRenderScene(model, nullptr, nullptr);
    if (!scene || !gpu.renderer.UploadScene(*scene)) throw std::runtime_error("the first upload failed");
    double seconds[3] = {0, 0, 0};
    double whole_uploads = 0;
    double worst_upload = 0;
    double worst_frame = 0;
    const auto lap = [](std::chrono::steady_clock::time_point& from) {
        const auto now = std::chrono::steady_clock::now();
        const double spent = std::chrono::duration<double>(now - from).count();
        from = now;
        return spent;
    };
    std::int64_t k = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const model::ModelChangeSet changes = MakeEdit(model, faces, edit, k++);
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        const auto frame_start = start;
        auto next = scene::BuildRenderScene(model, &*scene, &changes);
        if (!next) {
            state.SkipWithError(next.error().message.c_str());
            break;
        }
        scene = std::move(next);
        seconds[0] += lap(start);
        auto queries = view.PrepareQueries(model, &changes);
        if (!queries) {
            state.SkipWithError(queries.error().message.c_str());
            break;
        }
        view.InstallQueries(std::move(*queries));
        seconds[1] += lap(start);
        if (!gpu.renderer.UploadScene(*scene)) {
            state.SkipWithError("the upload failed");
            break;
        }
        const double upload = lap(start);
        seconds[2] += upload;
        worst_upload = std::max(worst_upload, upload);
        worst_frame = std::max(worst_frame, std::chrono::duration<double>(start - frame_start).count());
        if (gpu.renderer.Inspect().uploaded->patched_meshes == 0) ++whole_uploads;
    }
    const auto iterations = static_cast<double>(state.iterations());
    if (iterations == 0) return;
    state.counters["render_scene_ms"] = seconds[0] * 1e3 / iterations;
    state.counters["query_scene_ms"] = seconds[1] * 1e3 / iterations;
    state.counters["upload_ms"] = seconds[2] * 1e3 / iterations;
    state.counters["whole_uploads"] = whole_uploads / iterations;
    state.counters["upload_worst_ms"] = worst_upload * 1e3;
    state.counters["frame_worst_ms"] = worst_frame * 1e3;
}

BENCHMARK_CAPTURE(FrameAfterEdit, paint_face, Edit::PaintFace)
    ->Arg(90000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(FrameAfterEdit, split_face, Edit::SplitFace)
    ->Arg(90000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_CAPTURE(FrameAfterEditSteps, paint_face, Edit::PaintFace)
    ->Arg(90000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(FrameAfterEditSteps, split_face, Edit::SplitFace)
    ->Arg(90000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
