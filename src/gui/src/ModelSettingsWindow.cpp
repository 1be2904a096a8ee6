#include "gui/ModelSettingsWindow.h"

#include <imgui.h>

namespace gui {

const char* ModelSettingsWindowLabel() { return "\xEE\x80\x80  Model Settings###Model Settings"; }

void DrawModelSettings(const InterfaceState&, bool& open, std::vector<UiCommand>&) {
    if (!open) return;
    ImGui::Begin(ModelSettingsWindowLabel(), &open);
    ImGui::End();
}

}  // namespace gui
