// Speed of one whole interface frame without a GPU: NewFrame, gui::Gui::Draw and Render
// into draw data, in a headless ImGui context with the program's fonts and style, over
// models opened in a document session: 1e3 or 1e4 groups at the root (the middle one
// selected, the Outliner showing) and 1e4 materials (the Materials panel showing). The
// frame must cost the rows shown, not the rows the model holds.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "../../tests/gui/FakeAppWindow.h"
#include "BenchSession.h"
#include "gui/Gui.h"
#include "gui/GuiImpl.h"
#include "model/ModelBuilder.h"

namespace {

// `groups` groups at the root, all of one definition holding a unit square, and
// `materials` materials.
model::Model MakeModel(std::int64_t groups, std::int64_t materials) {
    model::ModelBuilder builder;
    const auto definition = builder.AddComponentDefinition("Box");
    const model::Entities inside = definition.GetEntities();
    const model::Vertex v[4] = {builder.AddVertex(inside, {0, 0, 0}), builder.AddVertex(inside, {1, 0, 0}),
                                builder.AddVertex(inside, {1, 1, 0}), builder.AddVertex(inside, {0, 1, 0})};
    std::vector<model::EdgeUse> uses;
    for (int i = 0; i < 4; ++i) {
        uses.push_back(builder.AddEdgeUse(inside, builder.AddEdge(inside, v[i], v[(i + 1) % 4]), false));
    }
    const model::Loop loop = builder.AddLoop(inside, uses);
    builder.AddFace(inside, std::span(&loop, 1));
    for (std::int64_t i = 0; i < groups; ++i) {
        builder.AddGroup(builder.GetEntities(), "Box " + std::to_string(i), definition,
                         cgmath::Affine3<double>::Translation({2.0 * static_cast<double>(i), 0, 0}));
    }
    for (std::int64_t i = 0; i < materials; ++i) {
        const float shade = static_cast<float>(i % 256) / 255.0f;
        builder.AddMaterial("Material " + std::to_string(i), {shade, 0.5f, 1.0f - shade, 1.0f});
    }
    return *builder.Finish();
}

// The interface in a headless context of its own, 1280 x 800, no GPU.
class HeadlessGui {
public:
    HeadlessGui() : context_(ImGui::CreateContext()), gui_(gui::GuiOptions{.context = context_}) {
        gui_.Initialize(1, gui::GuiFeatures{}, {}, window_);
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1280, 800);
        io.DeltaTime = 1.0f / 60.0f;
        io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(1)));
    }
    ~HeadlessGui() {
        gui_.Shutdown();
        ImGui::DestroyContext(context_);
    }
    HeadlessGui(const HeadlessGui&) = delete;
    HeadlessGui& operator=(const HeadlessGui&) = delete;

    gui::Gui& Gui() { return gui_; }
    std::size_t Frame(const gui::InterfaceState& state, const model::Model& model) {
        ImGui::NewFrame();
        const std::size_t commands = gui_.Draw(state, &model, agent_).size();
        ImGui::Render();
        return commands;
    }

private:
    ImGuiContext* context_;
    gui::testing::FakeAppWindow window_;
    gui::Gui gui_;
    application::AgentBanner agent_;
};

void BM_Draw(benchmark::State& bench) {
    const auto opened = bench_gui::OpenInSession(MakeModel(bench.range(0), bench.range(1)));
    application::DocumentSession& session = opened->session;
    const model::Model& model = session.GetModel();
    const auto groups = model.GetEntities().GetGroups();
    if (!groups.empty()) {
        (void)session.GetSelection().Add(groups[groups.size() / 2]);
    }
    const gui::InterfaceState state = session.GetInterfaceState();
    HeadlessGui ui;
    // Frames to settle: windows size themselves, revealed rows open and scroll; the
    // Materials panel opened after the first becomes its slot's selected tab.
    ui.Frame(state, model);
    ui.Gui().State().materials_open = bench.range(1) > 0;
    for (int i = 0; i < 3; ++i) ui.Frame(state, model);
    for (auto _ : bench) benchmark::DoNotOptimize(ui.Frame(state, model));
    bench.counters["vertices"] = ImGui::GetDrawData()->TotalVtxCount;
    bench.counters["tables"] = ImGui::GetCurrentContext()->Tables.GetSize();  // the Materials table among them
}
BENCHMARK(BM_Draw)
    ->ArgNames({"groups", "materials"})
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({0, 10000})
    ->Args({10000, 10000})
    ->Unit(benchmark::kMillisecond);

}  // namespace
