// Registration of the 23 built-in tools in toolbar order, and the one entry
// through which the session starts placing a clipboard snapshot or an imported
// component with the Paste tool.
#pragma once

#include <expected>
#include <memory>

#include "cgmath/Affine3.h"
#include "cgmath/Point.h"
#include "model/EntitySnapshot.h"
#include "tools/PaintSource.h"
#include "tools/Tool.h"
#include "tools/ToolContext.h"
#include "tools/Tools.h"

namespace tools {

struct PlacementOptions;

// Creates every built-in tool and registers it with its descriptor, its row as
// order and the row's group-start flag. Stops at the first refusal (the rows
// before stay registered). Calls no slot and activates nothing.
ToolStatus RegisterBuiltinTools(Tools& tools, PaintSource& paint_source);

// Activates Paste (id 15) and hands it the snapshot; error {3, "Paste is not
// the registered placement tool"} when tool 15 is of another class. A placement
// that does not start (no document, nothing to place) activates Select and
// succeeds, telling the user in the status text.
ToolStatus BeginPlacement(Tools& tools, const ToolContext& context,
                          std::shared_ptr<const model::EntitySnapshot> snapshot,
                          const cgmath::Affine3<double>& source_transform, cgmath::Point2<float> pointer_position,
                          PlacementOptions options);

// --- factories, one per row of the built-in table; never null. Only the two
// paint factories use the paint source.
std::unique_ptr<Tool> CreateSelectTool(PaintSource& paint_source);
std::unique_ptr<Tool> CreateEraserTool(PaintSource& paint_source);
std::unique_ptr<Tool> CreateLineTool(PaintSource& paint_source);
std::unique_ptr<Tool> CreateFreehandTool(PaintSource& paint_source);
std::unique_ptr<Tool> CreateArcTool(PaintSource& paint_source);
std::unique_ptr<Tool> CreateRectangleTool(PaintSource& paint_source);
std::unique_ptr<Tool> CreateCircleTool(PaintSource& paint_source);
std::unique_ptr<Tool> CreatePolygonTool(PaintSource& paint_source);
std::unique_ptr<Tool> CreateExtrudeTool(PaintSource& paint_source);
std::unique_ptr<Tool> CreateOffsetTool(PaintSource& paint_source);
std::unique_ptr<Tool> CreateSweepTool(PaintSource& paint_source);
std::unique_ptr<Tool> CreateMoveTool(PaintSource& paint_source);
std::unique_ptr<Tool> CreateRotateTool(PaintSource& paint_source);
std::unique_ptr<Tool> CreateScaleTool(PaintSource& paint_source);
std::unique_ptr<Tool> CreateFlipTool(PaintSource& paint_source);
std::unique_ptr<Tool> CreateMeasureTool(PaintSource& paint_source);
std::unique_ptr<Tool> CreateChangeAxesTool(PaintSource& paint_source);
std::unique_ptr<Tool> CreatePaintTool(PaintSource& paint_source);
std::unique_ptr<Tool> CreatePickMaterialTool(PaintSource& paint_source);
std::unique_ptr<Tool> CreatePasteTool(PaintSource& paint_source);
std::unique_ptr<Tool> CreateOrbitTool(PaintSource& paint_source);
std::unique_ptr<Tool> CreatePanTool(PaintSource& paint_source);
std::unique_ptr<Tool> CreateZoomTool(PaintSource& paint_source);

}  // namespace tools
