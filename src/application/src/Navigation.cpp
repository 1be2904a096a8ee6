/*
 * Turns clicks into opening or leaving containers, and moves the editing path or selects a
 * container by way of a plan. ClickNavigation follows the input events and keeps the last clicked
 * container; DecideClickNavigation asks it whether a click opens the container or, with the pick
 * ray, leaves the current context. A move is planned by PlanNavigation, which changes nothing,
 * then walked by MakePathGroupsUnique, and the path that returns goes to ApplyNavigation. The plan
 * stores positions among the live containers instead of elements, so the same route can be looked
 * up again while groups on it are made unique.
 */
#include "application/Navigation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "model/Component.h"
#include "model/Entities.h"
#include "tools/PointerGesture.h"

namespace application {
namespace {

float Distance(cgmath::Point2<float> a, cgmath::Point2<float> b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Only these kinds can form a double click; a click on another kind clears the remembered one.
bool IsContainer(const model::DrawingElement& element) {
    return element.GetKind() == model::EntityKind::Group || element.GetKind() == model::EntityKind::ComponentInstance;
}

// Far ends of a slab are widened by three units in the last place, so a ray grazing
// a face of the box still meets it.
constexpr double kSlabWidening = 1.0000000000000007;

// The container at `position` among the live containers of `entities`.
std::optional<model::DrawingElement> ContainerAt(const model::Entities& entities, std::uint64_t position) {
    // A position at or past the end gives nullopt: with two containers, 0 and 1 are found and 2 is
    // not.
    auto it = entities.BeginContainers();
    for (std::uint64_t i = 0; i < position && !it.AtEnd(); ++i) ++it;
    if (it.AtEnd()) return std::nullopt;
    return *it;
}

// Inverse of ContainerAt: both count along BeginContainers, so a position holds only while that
// order stays as it was.
std::optional<std::uint64_t> PositionOf(const model::Entities& entities, const model::DrawingElement& element) {
    std::uint64_t position = 0;
    for (auto it = entities.BeginContainers(); !it.AtEnd(); ++it, ++position) {
        if (*it == element) return position;
    }
    return std::nullopt;
}

}  // namespace

// Returns true when the event ends a click in progress: the interface captured input, focus was
// lost, the pointer left, or it moved too far while pressed.
bool ClickNavigation::Observe(const InputEvent& event, InterfaceCapture capture, cgmath::Point2<float> position) {
    const bool primary_down = event.kind == InputEventKind::kButtonDown && event.button == InputButton::kLeft;
    // Armed before the checks below, which can take it back: a left press with a modifier held
    // ends up unarmed.
    if (primary_down) armed_ = true;
    const bool captured = capture.mouse || capture.keyboard;
    bool breaks = captured || event.modifiers != 0;
    if (!breaks) {
        switch (event.kind) {
            case InputEventKind::kPointerLeave:
            case InputEventKind::kWheel:
            case InputEventKind::kKeyDown:
            case InputEventKind::kFocusLost:
                breaks = true;
                break;
            case InputEventKind::kButtonDown:
                breaks = !primary_down;
                break;
            default:
                break;
        }
    }
    // Forgetting the last click means that a wheel turn or key press between two clicks makes the
    // second one a first click again. Without capture the event still goes through the switch
    // below, so the pressed state stays in step with the button.
    if (breaks) {
        last_clicked_.reset();
        armed_ = false;
        if (captured) {
            pressed_ = false;
            return true;
        }
    }
    switch (event.kind) {
        case InputEventKind::kFocusLost:
        case InputEventKind::kPointerLeave:
            pressed_ = false;
            return true;
        case InputEventKind::kButtonDown:
            if (!primary_down) return false;
            pressed_ = true;
            press_position_ = position;
            return false;
        case InputEventKind::kButtonUp:
            pressed_ = false;
            return false;
        case InputEventKind::kPointerMove:
            // A move of exactly kClickDistance still counts as a click, the same limit
            // IsDoubleClick uses between two clicks.
            if (pressed_ && Distance(press_position_, position) > tools::kClickDistance) {
                Disarm();
                return true;
            }
            return false;
        default:
            return false;
    }
}

// Changes the tracker as well as answering, so it must be called once per click. A pair needs the
// same container, a time difference from 0 to kDoubleClickNanoseconds and a short distance; a time
// that runs backwards starts a new pair.
bool ClickNavigation::IsDoubleClick(const std::optional<model::DrawingElement>& element,
                                    cgmath::Point2<float> position, std::int64_t time) {
    bool result = false;
    if (!element || !IsContainer(*element)) {
        last_clicked_.reset();
    } else if (last_clicked_ && *last_clicked_ == *element && time - last_click_time_ >= 0 &&
               time - last_click_time_ <= kDoubleClickNanoseconds &&
               Distance(last_click_position_, position) <= tools::kClickDistance) {
        // Cleared so that a third quick click starts a new pair instead of completing a second
        // double click.
        last_clicked_.reset();
        result = true;
    } else {
        // A click that completes no pair becomes the first of the next. With a limit of L, clicks
        // on one group at 0, 2L and 2.5L give a double click at the third.
        last_clicked_ = element;
    }
    last_click_position_ = position;
    last_click_time_ = time;
    return result;
}

void ClickNavigation::Reset() { Disarm(); }

// An empty result means no navigation. A double click on a container opens it below the editing
// path; a single click on nothing leaves the context if its ray misses the context's bounds.
ClickNavigationResult DecideClickNavigation(ClickNavigation& tracker, const model::InstancePath& editing_path,
                                            const viewport::View& view, const EditingContextState& state,
                                            const std::optional<model::DrawingElement>& clicked,
                                            cgmath::Point2<float> position, std::int64_t now) {
    if (!tracker.IsArmed()) return {};
    if (clicked) {
        if (!tracker.IsDoubleClick(clicked, position, now)) return {};
        auto target = editing_path.Append(*clicked);
        if (!target) return {};
        return {std::move(*target), ClickNavigationKind::kOpen};
    }
    if (editing_path.IsRoot()) {
        // At the root there is no context to leave. The call is made for its side effect: it
        // clears the remembered container, so group, empty space, group is not a double click.
        tracker.IsDoubleClick(std::nullopt, position, now);
        return {};
    }
    // The tracker is disarmed whichever way the ray test goes.
    tracker.Disarm();
    auto ray = view.GetPickRay(position);
    // Empty space inside the bounds keeps the context open, so a click between its parts does not
    // leave it.
    if (ray && !RayHitsContextBounds(state, *ray)) return {{}, ClickNavigationKind::kLeave};
    return {};
}

// Slab test: each axis narrows the range of ray parameters inside the box, and an empty range is a
// miss. For a box from 0 to 1 on each axis, origin (-1, 0.5, 0.5) and direction (1, 0, 0), x gives
// about 1 to 2 and the parallel axes y and z pass, so it hits. Without bounds the answer is a
// miss.
bool RayHitsContextBounds(const EditingContextState& state, const viewport::PickRay& ray) {
    if (!state.local_bounds) return false;
    // The ray is brought into local space instead of the box into world space, where a rotation
    // would leave the box no longer aligned with the axes.
    const cgmath::Affine3<double> inverse = state.world_transform.Inverse();
    const cgmath::Point3<double> origin = inverse.TransformPoint(ray.origin);
    const cgmath::Point3<double> direction = inverse.TransformVector(ray.direction);
    const double origins[3] = {origin.x, origin.y, origin.z};
    const double directions[3] = {direction.x, direction.y, direction.z};
    const cgmath::BBox3<double>& box = *state.local_bounds;
    const double lows[3] = {box.min.x, box.min.y, box.min.z};
    const double highs[3] = {box.max.x, box.max.y, box.max.z};
    // Starting at 0 rejects a box behind the origin: origin x = 3 with direction +1 and a box from
    // 0 to 1 gives -3 to -2, which ends below 0.
    double t_min = 0.0;
    double t_max = std::numeric_limits<double>::infinity();
    for (int axis = 0; axis < 3; ++axis) {
        // Handled apart because an origin lying on a face would divide 0 by 0, and the resulting
        // NaN would spoil the comparisons.
        if (directions[axis] == 0.0) {
            // Parallel to this slab: inside it everywhere or nowhere.
            if (origins[axis] < lows[axis] || origins[axis] > highs[axis]) return false;
            continue;
        }
        const double t1 = (lows[axis] - origins[axis]) / directions[axis];
        const double t2 = (highs[axis] - origins[axis]) / directions[axis];
        // With a negative direction the high face is met first, so the two parameters are ordered
        // before use.
        t_min = std::max(t_min, std::min(t1, t2));
        t_max = std::min(t_max, std::max(t1, t2) * kSlabWidening);
        if (t_min > t_max) return false;
    }
    return true;
}

// Turns a path into positions: the third container of the root and then its first child become {2,
// 0}. The path must be valid and end in a container or the root, not in a leaf.
std::optional<NavigationPlan> MakeNavigationPlan(const model::Model& model, const model::InstancePath& target,
                                                 bool select) {
    auto root = model::InstancePath::Root(model);
    if (!root || !target.IsValid() || target.GetLeaf()) return std::nullopt;
    model::InstancePath walked = std::move(*root);
    NavigationPlan plan;
    plan.select = select;
    for (const model::DrawingElement& container : target.GetContainers()) {
        const model::Entities entities = walked.GetEntities();
        // Append checks that the container can follow the path walked so far, while its position
        // is counted among the entities of the parent, taken before the step.
        auto next = walked.Append(container);
        if (!next) return std::nullopt;
        auto position = PositionOf(entities, container);
        if (!position) return std::nullopt;
        plan.positions.push_back(*position);
        walked = std::move(*next);
    }
    // Selecting needs at least one position, since the root has no parent to be selected in;
    // ApplyNavigation relies on this when it reads the last position.
    if (!(walked == target) || (select && plan.positions.empty())) return std::nullopt;
    return plan;
}

std::expected<NavigationPlan, document::DocumentError> PlanNavigation(const model::Model& model,
                                                                      const model::InstancePath& editing_path,
                                                                      const model::Selection& selection,
                                                                      const viewport::View& view,
                                                                      const model::InstancePath& target, bool select,
                                                                      SelectPathMode mode) {
    auto plan = MakeNavigationPlan(model, target, select);
    if (!plan) return std::unexpected(document::DocumentError{5, "Invalid navigation target"});
    if (select) {
        // When selecting, the parent becomes the editing context, so it is the parent that must be
        // visible and not the target itself.
        auto parent = target.GetParent();
        if (!parent || !view.IsVisible(*parent)) {
            return std::unexpected(document::DocumentError{5, "Navigation parent is hidden"});
        }
        // The resulting selection is worked out only to compare it with the present one;
        // ApplyNavigation computes it again on the walked path.
        auto next = SelectOutlinerTarget(model, selection, SelectPathCommand{target, mode});
        if (!next) return std::unexpected(document::DocumentError{5, next.error().message});
        plan->unchanged = next->GetContext() == selection.GetContext() && next->GetElements() == selection.GetElements();
    } else {
        if (!view.IsVisible(target)) return std::unexpected(document::DocumentError{5, "Navigation target is hidden"});
        plan->unchanged = target == editing_path;
    }
    return *plan;
}

// Walks the planned positions, makes each group on the way unique and returns the path reached.
// The model's containers must still be in the order they had when the plan was made.
std::expected<model::InstancePath, model::ModelError> MakePathGroupsUnique(model::Model& model,
                                                                           const NavigationPlan& plan) {
    auto root = model::InstancePath::Root(model);
    if (!root) return std::unexpected(root.error());
    model::InstancePath walked = std::move(*root);
    // When selecting, the last position is the element to select and not a context to enter, so it
    // is left as it is: {2, 0} walks only position 2.
    const std::size_t steps = plan.positions.size() - (plan.select && !plan.positions.empty() ? 1 : 0);
    std::optional<model::ModelOperation> operation;
    for (std::size_t step = 0; step < steps; ++step) {
        auto container = ContainerAt(walked.GetEntities(), plan.positions[step]);
        if (!container) {
            return std::unexpected(model::ModelError{model::ModelError::kInvalidArgument, "navigation target is gone"});
        }
        if (auto group = container->AsGroup()) {
            // Begun at the first group only, so a path through component instances alone makes no
            // operation in the model.
            if (!operation) {
                auto begun = model.BeginOperation("Make group unique");
                if (!begun) return std::unexpected(begun.error());
                operation.emplace(std::move(*begun));
            }
            // Must come before the next lookup, so that the child is found among the entities the
            // group has after this call.
            if (auto unique = group->MakeUnique(*operation); !unique) return std::unexpected(unique.error());
        }
        auto next = walked.Append(*container);
        if (!next) return std::unexpected(next.error());
        walked = std::move(*next);
    }
    if (operation) {
        // Reached only when the whole walk succeeded; an earlier error return drops the operation
        // uncommitted, and it rolls back.
        if (auto committed = operation->Commit(); !committed) return std::unexpected(committed.error());
    }
    return walked;
}

// Everything that can fail is done before the first change, so an error leaves the state, the
// editing path and the selection as they were.
std::expected<void, document::DocumentError> ApplyNavigation(EditingContextState& state,
                                                             model::InstancePath& editing_path,
                                                             model::Selection& selection, const model::Model& model,
                                                             const viewport::View& view,
                                                             const model::InstancePath& walked,
                                                             const NavigationPlan& plan, SelectPathMode mode) {
    std::optional<model::Selection> selected;
    if (plan.select) {
        auto element = ContainerAt(walked.GetEntities(), plan.positions.back());
        if (!element) return std::unexpected(document::DocumentError{5, "Invalid navigation target"});
        auto target = walked.Append(*element);
        if (!target) return std::unexpected(document::DocumentError{5, target.error().message});
        auto next = SelectOutlinerTarget(model, selection, SelectPathCommand{*target, mode});
        if (!next) return std::unexpected(document::DocumentError{5, next.error().message});
        selected = std::move(*next);
    }
    state.SetEditingPath(editing_path, selection, view, walked);
    // Stored after SetEditingPath, which is handed the same selection, so that the chosen target
    // is what remains.
    if (selected) selection = std::move(*selected);
    return {};
}

}  // namespace application
