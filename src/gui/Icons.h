// Pictures the interface paints itself with lines and fills: the small line icons of
// rows, buttons and placeholders, the logo mark, the logo with its wordmark, and the
// empty-state heading of a panel. Sizes and positions are display units.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include <imgui.h>

namespace gui {

// Painted icons: kind 0 folder, 1 component, 2 selection, 3 material, 4 hierarchy,
// 5 warning, 6 feedback; any other kind draws nothing. The design square is 20 x 20 (y
// down): a design point p lands at top_left + p x size / 20. Lines are
// max(1, 0.075 x size) thick.
enum class PaintedIcon : std::uint8_t { Folder, Component, Selection, Material, Hierarchy, Warning, Feedback };
inline constexpr int kPaintedIconCount = 7;
float PaintedIconThickness(float size);
void DrawPaintedIcon(ImDrawList& draw_list, int kind, ImVec2 top_left, float size, ImU32 color);
void DrawPaintedIcon(int kind, ImVec2 top_left, float size, ImU32 color);  // the current window's list

// Triangles (three points each) filling a simple polygon that may be concave; empty for
// a degenerate or self-crossing one.
std::vector<ImVec2> ConcaveFillTriangles(std::span<const ImVec2> polygon);
// Fills it into the draw list (no anti-aliased fringe).
void FillConcave(ImDrawList& draw_list, std::span<const ImVec2> polygon, ImU32 color);

// The logo mark: outline, right face and top face in a 512-unit design square; a design
// point p lands at origin + p x scale. Corners are rounded by 7 design units.
void DrawMark(ImDrawList& draw_list, ImVec2 origin, float scale);
// The mark's 10-point outline in design units, point 0 at the top.
std::span<const ImVec2> MarkOutline();

// Mark and wordmark scaled to `width`; the logo is width / 4.9050226 high.
inline constexpr float kLogoAspect = 4.9050226f;
void DrawLogo(ImVec2 top_left, float width);

// The empty-state heading of a panel: the compact one-line form in a window lower than
// 160 units or, when something `below` units high follows it, where the badge form and
// that would not fit in the room left; else a badge with the icon, the title in semibold and the wrapped message.
inline constexpr float kPlaceholderBadgeMinHeight = 160.0f;
void DrawPanelPlaceholder(int icon_kind, std::string_view title, std::string_view message, float below = 0);

}  // namespace gui
