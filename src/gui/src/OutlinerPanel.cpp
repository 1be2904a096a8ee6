#include "gui/OutlinerPanel.h"

#include <imgui.h>

namespace gui {

const char* OutlinerWindowLabel() { return "\xEE\x80\x84  Outliner###Outliner"; }

void OutlinerPanel::DrawMenuItem() { ImGui::MenuItem(OutlinerWindowLabel(), nullptr, &open); }

void OutlinerPanel::Draw(const InterfaceState& state, std::vector<UiCommand>& commands) {
    if (!open) return;
    if (ImGui::Begin(OutlinerWindowLabel(), &open)) DrawContents(state, commands);
    ImGui::End();
}

void OutlinerPanel::DrawContents(const InterfaceState&, std::vector<UiCommand>&) {}

std::optional<model::InstancePath> OutlinerPanel::ComputeReveal(const InterfaceState&) { return std::nullopt; }

void DrawOutlinerRows(const model::InstancePath&, const model::Selection&, bool,
                      const std::optional<model::InstancePath>&, std::vector<UiCommand>&) {}

}  // namespace gui
