// Speed of the session's per-frame interface record over 1e5 faces (a 1000 x 100 grid
// opened from a project file, every face selected), with the viewport context menu
// opened by a secondary click on one of them (second argument 1) and, for comparison,
// without it (0). The record is rebuilt every frame, so it must not cost what the model
// holds.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <unistd.h>

#include "../common/GridModel.h"
#include "application/DocumentSession.h"
#include "project/ProjectCodec.h"

namespace {

class NullPresenter final : public application::ScenePresenter {
public:
    std::expected<void, std::string> Present(drawing::RenderScene&&) override { return {}; }
};

std::filesystem::path WriteGridProject(std::int64_t faces) {
    model::ModelBuilder builder;
    bench_common::AddGrid(builder, builder.GetEntities(), faces, 0);
    auto model = builder.Finish();
    if (!model) throw std::runtime_error(model.error().message);
    auto bytes = project::EncodeProject(*model, std::nullopt);
    if (!bytes) throw std::runtime_error(bytes.error());
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("zeltrav-bench-grid-" + std::to_string(getpid()) + ".zelt");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()),
                                                static_cast<std::streamsize>(bytes->size()));
    return path;
}

void BM_InterfaceStateWithContextMenu(benchmark::State& bench) {
    const std::filesystem::path file = WriteGridProject(bench.range(0));
    NullPresenter presenter;
    application::DocumentSession session(&presenter);
    const cgmath::Size<int> framebuffer{1280, 800};
    session.Update(framebuffer, 1.0f);
    if (!session.Initialize()) throw std::runtime_error("session");
    if (!session.BeginOpen(file)) throw std::runtime_error("open");
    while (session.IsLoading()) {
        session.Update(framebuffer, 1.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::filesystem::remove(file);
    (void)session.ApplyCommand(UiCommand{ZoomExtentsCommand{}});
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
