/*
 * Turns a left click into either a sampled material or a paint operation on the model. The press
 * stores its position and whether the click samples; the release does the work, provided the
 * pointer stayed within click range and the context is ready with a view. Sampling answers with
 * the material seen on the hit face, while painting changes one face side or a whole nested object
 * inside one operation. A tool built as a picker samples on each click, and otherwise Alt at press
 * or at release selects sampling. Deactivating, suspending and cancelling drop a pending press.
 */
#include "tools/PaintTool.h"

#include <array>
#include <vector>

#include "cgmath/Affine3.h"
#include "model/Model.h"
#include "tools/BuiltinToolTable.h"
#include "tools/InputPointReport.h"
#include "tools/PickedElement.h"
#include "tools/PointerGesture.h"
#include "tools/ToolOperation.h"
#include "viewport/PickHelper.h"
#include "viewport/View.h"

namespace tools {
namespace {

constexpr std::array<KeyHint, 2> kKeys{{{"ALT", "CLICK", "", "Pick material"}, {"ESC", "", "", "Cancel"}}};
constexpr std::string_view kSamplingText = "Click a surface to pick its material. Escape cancels.";
constexpr std::string_view kPaintingText =
    "Click a face or object to paint. Alt-click picks a material. Escape cancels.";

bool HasAlt(std::uint32_t modifiers) { return (modifiers & kModifierAlt) != 0; }

// The result of judging which side of a picked face the eye sees.
enum class SideOutcome { kFront, kBack, kNoNormal };

// The back side is visible when the pick ray, mapped into the face's own
// context, runs along the face normal (a ray lying in the plane counts as front).
std::expected<SideOutcome, ToolError> VisibleSide(const viewport::View& view, cgmath::Point2<float> position,
                                                  const model::Face& face,
                                                  const cgmath::Affine3<double>& face_transform) {
    auto ray = view.GetPickRay(position);
    if (!ray) return std::unexpected(ViewportRefusal(ray.error()));
    const std::optional<cgmath::Point3<double>> normal = face.GetNormal();
    if (!normal) return SideOutcome::kNoNormal;
    // The direction is brought into the face's context because the normal is compared there. With
    // normal (0,0,1), a local direction of (0,0,-1) gives -1 and the front, while (0,0,1) gives 1
    // and the back.
    const cgmath::Point3<double> local_direction = face_transform.Inverse().TransformVector(ray->direction);
    return Dot(local_direction, *normal) > 0 ? SideOutcome::kBack : SideOutcome::kFront;
}

// The material of the face's visible side, else of the nearest container on
// the path (innermost first) that has one.
std::optional<model::Material> MaterialAt(const model::Face& face, bool back_side, const model::InstancePath& path) {
    std::optional<model::Material> material = back_side ? face.GetBackMaterial() : face.GetMaterial();
    const std::vector<model::DrawingElement>& containers = path.GetContainers();
    // Stops at the first material found, so a material on the face hides those of its containers.
    // With a bare face in two nested containers, the inner one is asked first and the outer one
    // only if the inner has none; the result stays empty if neither has one.
    for (auto it = containers.rbegin(); !material && it != containers.rend(); ++it) {
        if (const std::optional<model::Group> group = it->AsGroup()) {
            material = group->GetMaterial();
        } else if (const std::optional<model::ComponentInstance> instance = it->AsComponentInstance()) {
            material = instance->GetMaterial();
        }
    }
    return material;
}

}  // namespace

PaintTool::PaintTool(const PaintSource& source, bool picker) : source_(&source), picker_(picker) {}

void PaintTool::Reset() {
    pressed_ = false;
    alt_held_ = false;
    sample_click_ = false;
}

void PaintTool::OnDeactivate(const ToolContext&) { Reset(); }
void PaintTool::OnSuspend(const ToolContext&) { Reset(); }
void PaintTool::Cancel(const ToolContext&, CancelReason) { Reset(); }

std::string_view PaintTool::StatusText() const { return IsSampling() ? kSamplingText : kPaintingText; }

ToolHint PaintTool::Hint() const { return {StatusText(), kKeys}; }

// Follows the keys held now and so drives the status text; the release also looks at
// sample_click_, which remembers the state at the press.
bool PaintTool::IsSampling() const { return picker_ || alt_held_; }

std::optional<ToolId> PaintTool::ToolAfterCancel(CancelReason reason) const {
    // Escape in the picker goes back to painting; other cancel reasons, and Escape while painting,
    // name no next tool.
    if (picker_ && reason == CancelReason::kEscape) return builtin::kPaint;
    return std::nullopt;
}

ToolResult PaintTool::OnLeftDown(const ToolContext&, std::uint32_t modifiers, cgmath::Point2<float> position) {
    press_position_ = position;
    pressed_ = true;
    alt_held_ = HasAlt(modifiers);
    // Latched at the press, so letting go of Alt before the button still samples.
    sample_click_ = picker_ || alt_held_;
    return Handled(true);
}

ToolResult PaintTool::OnPointerMove(const ToolContext&, std::uint32_t modifiers, cgmath::Point2<float>) {
    alt_held_ = HasAlt(modifiers);
    return Handled(true);
}

ToolResult PaintTool::OnKeyDown(const ToolContext&, ToolKey key, bool, std::uint32_t modifiers) {
    // The key itself is tested too, so pressing Alt counts even if the modifiers of this event do
    // not include it yet.
    alt_held_ = key == ToolKey::kAlt || HasAlt(modifiers);
    return Handled(key == ToolKey::kAlt);
}

ToolResult PaintTool::OnKeyUp(const ToolContext&, ToolKey key, std::uint32_t modifiers) {
    // The mirror case: releasing Alt ends sampling even if the modifiers still report it as held.
    alt_held_ = HasAlt(modifiers) && key != ToolKey::kAlt;
    return Handled(key == ToolKey::kAlt);
}

ToolResult PaintTool::OnLeftUp(const ToolContext& context, std::uint32_t modifiers, cgmath::Point2<float> position) {
    alt_held_ = HasAlt(modifiers);
    // A release without a recorded press, for example after Cancel, does nothing.
    if (!pressed_) return Handled(true);
    pressed_ = false;
    if (!IsClick(press_position_, position) || !context.IsReady() || context.view == nullptr) return Handled(true);
    const DocumentAccess& document = *context.document;
    const viewport::View& view = *context.view;

    viewport::PickHelper picker = view.MakePickHelper(*document.path);
    if (auto count = picker.PickPoint(position, 0.0f); !count) return std::unexpected(ViewportRefusal(count.error()));
    const std::optional<model::InstancePath> best = picker.GetBestPath();
    if (!best) return Handled(true);
    // Maps the hit face's own context to the space of the pick ray; identity stands in when the
    // picker has no transform for the hit.
    const cgmath::Affine3<double> hit_transform = picker.GetTransformAt(0).value_or(cgmath::Affine3<double>{});
    const std::optional<model::DrawingElement> leaf = best->GetLeaf();
    const std::optional<model::Face> face = leaf ? leaf->AsFace() : std::nullopt;

    if (alt_held_ || sample_click_) {
        if (!face) return Handled(true);  // edges and objects are not sampled directly
        auto side = VisibleSide(view, position, *face, hit_transform);
        if (!side) return std::unexpected(std::move(side.error()));
        if (*side == SideOutcome::kNoNormal) return Handled(true);
        ToolResponse response(true);
        // The material may be empty when neither the face nor a container has one, and that empty
        // result is still reported as picked.
        response.action = PickedMaterial{MaterialAt(*face, *side == SideOutcome::kBack, *best)};
        // A picker hands over after a successful sample; the misses above return without a next
        // tool, so the user can click again.
        if (picker_) response.next_tool = builtin::kPaint;
        return response;
    }

    std::optional<model::DrawingElement> target;
    // Stays false for a nested object, since a side is judged only when a single face is the
    // target.
    bool back_side = false;
    if (HitsNestedContainer(*best, *document.path)) {
        target = ElementInContext(*best, *document.path);  // the object as a whole
    } else {
        if (!face) return Handled(true);
        auto side = VisibleSide(view, position, *face, hit_transform);
        if (!side) return std::unexpected(std::move(side.error()));
        if (*side == SideOutcome::kNoNormal) return Handled(true);
        target = *face;
        back_side = *side == SideOutcome::kBack;
    }

    // Opened only after the target and side are settled, so a click that hits nothing paintable
    // starts no operation.
    auto operation = document.model->BeginOperation("Paint");
    if (!operation) return std::unexpected(ToolError::FromModelError(operation.error()));
    // A current material takes precedence; the plain color is used only when the source has none.
    const std::optional<model::Material> material = source_->CurrentMaterial();
    auto painted = material ? target->PaintMaterial(*operation, material, back_side)
                            : target->PaintColor(*operation, source_->CurrentColor(), back_side);
    if (!painted) return std::unexpected(ToolError::FromModelError(painted.error()));
    return CommitIfChanged(*operation);
}

}  // namespace tools
