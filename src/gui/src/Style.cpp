/*
 * Converts palette colours to ImGui's float and packed forms and gives the current ImGui context
 * its look. A constant table pairs ImGui's colour slots with a palette colour and an opacity.
 * ApplyStyle sets the sizes and roundings first, then copies the table into the style through
 * ToVec4. An ImGui context must exist before ApplyStyle runs, because it writes straight into that
 * context's style.
 */
#include "gui/Style.h"

#include <iterator>

namespace gui {

// Channels are scaled from 0..255 to 0..1, so 51 becomes 0.2 and 255 becomes 1. Alpha is passed on
// unscaled and must already be in 0..1.
ImVec4 ToVec4(Rgb color, float alpha) { return ImVec4(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, alpha); }

// Goes through ToVec4, so a colour painted on a draw list matches the same colour pushed as a
// style colour.
ImU32 ToU32(Rgb color, float alpha) { return ImGui::ColorConvertFloat4ToU32(ToVec4(color, alpha)); }

namespace {

// One row of the table; a row that gives no alpha is opaque.
struct SlotColor {
    ImGuiCol slot;
    Rgb color;
    float alpha = 1.0f;
};

using namespace palette;

// Every one of ImGui 1.86's 53 slots. Its TabActive, TabUnfocused, TabUnfocusedActive and
// NavHighlight are the tab-selected, tab-dimmed, tab-dimmed-selected and nav-cursor slots.
constexpr SlotColor kSlots[] = {
    {ImGuiCol_Text, kText},
    {ImGuiCol_PlotHistogramHovered, kText},
    {ImGuiCol_TextDisabled, kMutedText},
    {ImGuiCol_ScrollbarGrabHovered, kMutedText},
    {ImGuiCol_WindowBg, kBackground},
    {ImGuiCol_ChildBg, kBackground},
    {ImGuiCol_TitleBgActive, kBackground},
    {ImGuiCol_TitleBgCollapsed, kBackground},
    {ImGuiCol_TabActive, kBackground},
    {ImGuiCol_TabUnfocused, kBackground},
    {ImGuiCol_TabUnfocusedActive, kBackground},
    {ImGuiCol_TableRowBg, kBackground},
    {ImGuiCol_PopupBg, kPanel},
    {ImGuiCol_TitleBg, kPanel},
    {ImGuiCol_Tab, kPanel},
    {ImGuiCol_TableHeaderBg, kPanel},
    {ImGuiCol_TableRowBgAlt, kPanel},
    {ImGuiCol_Border, kBorder},
    {ImGuiCol_Separator, kBorder},
    {ImGuiCol_TableBorderLight, kBorder},
    {ImGuiCol_BorderShadow, kDeep, 0.0f},
    {ImGuiCol_FrameBg, kFrame},
    {ImGuiCol_Button, kFrame},
    {ImGuiCol_FrameBgHovered, kHover},
    {ImGuiCol_ButtonHovered, kHover},
    {ImGuiCol_HeaderHovered, kHover},
    {ImGuiCol_TabHovered, kHover},
    {ImGuiCol_FrameBgActive, kSelectionBlue},
    {ImGuiCol_ButtonActive, kSelectionBlue},
    {ImGuiCol_Header, kSelectionBlue},
    {ImGuiCol_HeaderActive, kSelectionBlue},
    {ImGuiCol_TextSelectedBg, kSelectionBlue},
    {ImGuiCol_MenuBarBg, kDeep},
    {ImGuiCol_ScrollbarBg, kDeep},
    {ImGuiCol_ScrollbarGrab, kStrongBorder},
    {ImGuiCol_ResizeGrip, kStrongBorder},
    {ImGuiCol_TableBorderStrong, kStrongBorder},
    {ImGuiCol_ScrollbarGrabActive, kAccent},
    {ImGuiCol_CheckMark, kAccent},
    {ImGuiCol_SliderGrab, kAccent},
    {ImGuiCol_SeparatorHovered, kAccent},
    {ImGuiCol_ResizeGripHovered, kAccent},
    {ImGuiCol_PlotLines, kAccent},
    {ImGuiCol_DragDropTarget, kAccent},
    {ImGuiCol_NavHighlight, kAccent},
    {ImGuiCol_NavWindowingHighlight, kAccent},
    {ImGuiCol_SliderGrabActive, kLightAccent},
    {ImGuiCol_SeparatorActive, kLightAccent},
    {ImGuiCol_ResizeGripActive, kLightAccent},
    {ImGuiCol_PlotLinesHovered, kLightAccent},
    {ImGuiCol_PlotHistogram, kAmber},
    {ImGuiCol_NavWindowingDimBg, kDeep, 0.65f},
    {ImGuiCol_ModalWindowDimBg, kDeep, 0.72f},
};
// Stops the build when ImGui gains or loses a slot. Only the number of rows is compared, so each
// row still has to name a different slot.
static_assert(std::size(kSlots) == ImGuiCol_COUNT);

}  // namespace

void ApplyStyle() {
    ImGuiStyle& style = ImGui::GetStyle();
    style.Alpha = 1.0f;
    // Multiplied into the opacity of items between BeginDisabled and EndDisabled, such as a greyed
    // dialog button.
    style.DisabledAlpha = 0.65f;
    style.WindowPadding = ImVec2(18, 16);
    style.WindowRounding = 6;
    style.WindowBorderSize = 1;
    style.ChildRounding = 6;
    style.ChildBorderSize = 1;
    style.PopupRounding = 8;
    style.PopupBorderSize = 1;
    style.FramePadding = ImVec2(8, 5);
    style.FrameRounding = 5;
    style.FrameBorderSize = 0;
    style.ItemSpacing = ImVec2(8, 8);
    style.ItemInnerSpacing = ImVec2(6, 4);
    style.CellPadding = ImVec2(8, 5);
    style.IndentSpacing = 18;
    style.ScrollbarSize = 10;
    style.ScrollbarRounding = 7;
    style.GrabMinSize = 12;
    style.GrabRounding = 4;
    style.TabRounding = 5;
    style.TabBorderSize = 0;
    // Each row is written to the index it names, so the rows may be grouped by colour instead of
    // following ImGui's order.
    for (const SlotColor& entry : kSlots) style.Colors[entry.slot] = ToVec4(entry.color, entry.alpha);
}

}  // namespace gui
