/*
 * Fills a diagnostics panel from the interface state on every frame and keeps nothing between
 * calls. The document name or loading message comes first, then geometry counts and warnings, each
 * left out when the state has none, and last the frame rate. The caller begins and ends the
 * window.
 */
#include "gui/DiagnosticsWindow.h"

#include <imgui.h>

#include "gui/Fonts.h"
#include "gui/Widgets.h"

namespace gui {
namespace {

constexpr float kDocumentFontSize = 22.0f;
const ImVec4 kWarningColor{242.0f / 255.0f, 211.0f / 255.0f, 91.0f / 255.0f, 1.0f};

void StatisticsRow(const char* label, std::uint64_t count) {
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::TextDisabled("%s", label);
    ImGui::TableSetColumnIndex(1);
    // The cast makes the argument match %llu on platforms where std::uint64_t is unsigned long.
    ImGui::Text("%llu", static_cast<unsigned long long>(count));
}

}  // namespace

// ImGui takes the window's identity from the ### part alone, so the visible title can change
// without losing the saved position or docking.
const char* DiagnosticsWindowLabel() { return "\xEE\x80\x81  Diagnostics###Model viewer"; }

void DrawDiagnosticsContents(const InterfaceState& state) {
    ImGui::TextDisabled("DOCUMENT");
    PushFont(kRegularFont, kDocumentFontSize);
    if (state.loading) {
        ImGui::Text("Loading %s...", state.loading_file_name.c_str());
    } else {
        ImGui::TextWrapped("%s", state.file_name.empty() ? "Untitled model" : state.file_name.c_str());
    }
    PopFont();
    ImGui::Spacing();

    if (const auto& statistics = state.scene_statistics) {
        SeparatorText("Geometry");
        if (ImGui::BeginTable("Scene statistics", 2, ImGuiTableFlags_SizingStretchSame)) {
            StatisticsRow("Meshes", statistics->meshes);
            StatisticsRow("Instances", statistics->instances);
            StatisticsRow("Triangles", statistics->triangles);
            StatisticsRow("Edges", statistics->edges);
            ImGui::EndTable();
        }
    }
    if (!state.warnings.empty()) {
        SeparatorText("Warnings");
        ImGui::PushStyleColor(ImGuiCol_Text, kWarningColor);
        // Passed through "%s" so that a percent sign in a warning is not read as a format.
        for (const std::string& warning : state.warnings) ImGui::TextWrapped("%s", warning.c_str());
        ImGui::PopStyleColor();
    }
    ImGui::Separator();
    ImGui::TextDisabled("Viewport  /  %.0f fps", static_cast<double>(ImGui::GetIO().Framerate));
}

}  // namespace gui
