/*
 * Moves or copies the selection, or moves a single vertex, by the vector from a reference click to
 * a clicked or typed destination. The state runs from kChoosing through kMoving; a plain move then
 * resets to kChoosing, while a copy enters kCopied, where typed lengths and counts rebuild the
 * copies just made. session_ holds what was captured at the first click, and handlers reset the
 * tool when it no longer matches the context. Pressing a grip on a group or component hands the
 * gesture to rotate_, which receives the input first for as long as it is engaged.
 */
#include "tools/MoveTool.h"

#include <cmath>
#include <limits>
#include <utility>

#include "drawing/Camera.h"
#include "drawing/OverlayPrimitive.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/Selection.h"
#include "tools/InputPointReport.h"
#include "tools/LockKeys.h"
#include "tools/PickedElement.h"
#include "tools/PointerGesture.h"
#include "tools/TransformOverlay.h"
#include "tools/TypedValues.h"
#include "tools/ToolOperation.h"
#include "viewport/InferenceKind.h"
#include "viewport/PickHelper.h"
#include "viewport/View.h"

namespace tools {
namespace {

using Point = MoveTool::Point;

// Grips show on a box face within this many pixels of the pointer, and a grip
// is hovered closer than that.
constexpr double kGripReach = 9.0;
// Half the width of a grip's cross in pixels: 5 draws arms 10 long in total, and 7 draws 14 for
// the hovered grip.
constexpr float kGripSize = 5.0f;
constexpr float kHoveredGripSize = 7.0f;
constexpr drawing::Color kGripColor{0.9f, 0.1f, 0.1f, 1};
// Offsets at most this long (metres) move nothing.
constexpr double kZeroOffset = 1e-9;

constexpr std::string_view kNothingToMove = "Click a vertex, edge, face, group, or component to move.";
constexpr std::string_view kNoDirection = "Move the pointer to indicate a direction before typing a length.";
constexpr std::string_view kBadCount = "Enter xN or /N with a whole count from 1 to 1000.";
constexpr std::string_view kBadLength = "Enter a positive length, optionally followed by mm, cm, m, in, ft, or yd.";
constexpr std::string_view kOutOfRange = "The length is outside the supported geometry range.";
constexpr std::string_view kVertexCopy =
    "Select an edge, face, group, or component to copy; a single vertex can only be moved.";

constexpr std::array<KeyHint, 1> kChoosingKeys{{{"CTRL", "", "", "Toggle copy"}}};
constexpr std::array<KeyHint, 5> kMovingKeys{{
    {"ENTER", "", "", "Apply value"},
    {"CTRL", "", "", "Toggle copy"},
    {"ESC", "", "", "Cancel"},
    {"SHIFT", "", "", "Lock inference"},
    {"ARROWS", "", "", "Lock axis"},
}};
constexpr std::array<KeyHint, 2> kCopiedKeys{{{"ENTER", "", "", "Apply value"}, {"ESC", "", "", "Finish"}}};

bool IsFinite(const Point& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Lets the box code loop over axes 0, 1 and 2. Any other index would fall through to z, so callers
// keep k within that range.
double Coordinate(const Point& p, int k) { return k == 0 ? p.x : k == 1 ? p.y : p.z; }
void SetCoordinate(Point& p, int k, double value) { (k == 0 ? p.x : k == 1 ? p.y : p.z) = value; }

float PixelDistance(cgmath::Point2<float> a, cgmath::Point2<float> b) { return Length(a - b); }

// The point's own axis inference decides first. The view's lock is used only when the point names
// no axis, and neutral is left for neither.
drawing::Color InferenceColor(const viewport::InputPoint& point, const viewport::View& view) {
    if (point.HasInference(viewport::inference_kind::kRedAxis)) return kRedAxisColor;
    if (point.HasInference(viewport::inference_kind::kGreenAxis)) return kGreenAxisColor;
    if (point.HasInference(viewport::inference_kind::kBlueAxis)) return kBlueAxisColor;
    switch (view.GetInferenceLock()) {
        case 1:
            return kRedAxisColor;
        case 2:
            return kGreenAxisColor;
        case 3:
            return kBlueAxisColor;
        default:
            return kNeutralColor;
    }
}

}  // namespace

// Returns to kChoosing but leaves rotate_, the document's selection and pointer_position_ alone.
// Callers that must also end a rotation deactivate rotate_ themselves, and grips can still be
// found at the last pointer position.
void MoveTool::Reset(viewport::View& view) {
    grips_.reset();
    copies_.clear();
    copy_ = false;
    state_ = kChoosing;
    last_offset_ = {};
    count_ = 1;
    divide_ = false;
    lone_vertex_.reset();
    reference_.reset();
    session_.Reset();
    value_.text.clear();
    message_.clear();
    typed_destination_.reset();
    input_point_.Clear();
    pressed_ = false;
    shift_lock_ = false;
    view.ClearInferenceLock();
    view.SetStatusText("");
}

void MoveTool::OnDeactivate(const ToolContext& context) {
    rotate_.OnDeactivate(context);
    Reset(*context.view);
}

void MoveTool::Cancel(const ToolContext& context, CancelReason) {
    rotate_.OnDeactivate(context);
    Reset(*context.view);
}

void MoveTool::OnSuspend(const ToolContext& context) {
    rotate_.OnSuspend(context);
    // A move in progress keeps its reference and typed text; only the half-finished click is
    // forgotten.
    pressed_ = false;
}

void MoveTool::OnResume(const ToolContext& context) {
    rotate_.OnResume(context);
    if (!session_.IsCurrent(context)) Reset(*context.view);
}

// Turns a world offset into a translation in the captured context's coordinates. In a context
// scaled by 2, a world offset of (4,0,0) becomes (2,0,0).
cgmath::Affine3<double> MoveTool::LocalTranslation(const Point& offset) const {
    const cgmath::Affine3<double> inverse = session_.GetContext().GetTransform().Inverse();
    return cgmath::Affine3<double>::Translation(inverse.TransformVector(offset));
}

// After a copy the report stays at the end of the last committed offset, even while a new value is
// being typed. During a move, typed text replaces the picked point, and text without a usable
// destination reports nothing.
std::optional<PointReport> MoveTool::MakePointReport() const {
    if (state_ == kCopied && reference_) return PointReport{{}, reference_->GetPosition() + last_offset_};
    if (!value_.text.empty()) {
        if (typed_destination_) return PointReport{{}, *typed_destination_};
        return std::nullopt;
    }
    return ReportPoint(input_point_);
}

ToolResponse MoveTool::Report() const { return ToolResponse(true, std::nullopt, MakePointReport()); }

std::expected<void, ToolError> MoveTool::UpdateInputPoint(const ToolContext& context, cgmath::Point2<float> pointer) {
    // Stored before the early returns, so that a later Backspace, arrow lock or redraw can pick
    // again at the latest position even if this update did not.
    pointer_position_ = pointer;
    if (!session_.IsCurrent(context)) {
        Reset(*context.view);
        return {};
    }
    // Typed text or a finished copy freezes the point: pointer moves must not change a value that
    // is being entered.
    if (!value_.text.empty() || state_ == kCopied || !context.document) return {};
    message_.clear();
    const viewport::InputPoint* reference = state_ == kChoosing || !reference_ ? nullptr : &*reference_;
    return PickLabelledPoint(*context.view, *context.document->path, pointer, input_point_, reference);
}

// Finds one group or component, intersects the pointer ray with its bounding box in its own
// coordinates, and places four grips at the edge midpoints of the nearest face turned towards the
// viewer. grips_ is cleared first, so each early return leaves no grips to draw or press.
void MoveTool::UpdateRotateGrips(const ToolContext& context, cgmath::Point2<float> pointer) {
    grips_.reset();
    viewport::View& view = *context.view;
    if (!session_.IsCurrent(context)) {
        Reset(view);
        return;
    }
    if (state_ != kChoosing || copy_ || !context.document) return;
    const model::InstancePath& path = *context.document->path;
    viewport::PickHelper picker = view.MakePickHelper(path);
    if (!picker.PickPoint(pointer, kPointPickTolerance)) return;
    const std::optional<model::InstancePath> best = picker.GetBestPath();

    std::optional<model::DrawingElement> target;
    const std::vector<model::DrawingElement>& selected = context.document->selection->GetElements();
    // A single selected element wins over whatever is under the pointer. With several selected
    // there is no target, and so no grips.
    if (selected.size() == 1) {
        target = selected[0];
    } else if (selected.empty() && best && HitsNestedContainer(*best, path)) {
        // The first container below the active path. With a path of one container and a hit inside
        // A, B, C, index 1 gives B, the one that can be handled from this context.
        target = best->GetContainers()[path.GetContainers().size()];
    }
    if (!target || (target->GetKind() != model::EntityKind::Group &&
                    target->GetKind() != model::EntityKind::ComponentInstance)) {
        return;
    }
    auto target_path = path.Append(*target);
    if (!target_path || !target_path->IsValid() || !view.IsVisible(*target_path)) return;

    const cgmath::Affine3<double> frame = target_path->GetTransform();
    const cgmath::Affine3<double> inverse = frame.Inverse();
    // Measured in the target's own frame, so the box and its grips turn with the object instead of
    // following the world axes.
    const std::optional<cgmath::BBox3<double>> box = view.GetVisibleBounds(*target_path, inverse);
    auto ray = view.GetPickRay(pointer);
    if (!box || !ray) return;
    const Point o = inverse.TransformPoint(ray->origin);
    // Left at its mapped length on purpose; normalizing it would change what t means and break the
    // use of best_t with the world ray below.
    const Point d = inverse.TransformVector(ray->direction);

    double best_t = std::numeric_limits<double>::infinity();
    int face_axis = -1;
    double face_side = 0;
    double face_sign = 0;
    for (int k = 0; k < 3; ++k) {
        const double dk = Coordinate(d, k);
        // A ray parallel to this pair of faces never crosses them, and dividing by dk would give a
        // meaningless t.
        if (std::abs(dk) < 1e-9) continue;
        for (const double sign : {-1.0, 1.0}) {
            // Keeps only faces whose outward normal opposes the ray. With d.z = -1 the top face
            // (sign +1) stays and the bottom face is skipped.
            if (sign * dk >= 0) continue;
            const double side = sign < 0 ? Coordinate(box->min, k) : Coordinate(box->max, k);
            const double t = (side - Coordinate(o, k)) / dk;
            // Skips planes behind the ray's origin and those no nearer than the best face so far.
            if (t < 0 || t >= best_t) continue;
            const int a = (k + 1) % 3, b = (k + 2) % 3;
            // A face without extent along a or b has collapsed to a line or point. A flat object
            // still passes on the axis across its sheet.
            if (Coordinate(box->max, a) - Coordinate(box->min, a) < 1e-9 ||
                Coordinate(box->max, b) - Coordinate(box->min, b) < 1e-9) {
                continue;
            }
            Point p = o + d * t;
            // The plane hit may lie outside the face, so it is pulled back to the face's
            // rectangle. The pixel test below then measures how far the pointer is from the face
            // itself, which lets grips appear up to 9 pixels outside its outline.
            for (int other : {a, b}) {
                SetCoordinate(p, other,
                              std::clamp(Coordinate(p, other), Coordinate(box->min, other), Coordinate(box->max, other)));
            }
            const std::optional<cgmath::Point2<float>> at = ProjectToView(view, frame.TransformPoint(p));
            if (!at || PixelDistance(*at, pointer) > kGripReach) continue;
            // Updated only after the pixel test, so a nearer plane that the pointer misses cannot
            // hide a farther face that it touches.
            best_t = t;
            face_axis = k;
            face_side = side;
            face_sign = sign;
        }
    }
    if (face_axis < 0) return;

    // A hit inside the target does not count as an obstacle; otherwise its own geometry could hide
    // the grips.
    const bool hit_inside_target = best && HitsNestedContainer(*best, path) &&
                                   best->GetContainers()[path.GetContainers().size()] == *target;
    if (best && !hit_inside_target) {
        const drawing::Camera& camera = view.GetCamera();
        const Point eye = camera.GetEye();
        const Point f = Normalized(camera.GetTarget() - eye);
        // The local ray is the world ray mapped, so it shares its parameter.
        const Point world_point = ray->origin + ray->direction * best_t;
        // Depths are compared along the view direction. A missing depth reads as 0, so a face
        // ahead of the eye is then treated as covered and no grips are shown.
        const double depth = picker.GetDepthAt(0).value_or(0);
        if (depth < Dot(world_point - eye, f) - 1e-9) return;
    }

    Point center = box->Center();
    SetCoordinate(center, face_axis, face_side);
    Point normal{};
    SetCoordinate(normal, face_axis, face_sign);
    RotateGrips grips{*target, frame.TransformPoint(center), {}, {}, -1};
    // Multiplies by the transpose of the inverse, not by the frame itself, so the normal stays
    // perpendicular to the face when the frame is skewed.
    const Point mapped{Dot(inverse.Column(0), normal), Dot(inverse.Column(1), normal), Dot(inverse.Column(2), normal)};
    grips.face_normal = Normalized(mapped);
    // A grip must be strictly closer than the reach to be hovered. The nearest wins, and on a tie
    // the earlier one stays.
    float nearest = static_cast<float>(kGripReach);
    for (int i = 0; i < 4; ++i) {
        Point grip = center;
        // Grips 0 and 1 use the first axis after face_axis, 2 and 3 the second. On a face across z
        // they sit at min x, max x, min y and max y.
        const int a = (i / 2 + face_axis + 1) % 3;
        SetCoordinate(grip, a, i % 2 == 0 ? Coordinate(box->min, a) : Coordinate(box->max, a));
        grips.grips[static_cast<std::size_t>(i)] = frame.TransformPoint(grip);
        const std::optional<cgmath::Point2<float>> at = ProjectToView(view, grips.grips[static_cast<std::size_t>(i)]);
        if (at && PixelDistance(*at, pointer) < nearest) {
            nearest = PixelDistance(*at, pointer);
            grips.hovered = i;
        }
    }
    if (grips.hovered >= 0) view.SetStatusText("Drag to rotate");
    grips_ = grips;
}

// Draws the crosses in screen space, so they keep their pixel size at any zoom. Grips that cannot
// be projected are skipped.
void MoveTool::DrawRotateGrips(viewport::View& view) const {
    if (!grips_) return;
    view.SetOverlayColor(kGripColor);
    view.SetOverlayLinePattern(drawing::kSolid);
    view.SetOverlayLineWidth(2.0f);
    for (int i = 0; i < 4; ++i) {
        const std::optional<cgmath::Point2<float>> at = ProjectToView(view, grips_->grips[static_cast<std::size_t>(i)]);
        if (!at) continue;
        const float h = i == grips_->hovered ? kHoveredGripSize : kGripSize;
        const std::array<cgmath::Point2<float>, 4> cross{
            cgmath::Point2<float>{at->x - h, at->y}, {at->x + h, at->y}, {at->x, at->y - h}, {at->x, at->y + h}};
        view.DrawScreenPrimitive(drawing::kSegments, cross);
    }
}

ToolResult MoveTool::OnPointerMove(const ToolContext& context, std::uint32_t modifiers,
                                   cgmath::Point2<float> position) {
    if (rotate_.IsEngaged()) return rotate_.OnPointerMove(context, modifiers, position);
    if (auto updated = UpdateInputPoint(context, position); !updated) return std::unexpected(updated.error());
    // Tested after the update, which may itself have reset the state to kChoosing.
    if (state_ == kChoosing) UpdateRotateGrips(context, position);
    return Report();
}

ToolResult MoveTool::OnLeftDown(const ToolContext& context, std::uint32_t modifiers,
                                cgmath::Point2<float> position) {
    if (rotate_.IsEngaged()) {
        // A finished rotation stays engaged until the next press. That press ends it and then
        // carries on below as the start of a new gesture.
        if (!rotate_.IsFinished()) return rotate_.OnLeftDown(context, modifiers, position);
        rotate_.OnDeactivate(context);
    }
    // Ends the copy before anything is picked, because UpdateInputPoint does not pick in kCopied.
    if (state_ == kCopied) Reset(*context.view);
    if (state_ == kChoosing && session_.IsCurrent(context)) {
        // Found again at the press position, as the pointer may have moved since the last hover
        // test.
        UpdateRotateGrips(context, position);
        if (grips_ && grips_->hovered >= 0 && context.document) {
            // Copied because Reset below clears grips_, while the rotation still needs the centre,
            // normal and hovered grip.
            const RotateGrips grips = *grips_;
            if (auto selected = context.document->selection->SelectOnly(grips.target); !selected) {
                return std::unexpected(ToolError::FromModelError(selected.error()));
            }
            Reset(*context.view);
            auto started = rotate_.BeginGripRotation(context, grips.face_center, grips.face_normal,
                                                     grips.grips[static_cast<std::size_t>(grips.hovered)], position);
            if (!started) return std::unexpected(started.error());
            return Handled(*started);
        }
    }
    if (auto updated = UpdateInputPoint(context, position); !updated) return std::unexpected(updated.error());
    press_position_ = position;
    pressed_ = true;
    return Report();
}

ToolResult MoveTool::OnLeftUp(const ToolContext& context, std::uint32_t modifiers, cgmath::Point2<float> position) {
    if (rotate_.IsEngaged()) return rotate_.OnLeftUp(context, modifiers, position);
    if (!pressed_) return ToolResponse();
    pressed_ = false;
    // A release after a drag changes no state, so the reference and the destination each take a
    // separate click.
    if (!IsClick(press_position_, position)) return Report();
    if (auto updated = UpdateInputPoint(context, position); !updated) return std::unexpected(updated.error());
    if (!input_point_.IsValid() || !context.document) return Report();
    if (state_ == kMoving) return CompleteMove(context);
    if (state_ == kChoosing) return FirstClick(context);
    return Report();
}

// An existing selection is kept and the click only sets the reference point. With nothing
// selected, the same click also chooses what to move: a container first, then a vertex, then the
// geometry hit.
ToolResult MoveTool::FirstClick(const ToolContext& context) {
    const DocumentAccess& document = *context.document;
    if (document.selection->GetElements().empty()) {
        viewport::PickHelper picker = context.view->MakePickHelper(*document.path);
        auto picked = picker.PickPoint(pointer_position_, kPointPickTolerance);
        if (!picked) return std::unexpected(ViewportRefusal(picked.error()));
        const std::optional<model::InstancePath> best = picker.GetBestPath();
        std::optional<model::DrawingElement> chosen;
        if (best && HitsNestedContainer(*best, *document.path)) {
            chosen = best->GetContainers()[document.path->GetContainers().size()];
        } else if (const std::optional<model::Vertex> vertex = input_point_.GetVertex();
                   !copy_ && vertex && document.path->GetEntities().Contains(*vertex)) {
            // The vertex is not added to the selection but goes to session_ through Capture. In
            // copy mode this branch is skipped, so a click on a vertex falls through to the
            // geometry hit there.
            lone_vertex_ = vertex;
        } else if (const std::optional<model::Entity> leaf = picker.GetLeafAt(0)) {
            chosen = model::DrawingElement::FromEntity(*leaf);
        }
        if (chosen) {
            if (auto selected = document.selection->SelectOnly(*chosen); !selected) {
                return std::unexpected(ToolError::FromModelError(selected.error()));
            }
        }
    }
    // A lone vertex leaves the selection empty, hence the second test. On failure the state stays
    // kChoosing and the next click tries again.
    if (document.selection->GetElements().empty() && !lone_vertex_) {
        message_ = kNothingToMove;
        return Handled(true);
    }
    // Captures what will be moved. CompleteMove and CommitCopy take their elements from session_,
    // not from the selection as it is later.
    session_.Capture(context, lone_vertex_);
    state_ = kMoving;
    reference_.emplace();
    // A copy of its own, since input_point_ is picked again while the destination is being chosen.
    reference_->CopyFrom(input_point_);
    value_.units = document.model->GetUnitSettings();
    return Report();
}

// Turns the typed text into either a destination or a message, never both; with no text it leaves
// both empty. CompleteMove relies on a missing destination to refuse the value.
void MoveTool::UpdateTypedDestination(const ToolContext& context) {
    typed_destination_.reset();
    message_.clear();
    context.view->SetStatusText("");
    if (value_.text.empty() || state_ == kChoosing || !reference_) return;
    if (state_ == kCopied && IsArrayText(value_.text)) {
        if (ParseArrayCount(value_.text)) {
            // A count changes how many copies there are, not how far they go, so the destination
            // is that of the last commit.
            typed_destination_ = reference_->GetPosition() + last_offset_;
        } else {
            message_ = kBadCount;
        }
        return;
    }
    const std::optional<double> distance = value_.ParsePositiveLength();
    if (!distance) {
        message_ = kBadLength;
        return;
    }
    // From reference (1,0,0) with direction (0,1,0), typing a length of 2 gives (1,2,0).
    const Point destination = reference_->GetPosition() + typed_direction_ * *distance;
    // Checked on the sum rather than on the typed number, so an overflow to infinity and a length
    // lost to rounding beside a large coordinate are both refused.
    if (IsFinite(destination) && Length(destination - reference_->GetPosition()) > kZeroOffset) {
        typed_destination_ = destination;
    } else {
        message_ = kOutOfRange;
    }
}

ToolResult MoveTool::OnText(const ToolContext& context, std::uint32_t code_point) {
    if (rotate_.IsEngaged()) return rotate_.OnText(context, code_point);
    if (!session_.IsCurrent(context)) {
        Reset(*context.view);
        return ToolResponse();
    }
    if (state_ == kChoosing) return ToolResponse();
    // These three characters are let in as the first one only, and only after a copy, when there
    // is something to repeat or divide.
    const bool array_start = state_ == kCopied && value_.text.empty() &&
                             (code_point == 'x' || code_point == '*' || code_point == '/');
    if (!value_.AcceptsCharacter(code_point) && !array_start) return ToolResponse();
    if (state_ == kMoving && value_.text.empty()) {
        const Point offset = input_point_.GetPosition() - reference_->GetPosition();
        if (!input_point_.IsValid() || Length(offset) <= kZeroOffset) {
            message_ = kNoDirection;
            return Handled(true);
        }
        // Fixed by the first character, so later pointer movement cannot turn the typed distance.
        // An offset of (0,3,4) gives (0,0.6,0.8). After a copy, CommitCopy has already set the
        // direction.
        typed_direction_ = offset / Length(offset);
    }
    value_.Append(code_point);
    UpdateTypedDestination(context);
    return Report();
}

// Shared by the second click and by Enter. Typed text takes precedence over the picked point, and
// text that cannot be used leaves the move open with its message showing.
ToolResult MoveTool::CompleteMove(const ToolContext& context) {
    if (!session_.IsCurrent(context)) {
        Reset(*context.view);
        return ToolResponse();
    }
    if (state_ == kChoosing || !reference_) return ToolResponse();
    Point destination;
    if (!value_.text.empty()) {
        UpdateTypedDestination(context);
        if (!typed_destination_) return Report();
        destination = *typed_destination_;
    } else if (state_ == kCopied) {
        // Enter after a copy with nothing typed is consumed without changing the model.
        return Handled(true);
    } else if (input_point_.IsValid()) {
        destination = input_point_.GetPosition();
    } else {
        return Report();
    }
    const Point offset = destination - reference_->GetPosition();
    if (Length(offset) <= kZeroOffset || !context.document) return Report();
    if (copy_) return CommitCopy(context, offset);

    const DocumentAccess& document = *context.document;
    // The offset is in world space, while the entities are edited in the active context's
    // coordinates.
    const cgmath::Affine3<double> transform = cgmath::Affine3<double>::Translation(
        document.path->GetTransform().Inverse().TransformVector(offset));
    auto operation = document.model->BeginOperation("Move");
    if (!operation) return std::unexpected(ToolError::FromModelError(operation.error()));
    const model::Entities entities = document.path->GetEntities();
    std::expected<void, model::ModelError> moved;
    if (lone_vertex_) {
        const model::Entity vertex = *lone_vertex_;
        moved = entities.ApplyTransformation(*operation, std::span(&vertex, 1), transform);
    } else {
        moved = entities.TransformEntities(*operation, session_.GetElements(), transform);
    }
    // A refusal by the model becomes a message and the state stays kMoving, so the user can choose
    // another destination. The operation is not committed on this path.
    if (!moved) {
        message_ = moved.error().message;
        return Report();
    }
    auto changes = operation->Commit();
    if (!changes) return std::unexpected(ToolError::FromModelError(changes.error()));
    // Must be built before Reset, which clears the points and typed text it reads.
    std::optional<PointReport> report = MakePointReport();
    Reset(*context.view);
    return ToolResponse(true, std::move(*changes), std::move(report));
}

// Handles the first copy and each later change to it. A change erases the previous copies and
// makes the whole set again from the captured originals, so rounding does not build up from one
// set to the next.
ToolResult MoveTool::CommitCopy(const ToolContext& context, const Point& offset) {
    std::uint64_t count = count_;
    bool divide = divide_;
    if (state_ == kCopied && IsArrayText(value_.text)) {
        if (const std::optional<ArrayCount> array = ParseArrayCount(value_.text)) {
            count = array->count;
            divide = array->divide;
        }
    }
    // Pressing Enter on the values already in place only clears the text; no operation is started.
    if (state_ == kCopied && offset == last_offset_ && count == count_ && divide == divide_) {
        value_.text.clear();
        return Handled(true);
    }
    const DocumentAccess& document = *context.document;
    auto operation = document.model->BeginOperation("Move Copy");
    if (!operation) return std::unexpected(ToolError::FromModelError(operation.error()));
    const model::Entities entities = session_.GetContext().GetPath()->GetEntities();
    // On the first copy copies_ is empty, so nothing is there to erase.
    if (auto erased = EraseElementsWithVertices(entities, *operation, copies_); !erased) {
        message_ = erased.error().message;
        return Handled(true);
    }
    std::vector<model::DrawingElement> copies;
    std::vector<model::DrawingElement> selected;
    // With an offset of 6 and a count of 3, multiplying places copies at 6, 12 and 18, while
    // dividing places them at 2, 4 and 6.
    const double divisor = divide ? static_cast<double>(count) : 1.0;
    for (std::uint64_t i = 1; i <= count; ++i) {
        auto made = entities.CopyEntities(*operation, session_.GetElements(),
                                          LocalTranslation(offset * (static_cast<double>(i) / divisor)));
        // Returning here leaves copies_, count_ and the other fields as they were, since they are
        // assigned only after the commit.
        if (!made) {
            message_ = made.error().message;
            return Handled(true);
        }
        // The copies of the captured elements lead; the edges of copied faces follow.
        const std::size_t leading = std::min(made->size(), session_.GetElements().size());
        // Only the leading copies are selected, but all results go into copies so that the next
        // change also erases the edges that came with faces.
        selected.insert(selected.end(), made->begin(), made->begin() + static_cast<std::ptrdiff_t>(leading));
        copies.insert(copies.end(), made->begin(), made->end());
    }
    // The flag is false for the first copy and true when replacing one, which separates a new
    // commit from an amendment.
    auto changes = CommitOrAmend(*operation, state_ == kCopied, session_.GetContext().GetRevision());
    if (!changes) return std::unexpected(changes.error());

    copies_ = std::move(copies);
    document.selection->Clear();
    for (const model::DrawingElement& copy : selected) {
        if (auto added = document.selection->Add(copy); !added) {
            return std::unexpected(ToolError::FromModelError(added.error()));
        }
    }
    // Tells the session about this commit, because later handlers test IsCurrent before they
    // accept a typed value.
    session_.RecordCommit(document);
    last_offset_ = offset;
    // Kept so that the next typed length runs the same way. CompleteMove has already turned away
    // offsets of 1e-9 or less, so the length is not zero.
    typed_direction_ = offset / Length(offset);
    count_ = count;
    divide_ = divide;
    state_ = kCopied;
    value_.text.clear();
    message_.clear();
    typed_destination_.reset();
    context.view->ClearInferenceLock();
    context.view->SetStatusText("");
    shift_lock_ = false;
    return ToolResponse(true, std::move(*changes), MakePointReport());
}

ToolResult MoveTool::OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, std::uint32_t modifiers) {
    if (rotate_.IsEngaged()) return rotate_.OnKeyDown(context, key, repeat, modifiers);
    if (!session_.IsCurrent(context)) {
        Reset(*context.view);
        return ToolResponse();
    }
    if (key == ToolKey::kBackspace && state_ != kChoosing) {
        value_.Backspace();
        UpdateTypedDestination(context);
        // Pointer moves made while typing only stored their position, so the point is picked again
        // once the text is gone.
        if (value_.text.empty()) {
            if (auto updated = UpdateInputPoint(context, pointer_position_); !updated) {
                return std::unexpected(updated.error());
            }
        }
        return Report();
    }
    if (key == ToolKey::kEnter && state_ != kChoosing) {
        // A held Enter is consumed but does not commit again.
        if (repeat) return Handled(true);
        return CompleteMove(context);
    }
    // Past this point there is no typed text and no finished copy, so the Ctrl toggle and the
    // locks cannot alter a value being entered.
    if (repeat || state_ == kCopied || !value_.text.empty()) return ToolResponse();
    if (key == ToolKey::kCtrl) {
        if (lone_vertex_) {
            message_ = kVertexCopy;
        } else {
            // Works in mid-move too: the reference and captured elements stay, and only the branch
            // taken in CompleteMove changes.
            copy_ = !copy_;
            message_.clear();
        }
        return Handled(true);
    }
    switch (HandleLockKeyDown(shift_lock_, *context.view, key, input_point_)) {
        case LockKeyResult::kShift:
            return Handled(true);
        case LockKeyResult::kArrow:
            // The pointer has not moved but the lock has changed, so the point is picked again at
            // the stored position to follow it.
            if (auto updated = UpdateInputPoint(context, pointer_position_); !updated) {
                return std::unexpected(updated.error());
            }
            return Report();
        case LockKeyResult::kNone:
            break;
    }
    return ToolResponse();
}

ToolResult MoveTool::OnKeyUp(const ToolContext& context, ToolKey key, std::uint32_t modifiers) {
    if (rotate_.IsEngaged()) return rotate_.OnKeyUp(context, key, modifiers);
    // Consumes the release as well, matching the press that OnKeyDown handled in these states.
    if (key == ToolKey::kBackspace && state_ != kChoosing) return Handled(true);
    return Handled(HandleLockKeyUp(shift_lock_, *context.view, key));
}

void MoveTool::DrawOverlay(const ToolContext& context) {
    if (rotate_.IsEngaged()) {
        rotate_.DrawOverlay(context);
        return;
    }
    viewport::View& view = *context.view;
    if (!session_.IsCurrent(context)) {
        Reset(view);
        return;
    }
    if (state_ == kCopied) return;
    if (state_ == kChoosing) {
        // Recomputed at each draw, because the view or the model can change without a pointer
        // move.
        UpdateRotateGrips(context, pointer_position_);
        DrawRotateGrips(view);
    }
    std::optional<Point> destination;
    if (!value_.text.empty()) {
        // Empty while the text is not usable; the line and the preview are then left out and only
        // the reference is drawn.
        destination = typed_destination_;
    } else if (input_point_.IsValid()) {
        destination = input_point_.GetPosition();
    }
    if (state_ == kMoving && reference_) {
        if (destination) {
            view.SetOverlayColor(InferenceColor(input_point_, view));
            view.SetOverlayLineWidth(1.5f);
            view.SetOverlayLinePattern(drawing::kSolid);
            const std::array<Point, 2> line{reference_->GetPosition(), *destination};
            view.DrawSegments(line);
            view.SetOverlayColor(kPendingColor);
            view.SetOverlayLinePattern(drawing::kDashed);
            // Uses the world offset directly, unlike the committed copies, whose offset goes
            // through LocalTranslation.
            session_.DrawPreview(view, cgmath::Affine3<double>::Translation(*destination - reference_->GetPosition()),
                                 copy_);
        }
        reference_->Draw(view);
    }
    if (value_.text.empty() && input_point_.ShouldDraw()) input_point_.Draw(view);
}

std::string_view MoveTool::StatusText() const {
    if (rotate_.IsEngaged()) return rotate_.StatusText();
    // A message takes precedence over the state's normal text until it is cleared by a later
    // update or reset.
    if (!message_.empty()) return message_;
    switch (state_) {
        case kChoosing:
            return copy_ ? "Move Copy: select geometry or click an edge, face, or object, then choose its reference point."
                         : "Select geometry, then click a reference point. Or click geometry to move it. Ctrl (Option "
                           "on Mac) toggles Copy.";
        case kMoving:
            return copy_ ? "Move Copy: click the destination or type a distance. Ctrl (Option on Mac) toggles Copy; Esc "
                           "cancels."
                         : "Click the destination or type a distance and Enter. Esc cancels; Shift or arrows lock "
                           "inference. Ctrl (Option on Mac) toggles Copy.";
        case kCopied:
            return "Move Copy: type a distance, xN to repeat, or /N to divide. Click to start another move; Esc "
                   "finishes.";
    }
    return "";
}

ToolHint MoveTool::Hint() const {
    if (rotate_.IsEngaged()) return rotate_.Hint();
    if (!message_.empty()) return {message_, {}};
    switch (state_) {
        case kChoosing:
            return {"Click a reference point to move; drag a red grip to rotate.", kChoosingKeys};
        case kMoving:
            return {"Click destination or type distance.", kMovingKeys};
        case kCopied:
            return {"Type distance, xN to repeat, or /N to divide; click to move again.", kCopiedKeys};
    }
    return {};
}

std::string_view MoveTool::ValueLabel() const {
    if (rotate_.IsEngaged()) return rotate_.ValueLabel();
    return copy_ ? "Copy distance" : "Distance";
}

std::string MoveTool::ValueText() const {
    if (rotate_.IsEngaged()) return rotate_.ValueText();
    if (state_ == kChoosing) return "";
    if (!value_.text.empty()) return value_.text;
    // Shows the full committed offset even after /N, not the spacing between neighbouring copies.
    if (state_ == kCopied) return value_.FormatLength(Length(last_offset_));
    if (input_point_.IsValid() && reference_) {
        return value_.FormatLength(Length(input_point_.GetPosition() - reference_->GetPosition()));
    }
    return "";
}

bool MoveTool::CapturesKeyboard() const {
    if (rotate_.IsEngaged()) return rotate_.CapturesKeyboard();
    // Keys are claimed only once something has been typed; choosing never claims them.
    return state_ != kChoosing && !value_.text.empty();
}

}  // namespace tools
