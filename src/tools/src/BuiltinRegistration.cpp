/*
 * Registers the built-in tools from one table and starts placements with the Paste tool.
 * RegisterBuiltinTools walks the table: the descriptor gives a tool's data, the row number its
 * order, the built-in tool table its group mark and the factory the tool itself. BeginPlacement
 * needs Paste and Select to be registered, since it activates Paste by its identifier, hands it
 * the snapshot and goes back to Select when no placement begins.
 */
#include "tools/BuiltinRegistration.h"

#include <array>
#include <utility>

#include "tools/ArcTool.h"
#include "tools/BuiltinToolTable.h"
#include "tools/CameraTools.h"
#include "tools/ChangeAxesTool.h"
#include "tools/EraserTool.h"
#include "tools/ExtrudeTool.h"
#include "tools/FlipTool.h"
#include "tools/FreehandTool.h"
#include "tools/LineTool.h"
#include "tools/MeasureTool.h"
#include "tools/MoveTool.h"
#include "tools/OffsetTool.h"
#include "tools/PaintTool.h"
#include "tools/PasteTool.h"
#include "tools/RadialDrawingTool.h"
#include "tools/RectangleTool.h"
#include "tools/RotateTool.h"
#include "tools/ScaleTool.h"
#include "tools/SelectTool.h"
#include "tools/SweepTool.h"
#include "tools/ToolDescriptors.h"
#include "tools/Zoom.h"
#include "viewport/View.h"

namespace tools {
namespace {

// --- the registration table: per row of the built-in tool table (same order),
// the descriptor and the factory.

struct RegistrationRow {
    const ToolInfo& (*descriptor)();
    // One signature for every factory lets a single table hold them all; only those for Paint and
    // Pick Material use the source.
    std::unique_ptr<Tool> (*factory)(PaintSource&);
};

// Rows pair up with kBuiltinTools by index alone, so a new tool must go into the same place in
// both. A row left out would leave null pointers at the end, which the registration loop calls
// without a test.
constexpr std::array<RegistrationRow, kBuiltinToolCount> kRegistrationRows{{
    {SelectToolInfo, CreateSelectTool},
    {EraserToolInfo, CreateEraserTool},
    {LineToolInfo, CreateLineTool},
    {FreehandToolInfo, CreateFreehandTool},
    {ArcToolInfo, CreateArcTool},
    {RectangleToolInfo, CreateRectangleTool},
    {CircleToolInfo, CreateCircleTool},
    {PolygonToolInfo, CreatePolygonTool},
    {ExtrudeToolInfo, CreateExtrudeTool},
    {OffsetToolInfo, CreateOffsetTool},
    {SweepToolInfo, CreateSweepTool},
    {MoveToolInfo, CreateMoveTool},
    {RotateToolInfo, CreateRotateTool},
    {ScaleToolInfo, CreateScaleTool},
    {FlipToolInfo, CreateFlipTool},
    {MeasureToolInfo, CreateMeasureTool},
    {ChangeAxesToolInfo, CreateChangeAxesTool},
    {PaintToolInfo, CreatePaintTool},
    {PickMaterialToolInfo, CreatePickMaterialTool},
    {PasteToolInfo, CreatePasteTool},
    {OrbitToolInfo, CreateOrbitTool},
    {PanToolInfo, CreatePanTool},
    {ZoomToolInfo, CreateZoomTool},
}};

// Shown when a placement was asked for but could not start.
constexpr std::string_view kNothingToPlaceText = "There is nothing to place.";
constexpr std::string_view kCannotPlaceText = "Nothing was placed: the model cannot be edited right now.";

}  // namespace

// --- factories

std::unique_ptr<Tool> CreateSelectTool(PaintSource&) { return std::make_unique<SelectTool>(); }
std::unique_ptr<Tool> CreateEraserTool(PaintSource&) { return std::make_unique<EraserTool>(); }
std::unique_ptr<Tool> CreateLineTool(PaintSource&) { return std::make_unique<LineTool>(); }
std::unique_ptr<Tool> CreateFreehandTool(PaintSource&) { return std::make_unique<FreehandTool>(); }
std::unique_ptr<Tool> CreateArcTool(PaintSource&) { return std::make_unique<ArcTool>(); }
std::unique_ptr<Tool> CreateRectangleTool(PaintSource&) { return std::make_unique<RectangleTool>(); }
std::unique_ptr<Tool> CreateCircleTool(PaintSource&) { return std::make_unique<CircleTool>(); }
std::unique_ptr<Tool> CreatePolygonTool(PaintSource&) { return std::make_unique<PolygonTool>(); }
std::unique_ptr<Tool> CreateExtrudeTool(PaintSource&) { return std::make_unique<ExtrudeTool>(); }
std::unique_ptr<Tool> CreateOffsetTool(PaintSource&) { return std::make_unique<OffsetTool>(); }
std::unique_ptr<Tool> CreateSweepTool(PaintSource&) { return std::make_unique<SweepTool>(); }
std::unique_ptr<Tool> CreateMoveTool(PaintSource&) { return std::make_unique<MoveTool>(); }
std::unique_ptr<Tool> CreateRotateTool(PaintSource&) { return std::make_unique<RotateTool>(); }
std::unique_ptr<Tool> CreateScaleTool(PaintSource&) { return std::make_unique<ScaleTool>(); }
std::unique_ptr<Tool> CreateFlipTool(PaintSource&) { return std::make_unique<FlipTool>(); }
std::unique_ptr<Tool> CreateMeasureTool(PaintSource&) { return std::make_unique<MeasureTool>(); }
std::unique_ptr<Tool> CreateChangeAxesTool(PaintSource&) { return std::make_unique<ChangeAxesTool>(); }
std::unique_ptr<Tool> CreatePaintTool(PaintSource& paint_source) {
    return std::make_unique<PaintTool>(paint_source, false);
}
// Picking a material uses the same class as painting; the second argument alone tells the two
// apart.
std::unique_ptr<Tool> CreatePickMaterialTool(PaintSource& paint_source) {
    return std::make_unique<PaintTool>(paint_source, true);
}
std::unique_ptr<Tool> CreatePasteTool(PaintSource&) { return std::make_unique<PasteTool>(); }
std::unique_ptr<Tool> CreateOrbitTool(PaintSource&) { return std::make_unique<OrbitTool>(); }
std::unique_ptr<Tool> CreatePanTool(PaintSource&) { return std::make_unique<PanTool>(); }
std::unique_ptr<Tool> CreateZoomTool(PaintSource&) { return std::make_unique<ZoomTool>(); }

// --- registration

ToolStatus RegisterBuiltinTools(Tools& tools, PaintSource& paint_source) {
    for (std::size_t row = 0; row < kRegistrationRows.size(); ++row) {
        // Taken as a copy, because the descriptor returns a reference to constant data and the
        // next two lines fill in fields.
        ToolInfo info = kRegistrationRows[row].descriptor();
        // Select gets 0, Arc 4 and Zoom 22; a row inserted between them moves every later tool up
        // by one.
        info.order = static_cast<std::int32_t>(row);
        info.group_start = kBuiltinTools[row].group_start;
        if (ToolStatus registered = tools.Register(std::move(info), kRegistrationRows[row].factory(paint_source));
            !registered) {
            return registered;  // the rows before stay registered
        }
    }
    return {};
}

// Success does not prove that a placement has begun: when Paste does not start one, the result is
// that of switching to Select, and the reason appears only as status text.
ToolStatus BeginPlacement(Tools& tools, const ToolContext& context,
                          std::shared_ptr<const model::EntitySnapshot> snapshot,
                          const cgmath::Affine3<double>& source_transform, cgmath::Point2<float> pointer_position,
                          PlacementOptions options) {
    if (ToolStatus activated = tools.Activate(context, builtin::kPaste); !activated) return activated;
    // The cast gives null both when no tool is active and when a tool of another class is
    // registered under Paste's identifier, so both end in the same error.
    auto* paste = dynamic_cast<PasteTool*>(tools.ActiveTool());
    if (paste == nullptr) {
        return std::unexpected(ToolError{ToolError::kNotRegistered, "Paste is not the registered placement tool"});
    }
    // Noted before the snapshot is moved from, because the choice of message below still needs to
    // know whether there was one.
    const bool has_snapshot = snapshot != nullptr;
    paste->Begin(context, std::move(snapshot), source_transform, pointer_position, std::move(options));
    // Whether the placement began is read from the tool's state after Begin; the snapshot has been
    // handed over by then in either case.
    if (paste->IsPlacing()) return {};
    ToolStatus selected = tools.Activate(context, builtin::kSelect);
    // The text is set after the switch, so nothing written to the status during it can replace the
    // reason. Without a view, or when Select is refused, no text is set.
    if (selected && context.view != nullptr) {
        context.view->SetStatusText(std::string(has_snapshot ? kCannotPlaceText : kNothingToPlaceText));
    }
    return selected;
}

}  // namespace tools
