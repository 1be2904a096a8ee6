// The descriptor of each built-in tool: its constant registration record with
// id, name, shortcut label, toolbar flag and the views of its icon and cursor.
// Each function builds its record (and rasterises the tool's images) on its
// first call and returns the same record ever after; records and images live
// until the process exits. A descriptor keeps order 0 and group_start false;
// registration fills both in its own copy.
#pragma once

#include "tools/IconRaster.h"
#include "tools/ToolInfo.h"

namespace tools {

// --- views of a tool's images ---
// {icon pixels, 48, 48, 0, 0}.
ToolImage IconImageView(const ToolIconImages& images);
// {cursor pixels, 32, 32, hotspot}; an empty view without cursor pixels.
ToolImage CursorImageView(const ToolIconImages& images);

// --- descriptors, in the order of the built-in tool table ---
const ToolInfo& SelectToolInfo();
const ToolInfo& EraserToolInfo();
const ToolInfo& LineToolInfo();
const ToolInfo& FreehandToolInfo();
const ToolInfo& ArcToolInfo();
const ToolInfo& RectangleToolInfo();
const ToolInfo& CircleToolInfo();
const ToolInfo& PolygonToolInfo();
const ToolInfo& ExtrudeToolInfo();
const ToolInfo& OffsetToolInfo();
const ToolInfo& SweepToolInfo();
const ToolInfo& MoveToolInfo();
const ToolInfo& RotateToolInfo();
const ToolInfo& ScaleToolInfo();
const ToolInfo& FlipToolInfo();
const ToolInfo& MeasureToolInfo();
const ToolInfo& ChangeAxesToolInfo();
const ToolInfo& PaintToolInfo();
const ToolInfo& PickMaterialToolInfo();
const ToolInfo& PasteToolInfo();
const ToolInfo& OrbitToolInfo();
const ToolInfo& PanToolInfo();
const ToolInfo& ZoomToolInfo();

}  // namespace tools
