// The 23 built-in tools, one row each, in the order the toolbar and the
// registry show them (the row index is the tool's registration order). A row
// holds what never changes for a tool: id, display name, shortcut label and
// key, whether it opens a toolbar group, and its cursor style with the icon
// design that draws it. Paste and Change Axes have no icon, no toolbar button
// and no cursor image; they are reached through commands.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "tools/ToolCursorStyle.h"
#include "tools/ToolIconDesigns.h"
#include "tools/ToolId.h"
#include "tools/ToolKey.h"

namespace tools {

struct BuiltinToolRow {
    ToolId id;
    std::string_view name;
    std::string_view shortcut_label;  // empty exactly when `shortcut_key` is kNone
    ToolKey shortcut_key;
    bool group_start;
    ToolCursorStyle cursor;
    ToolIconImages (*icon_design)();  // null exactly when `cursor` is kNone

    constexpr bool InToolbar() const { return cursor != ToolCursorStyle::kNone; }
};

// Ids of the built-in tools.
namespace builtin {
inline constexpr ToolId kOrbit{1};
inline constexpr ToolId kPan{2};
inline constexpr ToolId kSelect{3};
inline constexpr ToolId kLine{4};
inline constexpr ToolId kRectangle{5};
inline constexpr ToolId kEraser{6};
inline constexpr ToolId kZoom{7};
inline constexpr ToolId kExtrude{8};
inline constexpr ToolId kMeasure{9};
inline constexpr ToolId kMove{10};
inline constexpr ToolId kRotate{11};
inline constexpr ToolId kCircle{12};
inline constexpr ToolId kScale{13};
inline constexpr ToolId kFreehand{14};
inline constexpr ToolId kPaste{15};
inline constexpr ToolId kOffset{16};
inline constexpr ToolId kPaint{17};
inline constexpr ToolId kArc{18};
inline constexpr ToolId kPolygon{19};
inline constexpr ToolId kFlip{20};
inline constexpr ToolId kSweep{21};
inline constexpr ToolId kChangeAxes{22};
inline constexpr ToolId kPickMaterial{23};
}  // namespace builtin

inline constexpr std::size_t kBuiltinToolCount = 23;

// clang-format off
inline constexpr std::array<BuiltinToolRow, kBuiltinToolCount> kBuiltinTools{{
    // id, name, shortcut label, shortcut key, group start, cursor style, icon design
    {builtin::kSelect, "Select", "Space", ToolKey::kSpace, false, ToolCursorStyle::kIcon, MakeSelectIcon},
    {builtin::kEraser, "Eraser", "E", ToolKey::kE, false, ToolCursorStyle::kIcon, MakeEraserIcon},
    {builtin::kLine, "Line", "L", ToolKey::kL, true, ToolCursorStyle::kIcon, MakeLineIcon},
    {builtin::kFreehand, "Freehand", "", ToolKey::kNone, false, ToolCursorStyle::kCrosshair, MakeFreehandIcon},
    {builtin::kArc, "Arc", "A", ToolKey::kA, false, ToolCursorStyle::kCrosshair, MakeArcIcon},
    {builtin::kRectangle, "Rectangle", "R", ToolKey::kR, false, ToolCursorStyle::kCrosshair, MakeRectangleIcon},
    {builtin::kCircle, "Circle", "C", ToolKey::kC, false, ToolCursorStyle::kCrosshair, MakeCircleIcon},
    {builtin::kPolygon, "Polygon", "Y", ToolKey::kY, false, ToolCursorStyle::kCrosshair, MakePolygonIcon},
    {builtin::kExtrude, "Extrude", "P", ToolKey::kP, true, ToolCursorStyle::kCrosshair, MakeExtrudeIcon},
    {builtin::kOffset, "Offset", "F", ToolKey::kF, false, ToolCursorStyle::kCrosshair, MakeOffsetIcon},
    {builtin::kSweep, "Sweep", "", ToolKey::kNone, false, ToolCursorStyle::kCrosshair, MakeSweepIcon},
    {builtin::kMove, "Move", "M", ToolKey::kM, true, ToolCursorStyle::kCrosshair, MakeMoveIcon},
    {builtin::kRotate, "Rotate", "Q", ToolKey::kQ, false, ToolCursorStyle::kCrosshair, MakeRotateIcon},
    {builtin::kScale, "Scale", "S", ToolKey::kS, false, ToolCursorStyle::kCrosshair, MakeScaleIcon},
    {builtin::kFlip, "Flip", "", ToolKey::kNone, false, ToolCursorStyle::kCrosshair, MakeFlipIcon},
    {builtin::kMeasure, "Measure", "T", ToolKey::kT, true, ToolCursorStyle::kCrosshair, MakeMeasureIcon},
    {builtin::kChangeAxes, "Change Axes", "", ToolKey::kNone, false, ToolCursorStyle::kNone, nullptr},
    {builtin::kPaint, "Paint", "B", ToolKey::kB, false, ToolCursorStyle::kIcon, MakePaintIcon},
    {builtin::kPickMaterial, "Pick material", "", ToolKey::kNone, false, ToolCursorStyle::kIcon, MakePickMaterialIcon},
    {builtin::kPaste, "Paste", "", ToolKey::kNone, false, ToolCursorStyle::kNone, nullptr},
    {builtin::kOrbit, "Orbit", "O", ToolKey::kO, true, ToolCursorStyle::kIcon, MakeOrbitIcon},
    {builtin::kPan, "Pan", "H", ToolKey::kH, false, ToolCursorStyle::kIcon, MakePanIcon},
    {builtin::kZoom, "Zoom", "Z", ToolKey::kZ, false, ToolCursorStyle::kIcon, MakeZoomIcon},
}};
// clang-format on

// The row of a built-in tool id; empty for any other id.
constexpr std::optional<std::size_t> BuiltinToolRowOf(ToolId id) {
    for (std::size_t row = 0; row < kBuiltinTools.size(); ++row) {
        if (kBuiltinTools[row].id == id) return row;
    }
    return std::nullopt;
}

namespace detail {

constexpr bool BuiltinTableIsConsistent() {
    for (std::size_t row = 0; row < kBuiltinTools.size(); ++row) {
        const BuiltinToolRow& tool = kBuiltinTools[row];
        if (!tool.id.IsValid() || BuiltinToolRowOf(tool.id) != row) return false;  // ids unique
        if (tool.shortcut_label.empty() != (tool.shortcut_key == ToolKey::kNone)) return false;
        if ((tool.icon_design == nullptr) != !tool.InToolbar()) return false;
        for (std::size_t other = 0; other < row; ++other) {
            if (tool.shortcut_key != ToolKey::kNone && kBuiltinTools[other].shortcut_key == tool.shortcut_key) {
                return false;  // one tool per shortcut key
            }
        }
    }
    return true;
}

static_assert(BuiltinTableIsConsistent());

}  // namespace detail
}  // namespace tools
