/*
 * Scales the current selection by dragging grips on its bounding box or by typing factors,
 * percentages or lengths. Work moves from kChoosing, where a grip is hovered, to kScaling once a
 * press picks one, and to kCommitted after the model is changed. The input handlers go through
 * PrepareGrips first, because the bounds, grips and elements come from the capture held in
 * session_. Pointer and typed input both end in scale_, which ComputeScaleTransform turns into one
 * world transform shared by the overlay preview and by Commit. Typed text takes precedence: while
 * value_.text is not empty, pointer movement leaves scale_ alone.
 */
#include "tools/ScaleTool.h"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "drawing/OverlayPrimitive.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/Selection.h"
#include "tools/InputPointReport.h"
#include "tools/LengthParsing.h"
#include "tools/PickedElement.h"
#include "tools/PointerGesture.h"
#include "tools/TransformOverlay.h"
#include "tools/ToolOperation.h"
#include "viewport/PickHelper.h"
#include "viewport/View.h"

namespace tools {
namespace {

using Point = ScaleTool::Point;

// An axis of the box shorter than this (metres) is flat.
constexpr double kFlatExtent = 1e-9;
// Typed factors must lie within these magnitudes.
constexpr double kMinFactor = 1e-9;
constexpr double kMaxFactor = 1e9;
// A grip is found within this many pixels; grips within kGripTie of each other go to the one nearer the eye.
constexpr double kGripReach = 11;
constexpr double kGripTie = 0.1;

constexpr drawing::Color kBoxColor{1, 0.8f, 0, 1};
constexpr drawing::Color kActiveGripColor{0.9f, 0.1f, 0.1f, 1};
constexpr drawing::Color kGripColor{0.1f, 0.8f, 0.15f, 1};
constexpr drawing::Color kGripBorderColor{0.1f, 0.2f, 0.1f, 1};
constexpr float kActiveGripSize = 10;
constexpr float kGripSize = 8;

constexpr std::string_view kBadScale =
    "Enter a nonzero scale, percentage, or dimension with units; separate axis values with commas.";
constexpr std::string_view kZeroScale = "Scale cannot be zero.";

constexpr std::array<KeyHint, 4> kScalingKeys{{
    {"ENTER", "", "", "Apply value"},
    {"SHIFT", "", "", "Toggle uniform"},
    {"CTRL", "", "", "Toggle center"},
    {"ESC", "", "", "Cancel"},
}};
constexpr std::array<KeyHint, 1> kCommittedKeys{{{"ENTER", "", "", "Apply value"}}};

// Lets loops treat x, y and z as axes 0, 1 and 2; any other index falls through to z.
double Get(const Point& p, int k) { return k == 0 ? p.x : k == 1 ? p.y : p.z; }
void Set(Point& p, int k, double value) { (k == 0 ? p.x : k == 1 ? p.y : p.z) = value; }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// Succeeds only when the whole text is a number, so "25mm" yields nothing and the caller can go on
// to try it as a length. from_chars accepts neither a leading plus nor surrounding spaces, which
// is why the caller strips both first. It can also read "inf" and "nan", so the result still needs
// a finiteness check.
std::optional<double> ParsePlainNumber(std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Draws two filled squares in screen space, the larger border first so the fill covers its middle.
// With size 8 the half widths are 5 and 4, leaving a one-pixel rim. A point that does not project
// into the view is skipped.
void DrawGripMarker(viewport::View& view, const Point& point, const drawing::Color& color, float size) {
    const std::optional<cgmath::Point2<float>> s = ProjectToView(view, point);
    if (!s) return;
    auto square = [&](float q, const drawing::Color& fill) {
        const std::array<cgmath::Point2<float>, 6> triangles{
            cgmath::Point2<float>{s->x - q, s->y - q}, {s->x + q, s->y - q}, {s->x + q, s->y + q},
            {s->x - q, s->y - q},                      {s->x + q, s->y + q}, {s->x - q, s->y + q}};
        view.SetOverlayColor(fill);
        view.DrawScreenPrimitive(drawing::kTriangles, triangles);
    };
    square(size / 2 + 1, kGripBorderColor);
    square(size / 2, color);
}

}  // namespace

// Returns the tool to kChoosing with no capture, so the next PrepareGrips call captures the
// selection afresh. active_grip_ keeps its old value, which is harmless to readers of it because
// they run only after a press has picked a new one.
void ScaleTool::Reset(viewport::View& view) {
    session_.Reset();
    grips_.clear();
    state_ = kChoosing;
    pressed_ = picked_on_press_ = about_center_ = uniform_toggled_ = false;
    hovered_ = -1;
    scale_ = committed_scale_ = {1, 1, 1};
    value_.text.clear();
    message_.clear();
    input_point_.Clear();
    view.ClearInferenceLock();
    view.SetStatusText("");
}

void ScaleTool::OnDeactivate(const ToolContext& context) { Reset(*context.view); }
void ScaleTool::Cancel(const ToolContext& context, CancelReason) { Reset(*context.view); }
// Dropping the press keeps a later button release from committing; the capture, the state and any
// typed text stay as they are.
void ScaleTool::OnSuspend(const ToolContext&) { pressed_ = false; }

// Makes sure a current capture with bounds and grips exists, and returns false when there is
// nothing to scale. A stale session resets the whole tool rather than only the grips, since the
// scale and typed text belong to the old capture. An existing capture returns early, so calling
// this from each event is cheap and keeps grip indices such as hovered_ stable.
bool ScaleTool::PrepareGrips(const ToolContext& context) {
    if (!session_.IsCurrent(context)) {
        Reset(*context.view);
        return false;
    }
    if (session_.HasCapture()) return true;
    if (context.document->selection->GetElements().empty()) return false;
    session_.Capture(context, std::nullopt);
    if (!session_.ComputeBounds(*context.view, true)) {
        Reset(*context.view);
        return false;
    }
    const Point extent = session_.GetBounds().max - session_.GetBounds().min;
    grips_.clear();
    // Each grip is a direction with components -1, 0 or 1, so a full box gets 27 - 1 = 26 grips:
    // corners, edge middles and face centers. Directions along a flat axis are left out, as they
    // would coincide with others and give a zero extent to divide by. A box flat in z keeps only
    // the 8 grips with z = 0.
    for (int g0 = -1; g0 <= 1; ++g0) {
        for (int g1 = -1; g1 <= 1; ++g1) {
            for (int g2 = -1; g2 <= 1; ++g2) {
                if (g0 == 0 && g1 == 0 && g2 == 0) continue;
                const Point g{static_cast<double>(g0), static_cast<double>(g1), static_cast<double>(g2)};
                bool on_flat_axis = false;
                for (int k = 0; k < 3; ++k) on_flat_axis = on_flat_axis || (Get(g, k) != 0 && Get(extent, k) < kFlatExtent);
                if (!on_flat_axis) grips_.push_back(g);
            }
        }
    }
    return true;
}

// Maps a grip direction to a point in the coordinates of the bounds frame, not the world. For a
// box from 0 to 4 in x, the center and half extent are both 2, so -1, 0 and 1 give 0, 2 and 4.
Point ScaleTool::BoxPoint(const Point& grip) const {
    const cgmath::BBox3<double>& box = session_.GetBounds();
    const Point center = box.Center();
    const Point half = (box.max - box.min) * 0.5;
    return {center.x + grip.x * half.x, center.y + grip.y * half.y, center.z + grip.z * half.z};
}

Point ScaleTool::GripPosition(std::size_t index) const {
    return session_.GetBoundsFrame().TransformPoint(BoxPoint(grips_[index]));
}

// The point that stays fixed while scaling, in bounds frame coordinates: the box center, or the
// grip directly opposite the active one. Grip (1, 0, 0) is thus held at the center of the face at
// (-1, 0, 0).
Point ScaleTool::Anchor() const {
    if (about_center_) return session_.GetBounds().Center();
    return BoxPoint(active_grip_ * -1.0);
}

// Axes come out in x, y, z order, which is the order in which typed comma-separated values are
// assigned and shown.
std::vector<int> ScaleTool::ActiveAxes() const {
    std::vector<int> axes;
    for (int k = 0; k < 3; ++k) {
        if (Get(active_grip_, k) != 0) axes.push_back(k);
    }
    return axes;
}

// A grip counts as a corner when it moves along each axis that is not flat, so (1, 1, 0) is a
// corner of a box flat in z. Corners scale uniformly and other grips stretch; the toggle inverts
// whichever default applies.
bool ScaleTool::IsUniform() const {
    const Point extent = session_.GetBounds().max - session_.GetBounds().min;
    bool corner = true;
    for (int k = 0; k < 3; ++k) corner = corner && (Get(active_grip_, k) != 0 || Get(extent, k) <= kFlatExtent);
    return corner != uniform_toggled_;
}

// Scales about the anchor in the bounds frame, then carries the result to world space. The
// translation a - s * a keeps the anchor still: with a.x = 2 and a factor of 3 it is -4, so x = 2
// maps to 6 - 4 = 2, and x = 5 maps to 15 - 4 = 11, three times as far from the anchor.
cgmath::Affine3<double> ScaleTool::ComputeScaleTransform() const {
    const cgmath::Affine3<double>& frame = session_.GetBoundsFrame();
    const Point a = Anchor();
    const cgmath::Affine3<double> local = cgmath::Affine3<double>::FromColumns(
        {scale_.x, 0, 0}, {0, scale_.y, 0}, {0, 0, scale_.z},
        {a.x - scale_.x * a.x, a.y - scale_.y * a.y, a.z - scale_.z * a.z});
    return frame * local * frame.Inverse();
}

// Returns the index of the best grip near the pointer, or -1. Grips in front of and behind one
// another can land on almost the same pixel, so distances of 4.05 and 4.00 count as equal and the
// distance to the eye decides. The infinite starting eye distance lets the first grip in reach
// win.
int ScaleTool::FindGripAt(const viewport::View& view, cgmath::Point2<float> pointer) const {
    int best = -1;
    double best_pixels = kGripReach;
    double best_eye = std::numeric_limits<double>::infinity();
    const Point eye = view.GetCamera().GetEye();
    for (std::size_t i = 0; i < grips_.size(); ++i) {
        const Point world = GripPosition(i);
        const std::optional<cgmath::Point2<float>> at = ProjectToView(view, world);
        if (!at) continue;
        const double pixels = Length(*at - pointer);
        const double eye_distance = Length(world - eye);
        if (pixels < best_pixels - kGripTie || (pixels <= best_pixels + kGripTie && eye_distance < best_eye)) {
            best = static_cast<int>(i);
            best_pixels = pixels;
            best_eye = eye_distance;
        }
    }
    return best;
}

// Turns the pointer position into a factor t along the line from the anchor to the active grip: 0
// is the anchor, 1 the grip's original place, 2 twice as far, and a negative value mirrors. Where
// no usable factor can be found, scale_ keeps its last value.
void ScaleTool::UpdateFromPointer(const ToolContext& context, cgmath::Point2<float> pointer) {
    // Stored before the early returns so that OnKeyDown can recompute from the latest position
    // after a toggle or after the typed text is erased.
    last_pointer_ = pointer;
    if (state_ == kCommitted || !value_.text.empty()) return;
    viewport::View& view = *context.view;
    if (state_ == kChoosing) {
        hovered_ = FindGripAt(view, pointer);
        return;
    }
    const cgmath::Affine3<double>& frame = session_.GetBoundsFrame();
    const Point anchor = frame.TransformPoint(Anchor());
    const Point grip = frame.TransformPoint(BoxPoint(active_grip_));
    const Point u = grip - anchor;
    const std::optional<cgmath::Point2<float>> anchor_at = ProjectToView(view, anchor);
    const std::optional<cgmath::Point2<float>> grip_at = ProjectToView(view, grip);
    if (!anchor_at || !grip_at) return;
    const cgmath::Point2<float> v = *grip_at - *anchor_at;
    const double l = Dot(v, v);
    // With less than a pixel between anchor and grip on screen, the line points almost straight at
    // the eye and pointer movement says nothing about t. Passing this test also means that u is
    // not zero, which the divisions below rely on.
    if (l < 1) return;
    // A first estimate made on screen, kept if no better one follows. With the anchor at (100,
    // 100), the grip at (300, 100) and the pointer at (400, 150), t is 300 * 200 / 40000 = 1.5.
    double t = Dot(pointer - *anchor_at, v) / l;
    if (auto ray = view.GetPickRay(pointer)) {
        const double q = Dot(u, u);
        const double r = Dot(u, ray->direction);
        const Point w = ray->origin - anchor;
        // Takes the point on the anchor line closest to the pick ray, a formula that holds for a
        // unit ray direction. The denominator nears zero as the two become parallel, hence the
        // test relative to q. For u = (2, 0, 0) and a ray from (3, 0, 10) straight down z, with
        // the anchor at the origin, t = 6 / 4 = 1.5.
        if (q - r * r > q * 1e-10) t = (Dot(u, w) - r * Dot(ray->direction, w)) / (q - r * r);
    }
    // A picked point with no freedom left overrides both estimates. It is projected onto the
    // anchor line, so the scaled grip lines up with that point even when the point lies off the
    // line.
    if (input_point_.Pick(view, *session_.GetContext().GetPath(), pointer) && input_point_.IsValid() &&
        input_point_.GetDegreesOfFreedom() == 0) {
        t = Dot(input_point_.GetPosition() - anchor, u) / Dot(u, u);
    }
    if (!std::isfinite(t)) return;
    // Starting again from 1 keeps axes that are no longer driven from holding an old factor after
    // uniform scaling is switched off.
    scale_ = {1, 1, 1};
    if (IsUniform()) {
        scale_ = {t, t, t};
    } else {
        for (int k : ActiveAxes()) Set(scale_, k, t);
    }
    message_.clear();
}

ToolResult ScaleTool::OnPointerMove(const ToolContext& context, std::uint32_t, cgmath::Point2<float> position) {
    if (context.document && PrepareGrips(context)) UpdateFromPointer(context, position);
    return Handled(true);
}

// A press after a commit starts over with a new capture. With nothing selected, the press selects
// the element under the pointer and returns before pressed_ is set, so its release does not go on
// to commit.
ToolResult ScaleTool::OnLeftDown(const ToolContext& context, std::uint32_t, cgmath::Point2<float> position) {
    if (!context.document) return ToolResponse();
    if (state_ == kCommitted) Reset(*context.view);
    if (!PrepareGrips(context)) {
        auto selected = SelectElementUnder(context, position);
        if (!selected) return std::unexpected(selected.error());
        if (*selected) PrepareGrips(context);
        return Handled(true);
    }
    UpdateFromPointer(context, position);
    press_position_ = position;
    pressed_ = true;
    // Recorded before the state changes below, so that the release can tell the press that chose
    // the grip from a later press that finishes the scale.
    picked_on_press_ = state_ == kChoosing;
    if (state_ == kChoosing && hovered_ >= 0) {
        active_grip_ = grips_[static_cast<std::size_t>(hovered_)];
        state_ = kScaling;
        scale_ = {1, 1, 1};
    }
    return Handled(true);
}

// Supports both ways of working: press, drag and release commits at once, while a plain click on a
// grip leaves it active until a second click commits. Only a release that ends the picking click
// itself is held back.
ToolResult ScaleTool::OnLeftUp(const ToolContext& context, std::uint32_t, cgmath::Point2<float> position) {
    const bool was_pressed = pressed_;
    pressed_ = false;
    if (!was_pressed || !context.document || !PrepareGrips(context)) return ToolResponse();
    UpdateFromPointer(context, position);
    if (state_ == kScaling && (!picked_on_press_ || !IsClick(press_position_, position))) return Commit(context);
    return Handled(true);
}

// Reads value_.text into scale_. Empty text succeeds and leaves the pointer's scale in place; a
// bad entry sets the message and leaves scale_ unchanged. Parsing works on local values until the
// whole list is accepted, so a half-valid list never applies in part.
bool ScaleTool::ParseTypedScale(const ToolContext& context) {
    if (value_.text.empty()) return true;
    const std::vector<int> active = ActiveAxes();
    const cgmath::Affine3<double>& frame = session_.GetBoundsFrame();
    const Point extent = session_.GetBounds().max - session_.GetBounds().min;
    std::vector<double> values;
    bool ok = true;
    std::string_view rest = value_.text;
    while (ok) {
        const std::size_t comma = rest.find(',');
        std::string_view field = Trim(rest.substr(0, comma));
        const bool percentage = !field.empty() && field.back() == '%';
        if (percentage) field.remove_suffix(1);
        if (!field.empty() && field.front() == '+') field.remove_prefix(1);
        std::optional<double> value = ParsePlainNumber(field);
        if (value && percentage) *value /= 100;
        if (!value) {
            // Also guards the lookup in active below, since a length needs an axis to be measured
            // against. A percentage cannot be a length, so it fails here.
            if (percentage || values.size() >= active.size()) {
                ok = false;
                break;
            }
            auto length = ParseLength(field, context.document->model->GetLengthUnit());
            if (!length) {
                ok = false;
                break;
            }
            // The extent is measured after the frame's transform, so the typed length is compared
            // with the size in the world. On an axis 4 m long, "6m" gives 1.5. In uniform mode the
            // length refers to the first active axis and the resulting factor applies to all
            // three. The extent is not flat, because PrepareGrips makes no grip along a flat axis.
            Point along{};
            const int axis = active[values.size()];
            Set(along, axis, Get(extent, axis));
            value = *length / Length(frame.TransformVector(along));
        }
        // Compares magnitudes, so a negative factor passes and mirrors, while zero, inf and nan
        // are refused.
        if (!std::isfinite(*value) || std::abs(*value) < kMinFactor || std::abs(*value) > kMaxFactor) {
            ok = false;
            break;
        }
        values.push_back(*value);
        if (comma == std::string_view::npos) break;
        rest = rest.substr(comma + 1);
    }
    Point scale{1, 1, 1};
    // One value serves all the driven axes; otherwise there must be exactly one per active axis,
    // and uniform scaling refuses a list. For grip (1, 0, 1) without the toggle, "2, 50%" gives
    // (2, 1, 0.5).
    if (ok && values.size() == 1) {
        if (IsUniform()) {
            scale = {values[0], values[0], values[0]};
        } else {
            for (int k : active) Set(scale, k, values[0]);
        }
    } else if (ok && !IsUniform() && values.size() == active.size()) {
        for (std::size_t i = 0; i < active.size(); ++i) Set(scale, active[i], values[i]);
    } else {
        ok = false;
    }
    if (!ok) {
        message_ = kBadScale;
        return false;
    }
    scale_ = scale;
    message_.clear();
    return true;
}

// The character stays in the text even when parsing fails, so an unfinished entry can be
// completed; until then the message explains the problem and the last good scale stays on show.
// Typing is also taken after a commit, to adjust it.
ToolResult ScaleTool::OnText(const ToolContext& context, std::uint32_t code_point) {
    if (!context.document || !PrepareGrips(context) || state_ == kChoosing || !value_.AcceptsCharacter(code_point)) {
        return ToolResponse();
    }
    value_.Append(code_point);
    ParseTypedScale(context);
    return Handled(true);
}

ToolResult ScaleTool::OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, std::uint32_t) {
    if (!context.document || !PrepareGrips(context)) return ToolResponse();
    if (key == ToolKey::kEnter && !repeat) return Commit(context);
    // Erasing the last character drops the typed scale and returns to the committed one, which is
    // (1, 1, 1) before the first commit. While scaling, the pointer then takes over again; after a
    // commit UpdateFromPointer does nothing and the committed scale stays.
    if (key == ToolKey::kBackspace && !value_.text.empty()) {
        value_.Backspace();
        if (!value_.text.empty()) {
            ParseTypedScale(context);
        } else {
            message_.clear();
            scale_ = committed_scale_;
            UpdateFromPointer(context, last_pointer_);
        }
        return Handled(true);
    }
    // Key repeat is ignored so that holding Shift or Ctrl does not flip the mode back and forth.
    // The toggles are also refused while text is present, as the factor is then not the pointer's
    // to recompute.
    if (repeat || state_ == kCommitted || !value_.text.empty()) return ToolResponse();
    if (key == ToolKey::kShift) {
        uniform_toggled_ = !uniform_toggled_;
    } else if (key == ToolKey::kCtrl) {
        about_center_ = !about_center_;
    } else {
        return ToolResponse();
    }
    UpdateFromPointer(context, last_pointer_);
    return Handled(true);
}

// Applies scale_ to the captured elements as one model operation. It quietly does nothing when no
// grip is chosen, when the typed text is bad, or on Enter after a commit with nothing new typed.
// After a commit, a new value replaces scale_ instead of multiplying it, and the operation is
// handled as a revision of the earlier one.
ToolResult ScaleTool::Commit(const ToolContext& context) {
    if (!PrepareGrips(context) || state_ == kChoosing || (state_ == kCommitted && value_.text.empty()) ||
        !ParseTypedScale(context)) {
        return Handled(true);
    }
    // Typed factors have passed this limit already; a pointer dragged onto the anchor gives a
    // factor near zero, which would flatten the elements and leave a transform with no inverse.
    if (std::abs(scale_.x) < kMinFactor || std::abs(scale_.y) < kMinFactor || std::abs(scale_.z) < kMinFactor) {
        message_ = kZeroScale;
        return Handled(true);
    }
    const DocumentAccess& document = *context.document;
    auto operation = document.model->BeginOperation("Scale");
    if (!operation) return std::unexpected(ToolError::FromModelError(operation.error()));
    const std::uint64_t revision = session_.GetContext().GetRevision();
    if (auto restored = RestoreIfRevising(*operation, state_ == kCommitted, revision); !restored) {
        return std::unexpected(restored.error());
    }
    // The scale is expressed in world space but the entities are transformed in their own space,
    // so it is wrapped: out to the world, scale, and back.
    const cgmath::Affine3<double>& world = session_.GetContext().GetTransform();
    const model::Entities entities = session_.GetContext().GetPath()->GetEntities();
    // A refused transform is shown as a message and returns before CommitOrAmend, leaving the
    // state as it was so the user can try another value.
    if (auto scaled = entities.TransformEntities(*operation, session_.GetElements(),
                                                 world.Inverse() * ComputeScaleTransform() * world);
        !scaled) {
        message_ = scaled.error().message;
        return Handled(true);
    }
    auto changes = CommitOrAmend(*operation, state_ == kCommitted, revision);
    if (!changes) return std::unexpected(changes.error());
    session_.RecordCommit(document);
    state_ = kCommitted;
    pressed_ = false;
    // This is the value that Backspace falls back to. Clearing the text below is what makes a
    // second Enter do nothing.
    committed_scale_ = scale_;
    value_.text.clear();
    message_.clear();
    return ToolResponse(true, std::move(*changes));
}

void ScaleTool::DrawOverlay(const ToolContext& context) {
    if (!context.document || !PrepareGrips(context)) return;
    viewport::View& view = *context.view;
    // The preview starts from the captured bounds in both later states, so after a commit the box
    // and grips are still drawn at their scaled places.
    const cgmath::Affine3<double> preview =
        state_ == kChoosing ? cgmath::Affine3<double>::Identity() : ComputeScaleTransform();
    const cgmath::Affine3<double>& frame = session_.GetBoundsFrame();
    const cgmath::BBox3<double>& box = session_.GetBounds();
    std::vector<Point> edges;
    edges.reserve(24);
    AppendBoxEdges(box, preview * frame, edges);
    view.SetOverlayColor(kBoxColor);
    view.SetOverlayLineWidth(1.5f);
    view.SetOverlayLinePattern(drawing::kSolid);
    view.DrawSegments(edges);
    for (std::size_t i = 0; i < grips_.size(); ++i) {
        bool active = false;
        // While scaling, the grip opposite is lit too, as it is the fixed point, unless scaling is
        // about the center. In the other states hovered_ decides; it is not updated after a grip
        // is picked, so that grip stays lit after a commit.
        if (state_ == kScaling) {
            active = grips_[i] == active_grip_ || (!about_center_ && grips_[i] == active_grip_ * -1.0);
        } else {
            active = static_cast<int>(i) == hovered_;
        }
        DrawGripMarker(view, preview.TransformPoint(GripPosition(i)), active ? kActiveGripColor : kGripColor,
                       active ? kActiveGripSize : kGripSize);
    }
    // The center is the fixed point here, so it needs no preview transform.
    if (state_ == kScaling && about_center_) {
        DrawGripMarker(view, frame.TransformPoint(box.Center()), kActiveGripColor, kActiveGripSize);
    }
    if (state_ == kScaling) {
        view.SetOverlayColor(kPendingColor);
        view.SetOverlayLinePattern(drawing::kDashed);
        session_.DrawPreview(view, preview, false);
    }
}

// A pending message, such as a parse failure, hides the guidance for the current state until it is
// cleared.
std::string_view ScaleTool::StatusText() const {
    if (!message_.empty()) return message_;
    switch (state_) {
        case kChoosing:
            return "Select an object or a scale grip. Corner grips scale uniformly; edge and face grips stretch.";
        case kScaling:
            return "Click to finish or type a scale or dimension. Shift toggles uniform; Ctrl (Option on Mac) toggles "
                   "center. Esc cancels.";
        case kCommitted:
            return "Type to adjust the scale, or choose another grip.";
    }
    return "";
}

ToolHint ScaleTool::Hint() const {
    if (!message_.empty()) return {message_, {}};
    switch (state_) {
        case kChoosing:
            return {"Select an object or grip. Corners scale uniformly; edges and faces stretch.", {}};
        case kScaling:
            return {"Click to finish or type scale / dimension.", kScalingKeys};
        case kCommitted:
            return {"Type to adjust scale, or choose another grip.", kCommittedKeys};
    }
    return {};
}

std::string_view ScaleTool::ValueLabel() const { return "Scale"; }

// Shows the raw text while typing, otherwise the current factors in the order ParseTypedScale
// reads them. Grip (1, 0, 1) stretched by 1.5 shows "1.500, 1.500"; in uniform mode one number
// stands for all the axes.
std::string ScaleTool::ValueText() const {
    if (!value_.text.empty()) return value_.text;
    if (state_ == kChoosing) return "";
    std::string text;
    for (int k : ActiveAxes()) {
        if (!text.empty()) text += ", ";
        text += fmt::format("{:.3f}", Get(scale_, k));
        if (IsUniform()) break;
    }
    return text;
}

bool ScaleTool::CapturesKeyboard() const { return !value_.text.empty(); }

}  // namespace tools
