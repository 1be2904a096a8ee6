/*
 * Answers two questions from ImGui's current input state: whether a chord was struck this frame
 * with exactly its modifiers held, and whether the active item is a text field.
 */
#include "gui/Shortcuts.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace gui {

bool ChordPressed(const Chord& chord) {
    const ImGuiIO& io = ImGui::GetIO();
    if (io.KeyShift != ((chord.modifiers & window::kModShift) != 0)) return false;
    if (io.KeyCtrl != ((chord.modifiers & window::kModControl) != 0)) return false;
    if (io.KeyAlt != ((chord.modifiers & window::kModAlt) != 0)) return false;
    if (io.KeySuper != ((chord.modifiers & window::kModSuper) != 0)) return false;
    // With repeat off, holding the chord down fires it once.
    return ImGui::IsKeyPressed(chord.key, false);
}

bool TextFieldActive() {
    const ImGuiID active = ImGui::GetActiveID();
    return active != 0 && ImGui::GetInputTextState(active) != nullptr;
}

}  // namespace gui
