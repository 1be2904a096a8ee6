/*
 * Turns left-button gestures into changes of the document's selection. A press stores its
 * position, moves decide whether the gesture has become a drag, and the release does the picking:
 * a rectangle for a drag, a single point for a click. The picked elements and the modifiers held
 * at the release then choose how the selection is updated. The stored press and current positions
 * also feed the rectangle overlay, and moves or releases without a press get an empty response.
 */
#include "tools/SelectTool.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <vector>

#include "model/Selection.h"
#include "tools/InputPointReport.h"
#include "tools/PickedElement.h"
#include "tools/PointerGesture.h"
#include "viewport/PickHelper.h"
#include "viewport/View.h"

namespace tools {
namespace {

constexpr std::array<KeyHint, 3> kKeys{{
    {"SHIFT", "", "", "Toggle"},
    {"CTRL", "", "", "Add"},
    {"SHIFT", "CTRL", "", "Remove"},
}};

constexpr drawing::Color kRectangleColor{0.15f, 0.15f, 0.15f, 1.0f};

// How the picked elements join the selection, from the modifiers held at the
// release. A Shift click removes when everything it picked is already selected
// (also when it picked nothing) and adds otherwise; a Shift drag toggles.
model::SelectionMode ChooseMode(std::uint32_t modifiers, bool drag, const model::Selection& selection,
                                std::span<const model::DrawingElement> elements) {
    const bool shift = (modifiers & kModifierShift) != 0;
    const bool add_key = (modifiers & (kModifierCtrl | kModifierSuper)) != 0;
    // Shift together with Ctrl or Super has to be tested before either key alone, or the add
    // branch below would take it.
    if (shift && add_key) return model::SelectionMode::Remove;
    if (add_key) return model::SelectionMode::Add;
    if (!shift) return model::SelectionMode::Replace;
    if (drag) return model::SelectionMode::Toggle;
    const bool all_selected = std::ranges::all_of(
        elements, [&](const model::DrawingElement& element) { return selection.Contains(element); });
    return all_selected ? model::SelectionMode::Remove : model::SelectionMode::Add;
}

}  // namespace

// The stored positions may stay as they are, since they are read only while pressed_ is set and
// the next press overwrites both.
void SelectTool::Reset(const ToolContext& context) {
    pressed_ = false;
    dragging_ = false;
    if (context.view != nullptr) context.view->ClearOverlay();
}

void SelectTool::OnDeactivate(const ToolContext& context) { Reset(context); }
void SelectTool::OnSuspend(const ToolContext& context) { Reset(context); }
void SelectTool::Cancel(const ToolContext& context, CancelReason) { Reset(context); }

std::string_view SelectTool::StatusText() const {
    return "Click to select. Drag right to enclose, left to cross. Shift toggles; Ctrl/Cmd adds; Shift+Ctrl/Cmd "
           "removes.";
}

ToolHint SelectTool::Hint() const { return {"Click to select; drag right to enclose, left to cross.", kKeys}; }

void SelectTool::DrawOverlay(const ToolContext& context) {
    if (!pressed_ || !dragging_ || context.view == nullptr) return;
    viewport::View& view = *context.view;
    view.SetOverlayColor(kRectangleColor);
    view.SetOverlayLineWidth(1.0f);
    // Uses the same strict comparison as the release, so a dashed outline foretells a crossing
    // pick and a solid one a window pick.
    view.SetOverlayLinePattern(press_position_.x > current_position_.x ? drawing::kDashed : drawing::kSolid);
    const float min_x = std::min(press_position_.x, current_position_.x);
    const float max_x = std::max(press_position_.x, current_position_.x);
    const float min_y = std::min(press_position_.y, current_position_.y);
    const float max_y = std::max(press_position_.y, current_position_.y);
    // Five points for four corners: the polyline is closed by repeating its first corner.
    const std::array<cgmath::Point2<float>, 5> outline{{
        {min_x, min_y},
        {max_x, min_y},
        {max_x, max_y},
        {min_x, max_y},
        {min_x, min_y},
    }};
    view.DrawScreenPrimitive(drawing::kPolyline, outline);
}

ToolResult SelectTool::OnLeftDown(const ToolContext&, std::uint32_t modifiers, cgmath::Point2<float> position) {
    press_position_ = position;
    current_position_ = position;
    pressed_ = true;
    dragging_ = false;
    // Remembered because the release sees only its own modifiers; a click is reported as plain
    // only if none were held at either moment.
    plain_press_ = modifiers == 0;
    return Handled(true);
}

ToolResult SelectTool::OnPointerMove(const ToolContext&, std::uint32_t, cgmath::Point2<float> position) {
    if (!pressed_) return ToolResponse();
    current_position_ = position;
    // This stays set until the release, so a pointer that returns to its starting point still ends
    // a drag and not a click.
    if (!IsClick(press_position_, position)) dragging_ = true;
    return Handled(true);
}

ToolResult SelectTool::OnLeftUp(const ToolContext& context, std::uint32_t modifiers, cgmath::Point2<float> position) {
    if (!pressed_) return ToolResponse();
    // The gesture ends before any of the returns below, so a refused pick or a context that is not
    // ready cannot leave the tool pressed.
    pressed_ = false;
    // The distance is tested again here because the release may come at a position that no move
    // reported.
    const bool drag = dragging_ || !IsClick(press_position_, position);
    dragging_ = false;
    if (context.view != nullptr) context.view->ClearOverlay();
    if (!context.IsReady() || context.view == nullptr) return Handled(true);
    const DocumentAccess& document = *context.document;

    viewport::PickHelper picker = context.view->MakePickHelper(*document.path);
    std::vector<model::DrawingElement> elements;
    if (drag) {
        // The drag may run in any direction, so the corner is the minimum and the size is
        // absolute. A press at (120, 40) and a release at (80, 90) give x 80, y 40, width 40,
        // height 50, and a crossing pick since 120 > 80.
        const float x = std::min(press_position_.x, position.x);
        const float y = std::min(press_position_.y, position.y);
        const float width = std::abs(press_position_.x - position.x);
        const float height = std::abs(press_position_.y - position.y);
        const bool crossing = press_position_.x > position.x;
        auto picked = picker.PickRectangle(x, y, width, height,
                                           crossing ? viewport::PickHelper::kCrossing : viewport::PickHelper::kWindow);
        if (!picked) return std::unexpected(ViewportRefusal(picked.error()));
        elements = std::move(*picked);
    } else {
        auto count = picker.PickPoint(position, kPointPickTolerance);
        if (!count) return std::unexpected(ViewportRefusal(count.error()));
        // No best hit, or one that gives no element in the edited context, leaves elements empty.
        // The update below still runs, in Replace mode when no modifier is held.
        if (const std::optional<model::InstancePath> best = picker.GetBestPath()) {
            if (const std::optional<model::DrawingElement> element = ElementInContext(*best, *document.path)) {
                elements = model::ExpandToCurve(*element);
            }
        }
    }

    const model::SelectionMode mode = ChooseMode(modifiers, drag, *document.selection, elements);
    if (auto updated = document.selection->Update(elements, mode); !updated) {
        return std::unexpected(ToolError::FromModelError(updated.error()));
    }
    ToolResponse response(true);
    // Only a plain click carries an action; it reports the first element of the expanded pick, or
    // no element when nothing was picked, along with the position.
    if (!drag && modifiers == 0 && plain_press_) {
        response.action = ClickedElement{
            elements.empty() ? std::nullopt : std::optional<model::DrawingElement>(elements.front()), position};
    }
    return response;
}

}  // namespace tools
