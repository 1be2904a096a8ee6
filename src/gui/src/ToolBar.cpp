// The tool bar: tool buttons with their icons, group separators, "More tools" for the
// tools past the right edge, the active tool's label and the logo.
#include "gui/ToolBar.h"

#include <cstddef>
#include <string>

#include <imgui.h>

#include "gui/Icons.h"
#include "gui/Style.h"
#include "gui/Widgets.h"

namespace gui {
namespace {

constexpr float kButtonSize = 40.0f;
constexpr float kButtonSpacing = 4.0f;
// For a tool that starts no group, 112 - 40 - 4 leaves 68, which still holds the 64 wide "More"
// button if the next tool does not fit.
constexpr float kMinimumRoomForATool = 112.0f;  // below it the rest goes under "More"
constexpr float kLogoWidth = 132.0f;
// The logo's 132 plus at least 32 of clear space before it.
constexpr float kRoomForLogo = 164.0f;
constexpr float kRoomForLabel = 180.0f;
constexpr Rgb kActiveButton{59, 49, 34};

// Room left between the last item and the right edge of the content region.
float RoomAfterLastItem() {
    // The content region is given relative to the window and the item rectangle in screen
    // coordinates, so the window position is added first.
    return ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x - ImGui::GetItemRectMax().x;
}

// The line is only painted; the Dummy takes its 16 of width at full button height. Ending with
// SameLine leaves the cursor on the row, ready for the next button.
void GroupSeparator(ImDrawList& draw_list) {
    const ImVec2 cursor = ImGui::GetCursorScreenPos();
    draw_list.AddLine(ImVec2(cursor.x + 8, cursor.y + 8), ImVec2(cursor.x + 8, cursor.y + 32),
                      ToU32(palette::kBorder), 1.0f);
    ImGui::Dummy(ImVec2(16, kButtonSize));
    ImGui::SameLine(0, kButtonSpacing);
}

void ToolButtonTooltip(const ToolButton& tool) {
    if (!ItemHoveredForTooltip()) return;
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(tool.name.c_str());
    if (!tool.shortcut.empty()) {
        ImGui::SameLine(0, 16);
        // The shortcut goes through "%s" because TextColored takes a format string, and a percent
        // sign in it would otherwise be read as one.
        ImGui::TextColored(ToVec4(palette::kAccent), "%s", tool.shortcut.c_str());
    }
    ImGui::EndTooltip();
}

// One square button: the icon (or "?"), tinted by state, and the accent bar under the
// active tool. True when pressed.
bool ToolButtonWidget(const ToolButton& tool, const ToolIcons& icons, ImDrawList& draw_list) {
    if (tool.active) {
        ImGui::PushStyleColor(ImGuiCol_Button, ToVec4(kActiveButton));
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ToVec4(palette::kAccent, 0.22f));
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, ToVec4(palette::kAccent, 0.30f));
    }
    // The buttons share the label "##tool", so the tool's id is what gives each its own ImGui
    // identity.
    ImGui::PushID(static_cast<int>(tool.id.value));
    const bool pressed = ImGui::Button("##tool", ImVec2(kButtonSize, kButtonSize));
    // Hover state and rectangle are those of the last submitted item, so they are read straight
    // after the button.
    const bool hovered = ImGui::IsItemHovered();
    const ImVec2 origin = ImGui::GetItemRectMin();
    // Centres a 24 wide icon in the 40 wide button, 8 on each side. It ends 31 down, which leaves
    // the accent bar its place at 35 to 37.
    const ImVec2 box_min(origin.x + 8, origin.y + 7);
    const ImVec2 box_max(box_min.x + 24, box_min.y + 24);
    const ImU32 tint = tool.active ? ToU32(palette::kAccent) : hovered ? ToU32(palette::kText) : ToU32(palette::kMutedText);
    if (tool.active) {
        draw_list.AddRectFilled(ImVec2(origin.x + 14, origin.y + 35), ImVec2(origin.x + 26, origin.y + 37),
                                ToU32(palette::kAccent), 1.0f);
    }
    if (ImTextureID texture = icons.Texture(tool.id)) {
        draw_list.AddImage(texture, box_min, box_max, ImVec2(0, 0), ImVec2(1, 1), tint);
    } else {
        draw_list.AddText(box_min, tint, "?");
    }
    ToolButtonTooltip(tool);
    ImGui::PopID();
    // Matches the three pushes at the top; both depend on the same unchanged flag.
    if (tool.active) ImGui::PopStyleColor(3);
    return pressed;
}

// Offers the tools from index `first` to the end as a popup menu, using the same command as the
// buttons. The popup stays open across frames, so BeginPopup is tried each frame and not only
// after the click.
void MoreTools(const InterfaceState& state, std::size_t first, std::vector<UiCommand>& commands) {
    if (ImGui::Button("More", ImVec2(64, kButtonSize))) ImGui::OpenPopup("More tools");
    if (!ImGui::BeginPopup("More tools")) return;
    for (std::size_t i = first; i < state.tool_buttons.size(); ++i) {
        const ToolButton& tool = state.tool_buttons[i];
        ImGui::PushID(static_cast<int>(tool.id.value));
        if (ImGui::MenuItem(tool.name.c_str(), tool.shortcut.empty() ? nullptr : tool.shortcut.c_str(), tool.active)) {
            commands.push_back(ActivateToolCommand{tool.id});
        }
        ImGui::PopID();
    }
    ImGui::EndPopup();
}

// The active tool's name and the shortcut listed with it in the bar.
void ActiveToolLabel(const InterfaceState& state) {
    if (state.tool_name.empty() || RoomAfterLastItem() <= kRoomForLabel) return;
    std::string shortcut;
    for (const ToolButton& tool : state.tool_buttons) {
        // The search does not stop at a match, so with equal names the last tool's shortcut is the
        // one shown.
        if (tool.name == state.tool_name) shortcut = tool.shortcut;
    }
    ImGui::SameLine(0, 20);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(state.tool_name.c_str());
    if (!shortcut.empty()) {
        ImGui::SameLine();
        ImGui::TextColored(ToVec4(palette::kMutedText), "%s", shortcut.c_str());
    }
}

}  // namespace

// Draws the row from left to right, each part taking its room from what the earlier ones left.
// Presses are only appended to `commands`; the active tool is not changed here, so the highlight
// follows the state passed in.
void DrawToolBar(const InterfaceState& state, const ToolIcons& icons, float top, std::vector<UiCommand>& commands) {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowPos(ImVec2(0, top));
    ImGui::SetNextWindowSize(ImVec2(display.x, kToolBarStripHeight));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(16, 10));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(8, 8));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 7.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleColor(ImGuiCol_Button, ToVec4(palette::kBackground));
    constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                        ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                        ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings;
    if (ImGui::Begin("Tool bar", nullptr, kFlags)) {
        ImDrawList& draw_list = *ImGui::GetWindowDrawList();
        const ImVec2 window = ImGui::GetWindowPos();
        const float width = ImGui::GetWindowSize().x;
        draw_list.AddLine(ImVec2(window.x, window.y + 59), ImVec2(window.x + width, window.y + 59),
                          ToU32(palette::kBorder), 1.0f);

        const std::vector<ToolButton>& tools = state.tool_buttons;
        std::size_t shown = 0;
        for (; shown < tools.size(); ++shown) {
            // Placed before the room test so that the test measures what remains on this row. When
            // the loop breaks, the cursor is already beside the last button, where "More" then
            // goes.
            if (shown > 0) ImGui::SameLine(0, kButtonSpacing);
            if (ImGui::GetContentRegionAvail().x < kMinimumRoomForATool) break;
            // Comes after the room test, so no separator is left standing in front of "More".
            if (shown > 0 && tools[shown].group_start) GroupSeparator(draw_list);
            if (ToolButtonWidget(tools[shown], icons, draw_list)) commands.push_back(ActivateToolCommand{tools[shown].id});
        }
        if (shown < tools.size()) MoreTools(state, shown, commands);
        ActiveToolLabel(state);
        // Measured after the label has been drawn, so the logo is the first thing to give way in a
        // narrow window.
        if (RoomAfterLastItem() > kRoomForLogo) {
            const float right = window.x + ImGui::GetWindowContentRegionMax().x;
            // Width divided by aspect gives the logo's height, and half of the strip's remaining
            // height goes above it.
            DrawLogo(ImVec2(right - kLogoWidth, window.y + (kToolBarStripHeight - kLogoWidth / kLogoAspect) / 2),
                     kLogoWidth);
        }
    }
    ImGui::End();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(6);
}

}  // namespace gui
