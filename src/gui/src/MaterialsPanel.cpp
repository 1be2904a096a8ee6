/*
 * Draws a list of the model's materials with a color picker popup, and turns the user's choices
 * into commands appended to the caller's vector; the model itself is only read. A swatch click in
 * DrawContents stores the material, color and model serial to edit and raises open_editor, and
 * DrawColorEditor, called at the end of the same pass, opens the popup from those members.
 * FollowPaintSource stands apart: it compares the given state with the one it saw last and asks
 * for the window to open when the paint tool starts or its source changes.
 */
#include "gui/MaterialsPanel.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>
#include <imgui.h>

namespace gui {
namespace {

constexpr const char* kColorPopup = "Edit material color";
constexpr float kSourceSwatchSize = 40.0f;
constexpr float kPickerWidth = 260.0f;
constexpr ImGuiColorEditFlags kSwatchFlags =
    ImGuiColorEditFlags_AlphaPreviewHalf | ImGuiColorEditFlags_NoDragDrop | ImGuiColorEditFlags_NoTooltip;

// Clamped to [0, 1]; NaN counts as 0.
float Unit(float value) { return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f); }

ImVec4 ToImVec4(const model::Color& color) { return ImVec4(color.red, color.green, color.blue, color.alpha); }

// Two empty values count as the same. Once both are known to be filled or both empty, testing `a`
// alone makes the two dereferences valid.
bool SameMaterial(const std::optional<model::Material>& a, const std::optional<model::Material>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || *a == *b;
}

// Component by component; a NaN always differs.
bool SameColor(const std::optional<model::Color>& a, const std::optional<model::Color>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || (a->red == b->red && a->green == b->green && a->blue == b->blue && a->alpha == b->alpha);
}

// A material takes precedence over a color: with both set, the material's name is shown.
std::string SourceName(const InterfaceState& state) {
    if (state.paint_material) return MaterialDisplayName(*state.paint_material);
    return state.paint_color ? "Custom color" : "Default material";
}

}  // namespace

// ImGui builds the window's ID from "###Materials" on, so the text before it can change without
// the window losing its saved place.
const char* MaterialsWindowLabel() { return "\xEE\x80\x83  Materials###Materials"; }

// An invalid material is never asked for its name; it gets the same fallback text as one whose
// name is empty.
std::string MaterialDisplayName(const model::Material& material) {
    std::string name = material.IsValid() ? material.GetName() : std::string();
    return name.empty() ? std::string("Unnamed material") : name;
}

std::string MaterialRgbText(const model::Color& color) {
    // Unit keeps the product within 0 to 255, so two hex digits are enough. Rounding is to the
    // nearest: 0.5 gives 127.5, which becomes 128 and prints as 80.
    auto byte = [](float c) { return static_cast<unsigned>(std::lround(Unit(c) * 255.0f)); };
    return fmt::format("#{:02X}{:02X}{:02X}", byte(color.red), byte(color.green), byte(color.blue));
}

std::string MaterialOpacityText(const model::Color& color) {
    // Whole percents only: an alpha of 0.25 reads "25%", while 0.004 reads "0%" although it is not
    // quite zero.
    return fmt::format("{:.0f}%", static_cast<double>(Unit(color.alpha)) * 100.0);
}

void MaterialsPanel::FollowPaintSource(const InterfaceState& state, bool& open) {
    // Opens on a change and not while the tool merely stays active, so a user who closes the
    // window is not overruled on the next call.
    if (state.paint_tool_is_base &&
        (!paint_tool_was_active || !SameMaterial(state.paint_material, seen_material) ||
         !SameColor(state.paint_color, seen_color))) {
        open = true;
    }
    // Stored on each call, with the tool active or not, and only after the comparison above, which
    // needs the earlier values.
    paint_tool_was_active = state.paint_tool_is_base;
    seen_material = state.paint_material;
    seen_color = state.paint_color;
}

void MaterialsPanel::DrawContents(const InterfaceState& state, const model::Model& model,
                                  std::vector<UiCommand>& commands) {
    const bool editable = state.settings_editable;
    // Must be paired with EndDisabled under the same condition, hence the local copy of the flag.
    if (!editable) ImGui::BeginDisabled();

    ImGui::TextUnformatted("Selected material");
    // With no paint color the swatch shows opaque white, and the editor starts from that too.
    const model::Color shown = state.paint_color.value_or(model::Color{1, 1, 1, 1});
    if (ImGui::ColorButton("Selected color", ToImVec4(shown), kSwatchFlags,
                           ImVec2(kSourceSwatchSize, kSourceSwatchSize))) {
        // May be empty. The editor then changes a custom paint color instead of a material.
        edited_material = state.paint_material;
        edited_color = shown;
        edited_model_serial = state.model_serial;
        open_editor = true;
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Edit color");
    ImGui::SameLine();
    ImGui::TextWrapped("%s", SourceName(state).c_str());
    if (state.sampling) ImGui::TextWrapped("Click a surface to pick its material. Esc cancels.");
    // Marked as chosen when there is no paint color; clicking it sends the command without a
    // material.
    if (ImGui::Selectable("Default material", !state.paint_color.has_value())) {
        commands.emplace_back(SetPaintMaterialCommand{});
    }

    ImGui::Separator();
    const std::vector<model::Material> materials = model.GetMaterials();
    ImGui::Text("%zu material%s", materials.size(), materials.size() == 1 ? "" : "s");
    if (materials.empty()) {
        ImGui::TextDisabled("No materials in this model.");
    } else if (ImGui::BeginTable("Material overview", 4,
                                 ImGuiTableFlags_Resizable | ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH |
                                     ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_ScrollY,
                                 ImVec2(0, 0))) {
        const float frame = ImGui::GetFrameHeight();
        // Wide enough for both the heading and the square swatch, whichever is larger.
        ImGui::TableSetupColumn("Color", ImGuiTableColumnFlags_WidthFixed,
                                std::max(ImGui::CalcTextSize("Color").x, frame));
        ImGui::TableSetupColumn("Name", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("RGB", ImGuiTableColumnFlags_WidthFixed, ImGui::CalcTextSize("#FFFFFF").x);
        ImGui::TableSetupColumn("Opacity", ImGuiTableColumnFlags_WidthFixed, ImGui::CalcTextSize("Opacity").x);
        // Keeps the heading row in place while the list scrolls; ImGui wants this before the first
        // row is submitted.
        ImGui::TableSetupScrollFreeze(0, 1);
        ImGui::TableHeadersRow();
        // Only the rows in view are submitted. The clipper works out positions from one row
        // height, so rows must stay equally tall; the swatch and the name cell both use `frame`
        // for that.
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(materials.size()));
        while (clipper.Step()) {
            for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
                const model::Material& material = materials[static_cast<std::size_t>(row)];
                const model::Color color = material.GetColor();
                const bool chosen = state.paint_material && *state.paint_material == material;
                // Every row uses the label "Color swatch" and names may repeat, so the material's
                // id keeps the rows' ImGui IDs apart.
                ImGui::PushID(std::to_string(material.GetId().value).c_str());
                ImGui::TableNextRow();
                // The second background layer lies over the striping of RowBg, so the mark shows
                // on odd and even rows alike.
                if (chosen) ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg1, ImGui::GetColorU32(ImGuiCol_Header));
                ImGui::TableSetColumnIndex(0);
                // Takes the tooltip flag back out, so rows get ImGui's own color tooltip; the
                // large swatch above sets its own text instead.
                if (ImGui::ColorButton("Color swatch", ToImVec4(color), kSwatchFlags & ~ImGuiColorEditFlags_NoTooltip,
                                       ImVec2(frame, frame))) {
                    // A click on the swatch both picks the material for painting and opens the
                    // editor, while a click on the name only picks it.
                    commands.emplace_back(SetPaintMaterialCommand{material});
                    edited_material = material;
                    edited_color = color;
                    edited_model_serial = state.model_serial;
                    open_editor = true;
                }
                ImGui::TableSetColumnIndex(1);
                if (ImGui::Selectable(MaterialDisplayName(material).c_str(), chosen, 0, ImVec2(0, frame))) {
                    commands.emplace_back(SetPaintMaterialCommand{material});
                }
                ImGui::TableSetColumnIndex(2);
                ImGui::AlignTextToFramePadding();
                ImGui::TextUnformatted(MaterialRgbText(color).c_str());
                ImGui::TableSetColumnIndex(3);
                ImGui::AlignTextToFramePadding();
                ImGui::TextUnformatted(MaterialOpacityText(color).c_str());
                ImGui::PopID();
            }
        }
        ImGui::EndTable();
    }

    if (!editable) ImGui::EndDisabled();
    // Called outside the disabled block and outside the table, whether or not the table was drawn.
    DrawColorEditor(state, commands);
}

void MaterialsPanel::DrawColorEditor(const InterfaceState& state, std::vector<UiCommand>& commands) {
    // OpenPopup and BeginPopup must see the same ID stack. A row's swatch is clicked inside that
    // row's PushID, so the request waits in a flag until here.
    if (open_editor) {
        ImGui::OpenPopup(kColorPopup);
        open_editor = false;
    }
    if (!ImGui::BeginPopup(kColorPopup, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar)) return;
    if (!state.settings_editable || edited_model_serial != state.model_serial ||
        (edited_material && !edited_material->IsValid())) {
        // Another model, a deleted material or no editing: the popup goes without a word.
        ImGui::CloseCurrentPopup();
        // Once BeginPopup has returned true, EndPopup is due on every way out, this early return
        // included.
        ImGui::EndPopup();
        return;
    }
    // The temporary name string lives until the end of this full statement, so its c_str() is
    // valid for the call.
    ImGui::TextUnformatted(edited_material ? MaterialDisplayName(*edited_material).c_str() : "Custom color");
    // Numbers the drags: it rises on a press and on each frame with the button up, and rests while
    // the button is held. If the last idle frame left 7, the press makes it 8, all edits of that
    // drag carry 8, and the release makes it 9.
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) || !ImGui::IsMouseDown(ImGuiMouseButton_Left)) ++color_gesture;
    float rgba[4] = {edited_color.red, edited_color.green, edited_color.blue, edited_color.alpha};
    ImGui::SetNextItemWidth(kPickerWidth);
    if (ImGui::ColorPicker4("##Color", rgba, ImGuiColorEditFlags_AlphaBar | ImGuiColorEditFlags_AlphaPreviewHalf)) {
        // Kept here as the picker's starting value for the next frame, so the popup does not read
        // the color back from the state.
        edited_color = model::Color{rgba[0], rgba[1], rgba[2], rgba[3]};
        if (edited_material) {
            commands.emplace_back(EditMaterialColorCommand{*edited_material, edited_color, color_gesture});
        } else {
            commands.emplace_back(SetPaintColorCommand{edited_color});
        }
    }
    if (ImGui::Button("Close")) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

}  // namespace gui
