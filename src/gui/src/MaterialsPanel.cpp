#include "gui/MaterialsPanel.h"

#include <imgui.h>

namespace gui {

const char* MaterialsWindowLabel() { return "\xEE\x80\x83  Materials###Materials"; }

std::string MaterialDisplayName(const model::Material& material) {
    std::string name = material.GetName();
    return name.empty() ? std::string("Unnamed material") : name;
}

std::string MaterialRgbText(const model::Color&) { return {}; }
std::string MaterialOpacityText(const model::Color&) { return {}; }

void MaterialsPanel::FollowPaintSource(const InterfaceState&, bool&) {}

void MaterialsPanel::Draw(const InterfaceState& state, const model::Model& model, bool& open,
                          std::vector<UiCommand>& commands) {
    FollowPaintSource(state, open);
    if (!open) return;
    if (ImGui::Begin(MaterialsWindowLabel(), &open)) DrawContents(state, model, commands);
    ImGui::End();
}

void MaterialsPanel::DrawContents(const InterfaceState&, const model::Model&, std::vector<UiCommand>&) {}

void MaterialsPanel::DrawColorEditor(const InterfaceState&, std::vector<UiCommand>&) {}

}  // namespace gui
