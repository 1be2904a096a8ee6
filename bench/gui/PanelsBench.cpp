// Speed of one interface frame without a GPU: NewFrame, the panels over the model, and
// Render into draw data, in a headless ImGui context with the program's fonts and style.
// - The Outliner over 1e3 and 1e4 groups at the root (all rows closed, one selected),
//   with Model Settings and Diagnostics open beside it.
// - The Materials panel over 1e4 materials (the list clipper builds only visible rows).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <imgui.h>

#include "gui/DiagnosticsWindow.h"
#include "gui/Fonts.h"
#include "gui/MaterialsPanel.h"
#include "gui/ModelSettingsWindow.h"
#include "gui/OutlinerPanel.h"
#include "gui/Style.h"
#include "model/ModelBuilder.h"

namespace {

// A headless context of its own: the program's style and fonts, 1280 x 800, no GPU.
class HeadlessInterface {
public:
    HeadlessInterface() : context_(ImGui::CreateContext()) {
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1280, 800);
        io.DeltaTime = 1.0f / 60.0f;
        gui::ApplyStyle();
        gui::LoadFonts(io, 1.0f);
        io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(1)));
    }
    ~HeadlessInterface() { ImGui::DestroyContext(context_); }
    HeadlessInterface(const HeadlessInterface&) = delete;
    HeadlessInterface& operator=(const HeadlessInterface&) = delete;

    template <typename Draw>
    void Frame(Draw&& draw) {
        ImGui::NewFrame();
        draw();
        ImGui::Render();
    }

private:
    ImGuiContext* context_;
};

// Two frames to settle (windows size themselves, revealed rows open), then the timed ones.
template <typename Draw>
void MeasureFrames(benchmark::State& bench, HeadlessInterface& ui, Draw& draw, std::vector<UiCommand>& commands) {
    ui.Frame(draw);
    ui.Frame(draw);
    for (auto _ : bench) {
        ui.Frame(draw);
        commands.clear();
    }
    bench.counters["vertices"] = ImGui::GetDrawData()->TotalVtxCount;
}

// `groups` groups at the root, all of one definition holding a unit square.
model::Model MakeGroups(std::int64_t groups) {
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
    return *builder.Finish();
}

model::Model MakeMaterials(std::int64_t count) {
    model::ModelBuilder builder;
    for (std::int64_t i = 0; i < count; ++i) {
        const float shade = static_cast<float>(i % 256) / 255.0f;
        builder.AddMaterial("Material " + std::to_string(i), {shade, 0.5f, 1.0f - shade, 1.0f});
    }
    return *builder.Finish();
}

gui::InterfaceState StateFor(const model::Model& model) {
    gui::InterfaceState state;
    state.model_root_path = *model::InstancePath::Root(model);
    state.selection = model::Selection(state.model_root_path);
    state.outliner_editable = true;
    state.settings_editable = true;
    state.ready = true;
    state.has_document = true;
    state.model_serial = model.GetSerial();
    state.scene_statistics = gui::SceneStatistics{1, 1, 2, 4};
    return state;
}

void BM_OutlinerFrame(benchmark::State& bench) {
    const model::Model model = MakeGroups(bench.range(0));
    gui::InterfaceState state = StateFor(model);
    // One group selected in the middle: its row is revealed once, then the frames repeat.
    auto middle = model.GetEntities().GetGroups()[static_cast<std::size_t>(bench.range(0) / 2)];
    (void)state.selection->Add(middle);
    HeadlessInterface ui;
    gui::OutlinerPanel outliner;
    bool settings_open = true;
    bool diagnostics_open = true;
    std::vector<UiCommand> commands;
    auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(940, 40), ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImVec2(340, 400), ImGuiCond_Always);
        outliner.Draw(state, commands);
        gui::DrawModelSettings(state, settings_open, commands);
        ImGui::SetNextWindowPos(ImVec2(20, 40), ImGuiCond_Always);
        gui::DrawDiagnostics(state, diagnostics_open);
    };
    MeasureFrames(bench, ui, draw, commands);
}
BENCHMARK(BM_OutlinerFrame)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_MaterialsFrame(benchmark::State& bench) {
    const model::Model model = MakeMaterials(bench.range(0));
    gui::InterfaceState state = StateFor(model);
    const auto materials = model.GetMaterials();
    state.paint_material = materials[materials.size() / 2];
    state.paint_color = materials[materials.size() / 2].GetColor();
    HeadlessInterface ui;
    gui::MaterialsPanel panel;
    bool open = true;
    std::vector<UiCommand> commands;
    auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(940, 440), ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImVec2(340, 340), ImGuiCond_Always);
        panel.Draw(state, model, open, commands);
    };
    MeasureFrames(bench, ui, draw, commands);
}
BENCHMARK(BM_MaterialsFrame)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
