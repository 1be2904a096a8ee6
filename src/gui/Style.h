// The interface's look: a dark palette with an orange accent and fixed sizes, written
// into ImGui's style once at start. The ten colours ImGui 1.86 has no slot for (tab
// overlines, docking, links, tree lines, ...) stay here for our own widgets.
#pragma once

#include <cstdint>

#include <imgui.h>

namespace gui {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
};

// value / 255 per channel.
ImVec4 ToVec4(Rgb color, float alpha = 1.0f);
ImU32 ToU32(Rgb color, float alpha = 1.0f);

namespace palette {
inline constexpr Rgb kAccent{255, 147, 7};
inline constexpr Rgb kLightAccent{255, 179, 77};
inline constexpr Rgb kDarkAccent{194, 90, 0};
inline constexpr Rgb kPaleAccent{255, 199, 102};
inline constexpr Rgb kText{243, 241, 235};
inline constexpr Rgb kMutedText{184, 194, 200};
inline constexpr Rgb kBackground{27, 33, 38};
inline constexpr Rgb kPanel{36, 44, 51};
inline constexpr Rgb kDeep{18, 22, 25};
inline constexpr Rgb kFrame{44, 54, 62};
inline constexpr Rgb kHover{53, 67, 77};
inline constexpr Rgb kSelectionBlue{43, 76, 102};
inline constexpr Rgb kBorder{49, 62, 71};
inline constexpr Rgb kStrongBorder{76, 92, 102};
inline constexpr Rgb kAmber{242, 211, 91};
inline constexpr Rgb kInk{36, 23, 11};  // text on the accent
}  // namespace palette

// Colours of our own widgets where ImGui 1.86 has no slot.
namespace extra_colors {
inline constexpr Rgb kInputTextCursor = palette::kText;
inline constexpr Rgb kCheckboxSelectedBg = palette::kSelectionBlue;
inline constexpr Rgb kTabSelectedOverline = palette::kAccent;
inline constexpr Rgb kTabDimmedSelectedOverline = palette::kStrongBorder;
inline constexpr Rgb kDockingEmptyBg = palette::kDeep;
inline constexpr Rgb kTextLink = palette::kAccent;
inline constexpr Rgb kTreeLines = palette::kStrongBorder;
inline constexpr Rgb kUnsavedMarker = palette::kAmber;
inline constexpr float kDockingPreviewAlpha = 0.35f;    // accent
inline constexpr float kDragDropTargetBgAlpha = 0.15f;  // accent
}  // namespace extra_colors

// Sizes of our own widgets where ImGui 1.86's style has no field.
inline constexpr float kTabBarBorderSize = 1.0f;
inline constexpr float kTabBarOverlineSize = 2.0f;
inline constexpr float kSplitterSize = 3.0f;  // the panel layout's draggable edges

// Writes the sizes and colours into the current context's style; other fields keep
// ImGui's defaults.
void ApplyStyle();

}  // namespace gui
