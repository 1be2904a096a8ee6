#include "gui/DiagnosticsWindow.h"

#include <imgui.h>

namespace gui {

const char* DiagnosticsWindowLabel() { return "\xEE\x80\x81  Diagnostics###Model viewer"; }

void DrawDiagnostics(const InterfaceState& state, bool& open) {
    if (!open) return;
    if (ImGui::Begin(DiagnosticsWindowLabel(), &open)) DrawDiagnosticsContents(state);
    ImGui::End();
}

void DrawDiagnosticsContents(const InterfaceState&) {}

}  // namespace gui
