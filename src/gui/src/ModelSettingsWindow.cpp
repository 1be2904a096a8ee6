/*
 * Draws the window for the model's length unit, number of decimals and unit suffix. Each frame the
 * controls work on a fresh copy of the state's unit settings, and a change leaves as a command in
 * the caller's vector, so nothing is remembered here between frames. ImGui clears `open` when the
 * user closes the window, and the next call then returns at once.
 */
#include "gui/ModelSettingsWindow.h"

#include <cstdint>
#include <iterator>

#include <imgui.h>

#include "gui/Widgets.h"

namespace gui {
namespace {

// In the model's unit order.
constexpr const char* kLengthUnits[] = {"Inches", "Feet", "Millimeters", "Centimeters", "Meters", "Yards"};
// The index is the number of decimals.
constexpr const char* kPrecisions[] = {"0", "0.0", "0.00", "0.000", "0.0000", "0.00000", "0.000000"};
const ImVec2 kFirstSize{380, 250};

// A combo box over `choices`; true when one was chosen (also the one shown).
template <std::size_t N>
bool ChoiceCombo(const char* label, const char* const (&choices)[N], std::uint32_t& index) {
    bool chosen = false;
    // An index past the end, such as 6 for the six units, gives an empty preview instead of a read
    // outside the array, and no row is marked.
    if (ImGui::BeginCombo(label, index < N ? choices[index] : "")) {
        for (std::uint32_t i = 0; i < N; ++i) {
            if (ImGui::Selectable(choices[i], i == index)) {
                index = i;
                chosen = true;
            }
            if (i == index) ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
    }
    return chosen;
}

}  // namespace

const char* ModelSettingsWindowLabel() { return "\xEE\x80\x80  Model Settings###Model Settings"; }

void DrawModelSettings(const InterfaceState& state, bool& open, std::vector<UiCommand>& commands) {
    if (!open) return;
    ImGui::SetNextWindowSize(kFirstSize, ImGuiCond_FirstUseEver);
    if (ImGui::Begin(ModelSettingsWindowLabel(), &open)) {
        SeparatorText("Units");
        const bool editable = state.settings_editable;
        if (!editable) ImGui::BeginDisabled();
        model::UnitSettings units = state.unit_settings;
        bool changed = ChoiceCombo("Length", kLengthUnits, units.length_unit);
        // `|=` calls ChoiceCombo whatever `changed` holds; a short-circuiting `||` would leave
        // this combo undrawn in the frame the unit changes.
        changed |= ChoiceCombo("Precision", kPrecisions, units.decimals);
        // Any nonzero value counts as on; a click writes back exactly 0 or 1.
        bool suffix = units.show_unit_suffix != 0;
        if (ImGui::Checkbox("Show unit suffix", &suffix)) {
            units.show_unit_suffix = suffix ? 1 : 0;
            changed = true;
        }
        if (!editable) ImGui::EndDisabled();
        // One command with the three values as they now stand, however many changed.
        if (changed && editable) commands.emplace_back(ChangeModelUnitsCommand{units});
        ImGui::TextWrapped("Bare lengths use the selected unit. Add a suffix to override it, for example 18mm.");
        ImGui::TextWrapped("Changing these settings cancels unfinished drawing and temporary measurements.");
    }
    // ImGui wants End even when Begin returned false, unlike EndCombo above, which is called only
    // after a true BeginCombo.
    ImGui::End();
}

}  // namespace gui
