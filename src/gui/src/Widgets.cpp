/*
 * Provides a heading with a rule, tooltips that wait until the pointer has rested, and the button
 * row of dialogs. ItemTooltip relies on ItemHoveredForTooltip, which times the rest in one record
 * shared by all callers. Both act on the last submitted item, so they must be called right after
 * it.
 */
#include "gui/Widgets.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <imgui_internal.h>

#include "gui/Style.h"

namespace gui {

void SeparatorText(std::string_view text) {
    const std::string label(text);
    ImGui::TextUnformatted(label.c_str());
    const ImRect item(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    const float x0 = item.Max.x + ImGui::GetStyle().ItemSpacing.x;
    const float x1 = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    if (x1 > x0) {
        // Rounded down to a whole pixel: edges at 10 and 25 give 17, not 17.5.
        const float y = std::floor((item.Min.y + item.Max.y) / 2);
        ImGui::GetWindowDrawList()->AddLine(ImVec2(x0, y), ImVec2(x1, y), ImGui::GetColorU32(ImGuiCol_Separator));
    }
}

namespace {

// The item the pointer rests on: its id (or its rectangle's hash for items without one),
// since when, and the last frame it was seen hovered.
struct HoverRest {
    ImGuiContext* context = nullptr;
    ImGuiID item = 0;
    double since = 0;
    int last_frame = -1;
};
HoverRest g_rest;

}  // namespace

bool ItemHoveredForTooltip() {
    if (!ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) return false;
    ImGuiID item = ImGui::GetItemID();
    if (item == 0) {
        const ImVec2 corners[2] = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
        // The hash is seeded with an id from the current window, so equal rectangles in different
        // windows stay apart. An item that moves gets a new hash and its wait starts again.
        item = ImHashData(corners, sizeof corners, ImGui::GetID("##tooltip"));
    }
    const int frame = ImGui::GetFrameCount();
    const double now = ImGui::GetTime();
    // The same frame counts too, so asking twice about one item does not restart the wait. One
    // frame without hover does.
    const bool continues = g_rest.context == ImGui::GetCurrentContext() && g_rest.item == item &&
                           (g_rest.last_frame == frame || g_rest.last_frame == frame - 1);
    // Starting at `now` makes the elapsed time 0, so the delay is counted from this frame.
    if (!continues) g_rest = {ImGui::GetCurrentContext(), item, now, frame};
    g_rest.last_frame = frame;
    return now - g_rest.since >= kTooltipHoverDelay;
}

void ItemTooltip(std::string_view text) {
    if (!ItemHoveredForTooltip()) return;
    const std::string label(text);
    ImGui::SetTooltip("%s", label.c_str());
}

// Places primary, optional secondary and Cancel in that order against the right edge, and reports
// which was pressed this frame.
DialogButtonsPressed DialogButtonRow(const DialogButtons& buttons) {
    const int count = buttons.secondary_label ? 3 : 2;
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    // Gaps lie only between buttons: three buttons have two, so a spacing of 8 adds 16.
    const float row_width = count * kDialogButtonWidth + (count - 1) * spacing;
    const float right = ImGui::GetWindowContentRegionMax().x;
    // If the row is wider than the room, it starts at the cursor and runs over on the right.
    ImGui::SetCursorPosX(std::max(right - row_width, ImGui::GetCursorPosX()));

    DialogButtonsPressed pressed;
    const std::string primary(buttons.primary_label);
    ImGui::BeginDisabled(!buttons.primary_enabled);
    ImGui::PushStyleColor(ImGuiCol_Button, ToVec4(palette::kAccent));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ToVec4(palette::kLightAccent));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ToVec4(palette::kLightAccent));
    ImGui::PushStyleColor(ImGuiCol_Text, ToVec4(palette::kInk));
    pressed.primary = ImGui::Button(primary.c_str(), ImVec2(kDialogButtonWidth, 0));
    // Popped before the other buttons, so only the primary one is accented.
    ImGui::PopStyleColor(4);
    ImGui::EndDisabled();
    if (buttons.secondary_label) {
        const std::string secondary(*buttons.secondary_label);
        ImGui::SameLine();
        pressed.secondary = ImGui::Button(secondary.c_str(), ImVec2(kDialogButtonWidth, 0));
    }
    ImGui::SameLine();
    ImGui::BeginDisabled(!buttons.cancel_enabled);
    // A disabled button returns false, so a disabled Cancel is never reported as pressed.
    pressed.cancel = ImGui::Button("Cancel", ImVec2(kDialogButtonWidth, 0));
    ImGui::EndDisabled();
    return pressed;
}

}  // namespace gui
