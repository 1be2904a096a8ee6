/*
 * Places a snapshot of entities by letting its preview follow the pointer until a click pastes it.
 * Begin stores the snapshot and a reference point, and Follow then picks the point under the
 * pointer for moves, presses, releases and lock keys. Preview and paste use the same offset,
 * current point minus reference point, so they agree. The tool is tied to the context captured in
 * Begin: once that is no longer current, the placement is dropped and control goes to Select. A
 * successful paste selects the new elements and also ends in Select.
 */
#include "tools/PasteTool.h"

#include <algorithm>
#include <array>
#include <span>
#include <utility>

#include "model/Model.h"
#include "model/Selection.h"
#include "tools/BuiltinToolTable.h"
#include "tools/InputPointReport.h"
#include "tools/LockKeys.h"
#include "viewport/View.h"

namespace tools {
namespace {

constexpr std::array<KeyHint, 3> kKeys{{
    {"ESC", "", "", "Cancel"},
    {"SHIFT", "", "", "Lock inference"},
    {"ARROWS", "", "", "Lock axis"},
}};
constexpr drawing::Color kPreviewColor{1.0f, 0.55f, 0.0f, 1.0f};

// Not handled, handing over to Select: what every event answers once placing is over.
ToolResult HandOverToSelect() {
    ToolResponse response;
    response.next_tool = builtin::kSelect;
    return response;
}

// Takes the smallest value of each axis separately, so the corner need not be one of the points:
// (2,5,1) and (4,3,0) give (2,3,0). The span must not be empty, because front() is read first.
cgmath::Point3<double> MinimumCorner(std::span<const cgmath::Point3<double>> points) {
    cgmath::Point3<double> corner = points.front();
    for (const cgmath::Point3<double>& p : points) {
        corner = {std::min(corner.x, p.x), std::min(corner.y, p.y), std::min(corner.z, p.z)};
    }
    return corner;
}

}  // namespace

// Leaves the anchor, operation name and status text as they are; Begin overwrites them for the
// next placement.
void PasteTool::Reset(const ToolContext& context) {
    snapshot_.reset();
    captured_.Clear();
    preview_.clear();
    reference_point_.Clear();
    current_point_.Clear();
    press_accepted_ = false;
    shift_lock_ = false;
    if (context.view != nullptr) {
        context.view->ClearInferenceLock();
        context.view->SetStatusText("");
    }
}

void PasteTool::Begin(const ToolContext& context, std::shared_ptr<const model::EntitySnapshot> snapshot,
                      const cgmath::Affine3<double>& source_transform, cgmath::Point2<float> pointer,
                      PlacementOptions options) {
    // Runs before the checks below, so a Begin that cannot start still ends any placement in
    // progress.
    Reset(context);
    if (!context.IsReady() || snapshot == nullptr) return;
    anchor_ = options.anchor;
    operation_name_ = std::move(options.operation_name);
    status_text_ = std::move(options.status_text);
    snapshot_ = std::move(snapshot);
    captured_.Capture(*context.document);
    source_transform_ = source_transform;
    preview_ = snapshot_->GetPreview(context.document->path->GetEntities(), source_transform_);

    // The point of the snapshot that will sit under the pointer: the given anchor if there is one,
    // else the lowest corner of the preview, else the origin of the source transform.
    cgmath::Point3<double> reference = source_transform_.GetTranslation();
    if (anchor_) {
        reference = source_transform_.TransformPoint(*anchor_);
    } else if (!preview_.empty()) {
        reference = MinimumCorner(preview_);
    }
    reference_point_ = viewport::InputPoint(reference);
    (void)Follow(context, pointer);  // shows the preview under the pointer at once
}

void PasteTool::OnDeactivate(const ToolContext& context) { Reset(context); }
void PasteTool::Cancel(const ToolContext& context, CancelReason) { Reset(context); }

std::string_view PasteTool::StatusText() const { return status_text_; }
ToolHint PasteTool::Hint() const { return {status_text_, kKeys}; }
std::optional<ToolId> PasteTool::ToolAfterCancel(CancelReason) const { return builtin::kSelect; }
bool PasteTool::ShowsToolCursor(const ToolContext&, cgmath::Point2<float>) const { return false; }

ToolResult PasteTool::Follow(const ToolContext& context, cgmath::Point2<float> position) {
    if (!IsPlacing()) return HandOverToSelect();
    // Without the captured path and its context, neither the pick nor the later paste would have a
    // valid target.
    if (!captured_.HasPath() || !captured_.IsCurrent(context)) {
        Reset(context);
        return HandOverToSelect();
    }
    // Stored before the pick, so a lock key can repeat the pick here even if this one fails.
    last_pointer_ = position;
    if (auto picked = PickLabelledPoint(*context.view, *captured_.GetPath(), position, current_point_,
                                        &reference_point_);
        !picked) {
        return std::unexpected(std::move(picked.error()));
    }
    return PointResponse(current_point_);
}

ToolResult PasteTool::OnPointerMove(const ToolContext& context, std::uint32_t, cgmath::Point2<float> position) {
    return Follow(context, position);
}

ToolResult PasteTool::OnLeftDown(const ToolContext& context, std::uint32_t, cgmath::Point2<float> position) {
    ToolResult result = Follow(context, position);
    // A press counts only if Follow succeeded and handled it; a handover to Select is unhandled,
    // so its release pastes nothing.
    press_accepted_ = result.has_value() && result->handled;
    return result;
}

ToolResult PasteTool::OnLeftUp(const ToolContext& context, std::uint32_t, cgmath::Point2<float> position) {
    if (!press_accepted_) return ToolResponse();
    // Cleared before anything can fail, so one press leads to one paste attempt at most.
    press_accepted_ = false;
    // Picks again at the release position, which is the one that decides where the paste lands.
    ToolResult step = Follow(context, position);
    if (!step || !IsPlacing() || !current_point_.IsValid()) return step;
    const DocumentAccess& document = *context.document;

    auto operation = document.model->BeginOperation(operation_name_);
    if (!operation) return std::unexpected(ToolError::FromModelError(operation.error()));
    // A snapshot point x lands at S(x) + (P - R) in the world, expressed in the
    // edited context's coordinates: exactly where the preview showed it.
    const cgmath::Point3<double> offset = current_point_.GetPosition() - reference_point_.GetPosition();
    // Read from right to left: snapshot to world, shift in the world, then world to edited
    // context. With reference (1,0,0), picked point (4,2,0) and both other transforms identity,
    // the offset is (3,2,0) and the snapshot point (1,0,0) lands on (4,2,0).
    const cgmath::Affine3<double> paste_transform =
        captured_.GetTransform().Inverse() * cgmath::Affine3<double>::Translation(offset) * source_transform_;
    auto pasted = captured_.GetPath()->GetEntities().PasteEntities(*operation, *snapshot_, paste_transform);
    if (!pasted) return std::unexpected(ToolError::FromModelError(pasted.error()));  // keeps placing
    auto changes = operation->Commit();
    if (!changes) return std::unexpected(ToolError::FromModelError(changes.error()));

    // Waits for the commit, so a failed paste leaves the user's selection as it was.
    document.selection->Clear();
    for (const model::DrawingElement& element : *pasted) (void)document.selection->Add(element);
    // Must be built before Reset, which clears the current point reported here.
    ToolResponse response(true, std::move(*changes), ReportPoint(current_point_));
    response.next_tool = builtin::kSelect;
    Reset(context);
    return response;
}

ToolResult PasteTool::OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, std::uint32_t) {
    // Auto-repeat is ignored, so holding a lock key down acts once.
    if (repeat) return ToolResponse();
    if (!IsPlacing()) return HandOverToSelect();
    if (!captured_.IsCurrent(context)) {
        Reset(context);
        return HandOverToSelect();
    }
    switch (HandleLockKeyDown(shift_lock_, *context.view, key, current_point_)) {
        case LockKeyResult::kShift:
            return Handled(true);
        case LockKeyResult::kArrow:
            // An axis lock changes what the pointer picks, so the point is picked again without
            // waiting for a move.
            return Follow(context, last_pointer_);
        case LockKeyResult::kNone:
            break;
    }
    return ToolResponse();
}

ToolResult PasteTool::OnKeyUp(const ToolContext& context, ToolKey key, std::uint32_t) {
    if (context.view != nullptr && HandleLockKeyUp(shift_lock_, *context.view, key)) {
        return Follow(context, last_pointer_);
    }
    return ToolResponse();
}

void PasteTool::DrawOverlay(const ToolContext& context) {
    if (!IsPlacing() || context.view == nullptr) return;
    // The context may change without a pointer event, so a stale preview is dropped here as well.
    if (!captured_.IsCurrent(context)) {
        Reset(context);
        return;
    }
    if (!current_point_.IsValid()) return;
    viewport::View& view = *context.view;
    const cgmath::Point3<double> offset = current_point_.GetPosition() - reference_point_.GetPosition();
    // Works on a copy; preview_ keeps the source position, and moving it in place would add the
    // offset again at each redraw.
    std::vector<cgmath::Point3<double>> moved = preview_;
    for (cgmath::Point3<double>& p : moved) p += offset;
    view.SetOverlayColor(kPreviewColor);
    view.SetOverlayLineWidth(1.5f);
    view.SetOverlayLinePattern(drawing::kDashed);
    if (!moved.empty()) view.DrawSegments(moved);
    current_point_.Draw(view);
}

}  // namespace tools
