/*
 * Draws circles and regular polygons from a center and a radius, both outlined as closed loops of
 * straight edges. The first click stores the center and captures the context; the radius then
 * comes from the pointer or from typed text. While text is present it rules: picking pauses and
 * the preview is built from typed_. Polygons also take a side count, typed with a trailing s or
 * stepped with plus and minus. CommitShape inserts the previewed vertices in one operation and
 * resets the tool, and a changed context discards the unfinished shape.
 */
#include "tools/RadialDrawingTool.h"

#include <array>
#include <charconv>
#include <cmath>
#include <tuple>

#include "cgmath/Tolerance.h"
#include "tools/DrawingSupport.h"
#include "tools/PointerGesture.h"
#include "tools/PreviewStyle.h"
#include "viewport/View.h"

namespace tools {
namespace {

using P3 = cgmath::Point3<double>;

constexpr std::uint32_t kCircleSides = 24;
constexpr std::uint32_t kPolygonSides = 6;
// Both ParseSideCount and the plus and minus keys keep to these bounds, so side_count_ stays
// between 3 and 360.
constexpr std::uint32_t kFewestSides = 3;
constexpr std::uint32_t kMostSides = 360;
// 2 pi as the vertex angles use it.
constexpr double kFullTurn = 6.283185307179586;

constexpr std::string_view kBadRadius = "Enter a positive radius, e.g. 2m or 50cm.";
constexpr std::string_view kRadiusOutOfRange = "The radius is outside the supported geometry range.";
constexpr std::string_view kBadSides = "Enter 3 to 360 sides, e.g. 5s.";
constexpr std::string_view kPressEnterForSides = "Press Enter to set the side count (3 to 360).";
constexpr std::string_view kSidesBeforeCentre = "Set sides with 5s and Enter, then click the center.";

constexpr std::array<KeyHint, 2> kCircleKeys{{{"ENTER", "", "", "Apply value"}, {"ESC", "", "", "Cancel"}}};
constexpr std::array<KeyHint, 3> kPolygonIdleKeys{
    {{"ENTER", "", "", "Apply value"}, {"+", "", "", "More sides"}, {"-", "", "", "Fewer sides"}}};
constexpr std::array<KeyHint, 4> kPolygonKeys{{{"ENTER", "", "", "Apply value"},
                                               {"+", "", "", "More sides"},
                                               {"-", "", "", "Fewer sides"},
                                               {"ESC", "", "", "Cancel"}}};

}  // namespace

// A face under the point decides the plane; elsewhere the plane of the context's first two axes is
// used.
P3 RadialPlaneNormal(const viewport::InputPoint& point, const model::InstancePath& path) {
    if (const std::optional<P3> face = FaceNormalAt(point)) return *face;
    const auto axes = ContextAxes(path);
    return AxisPlaneNormal(axes[0], axes[1]);
}

std::optional<std::vector<P3>> RadialVertices(const P3& centre, const P3& u, const P3& v, double radius,
                                              std::uint32_t sides) {
    // Rejecting zero sides here also protects the back() and front() reads after the loop.
    if (!std::isfinite(radius) || radius <= cgmath::kLengthTolerance || sides == 0) return std::nullopt;
    std::vector<P3> vertices;
    vertices.reserve(sides);
    for (std::uint32_t i = 0; i < sides; ++i) {
        // Vertex 0 lies along u and later ones turn toward v. With 4 sides and radius 2 the
        // offsets are 2u, 2v, -2u and -2v, apart from rounding.
        const double angle = static_cast<double>(i) * kFullTurn / static_cast<double>(sides);
        const P3 p = centre + u * (radius * std::cos(angle)) + v * (radius * std::sin(angle));
        if (!IsFinite(p)) return std::nullopt;
        // Many sides on a small radius can bring neighbors within tolerance; the whole outline is
        // refused rather than given edges of no length.
        if (!vertices.empty() && Distance(p, vertices.back()) <= cgmath::kLengthTolerance) return std::nullopt;
        vertices.push_back(p);
    }
    // The loop has not compared the closing edge. The first vertex is not repeated at the end, so
    // callers that draw must close the outline themselves.
    if (Distance(vertices.back(), vertices.front()) <= cgmath::kLengthTolerance) return std::nullopt;
    return vertices;
}

// Accepts an optional minus, digits and a final s: "5s" gives 5, while "2s", "361s" and "-5s" fail
// the range check and "5.5s" fails the digit check. A number too large for the integer fails in
// from_chars.
std::optional<std::uint32_t> ParseSideCount(std::string_view text) {
    if (text.empty() || (text.back() != 's' && text.back() != 'S')) return std::nullopt;
    const std::string_view number = text.substr(0, text.size() - 1);
    const std::string_view digits = !number.empty() && number.front() == '-' ? number.substr(1) : number;
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
    if (value < static_cast<std::int32_t>(kFewestSides) || value > static_cast<std::int32_t>(kMostSides)) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

RadialDrawingTool::RadialDrawingTool(Kind kind)
    : kind_(kind), side_count_(kind == kCircle ? kCircleSides : kPolygonSides) {}

// Looks at the suffix alone, so "s" or "999s" also counts and is left for ParseSideCount to refuse
// on Enter.
bool RadialDrawingTool::TextIsSideCount() const {
    return IsPolygon() && !value_.text.empty() && (value_.text.back() == 's' || value_.text.back() == 'S');
}

// The side count is kept, so the next polygon starts with the one last chosen.
void RadialDrawingTool::Reset(const ToolContext& context) {
    swallowed_ = 0;
    centre_.reset();
    captured_.Clear();
    value_.text.clear();
    message_.clear();
    typed_.reset();
    current_.Clear();
    pressed_ = false;
    ClearViewFeedback(context);
}

bool RadialDrawingTool::EnsureContext(const ToolContext& context) {
    if (captured_.IsCurrent(context)) return true;
    Reset(context);
    return false;
}

std::expected<void, ToolError> RadialDrawingTool::PickAt(const ToolContext& context, cgmath::Point2<float> position) {
    // Recorded even while text blocks picking, so that a later pick can resume from the latest
    // pointer position.
    pointer_position_ = position;
    if (!EnsureContext(context) || !value_.text.empty()) return {};
    message_.clear();
    viewport::View& view = *context.view;
    const model::InstancePath& path = *context.document->path;
    auto picked = centre_ ? current_.PickFrom(view, path, position, *centre_) : current_.Pick(view, path, position);
    if (!picked) {
        view.SetStatusText("");
        return std::unexpected(ToolError::InvalidInput(picked.error()));
    }
    if (centre_ && current_.IsValid()) {
        const P3 n = RadialPlaneNormal(*centre_, path);
        // Keeps the radius point in the plane through the center. With the center at the origin,
        // normal (0,0,1) and a pick at (3,4,2), the height of 2 would stretch the radius to about
        // 5.39 and tilt a polygon, so the point is forced onto the plane.
        if (std::abs(Dot(current_.GetPosition() - centre_->GetPosition(), n)) > cgmath::kLengthTolerance) {
            auto forced = ForceOntoPlane(view, path, position, centre_->GetPosition(), n, current_);
            if (!forced) {
                view.SetStatusText("");
                return std::unexpected(forced.error());
            }
        }
    }
    view.SetStatusText(std::string(current_.GetLabel()));
    return {};
}

// Needs a center. For a polygon, u points at the current point, which puts vertex 0 under the
// pointer; with normal (0,0,1) and u (1,0,0), the second axis is (0,1,0). Circles, and polygons
// whose pointer is on the center, use the plane's own frame, which avoids normalizing a vector of
// no length.
std::pair<P3, P3> RadialDrawingTool::Frame(const model::InstancePath& path) const {
    const P3 n = RadialPlaneNormal(*centre_, path);
    if (IsPolygon() && current_.IsValid() &&
        DistanceSquared(current_.GetPosition(), centre_->GetPosition()) > cgmath::kLengthSquaredTolerance) {
        const P3 u = Normalized(current_.GetPosition() - centre_->GetPosition());
        return {u, Normalized(Cross(n, u))};
    }
    return InPlaneFrame(path, n);
}

std::optional<std::vector<P3>> RadialDrawingTool::PreviewVertices(const ToolContext& context) const {
    // Text that yields no outline gives no preview at all, instead of falling back to the
    // pointer's radius.
    if (!value_.text.empty()) return typed_;
    if (!centre_ || !current_.IsValid() || !context.IsReady()) return std::nullopt;
    const auto [u, v] = Frame(*context.document->path);
    const double radius = Distance(current_.GetPosition(), centre_->GetPosition());
    return RadialVertices(centre_->GetPosition(), u, v, radius, side_count_);
}

// Rebuilds typed_ and message_ from the text. Side counts are tested before the center because
// they may be typed without one, whereas a radius cannot be drawn until the center exists.
void RadialDrawingTool::UpdateTypedPreview(const ToolContext& context) {
    typed_.reset();
    message_.clear();
    context.view->SetStatusText("");
    if (value_.text.empty()) return;
    if (TextIsSideCount()) {
        message_ = kPressEnterForSides;
        return;
    }
    if (!centre_) {
        message_ = kSidesBeforeCentre;
        return;
    }
    const std::optional<double> radius = value_.ParsePositiveLength();
    if (!radius) {
        message_ = kBadRadius;
        return;
    }
    // Uses the axes stored at the first typed character, so the orientation holds still while the
    // number is edited.
    typed_ = RadialVertices(centre_->GetPosition(), first_vertex_direction_, second_axis_, *radius, side_count_);
    if (!typed_) message_ = kRadiusOutOfRange;
}

// A typed shape reports its first vertex with no inference kinds, since no pick produced that
// point.
std::optional<PointReport> RadialDrawingTool::MakePointReport() const {
    if (!value_.text.empty()) {
        if (typed_) return PointReport{{}, typed_->front()};
        return std::nullopt;
    }
    if (current_.IsValid()) return PointReport{current_.GetInferenceKinds(), current_.GetPosition()};
    return std::nullopt;
}

// Commits what PreviewVertices shows. Failures return before Reset, so the center and any text
// remain for another try.
ToolResult RadialDrawingTool::CommitShape(const ToolContext& context) {
    if (!EnsureContext(context) || !centre_) return ToolResponse();
    if (!value_.text.empty()) UpdateTypedPreview(context);
    const std::optional<std::vector<P3>> vertices = PreviewVertices(context);
    if (!vertices || !context.IsReady()) return ReportResponse();
    const DocumentAccess& document = *context.document;
    auto operation = document.model->BeginOperation(IsPolygon() ? "Draw polygon" : "Draw circle");
    if (!operation) return std::unexpected(ToolError::FromModelError(operation.error()));
    // The vertices were computed in world space, but the outline is inserted in the coordinates of
    // the edited context.
    const std::vector<P3> local = ToContext(*document.path, *vertices);
    if (auto inserted = InsertOutline(*document.path, *operation, local); !inserted) {
        return std::unexpected(inserted.error());
    }
    // Taken before Reset, which clears the current point and the typed vertices it reads.
    std::optional<PointReport> report = MakePointReport();
    auto changes = FinishOperation(*operation);
    if (!changes) return std::unexpected(changes.error());
    Reset(context);
    if (!*changes) return ToolResponse(true);
    return ToolResponse(true, std::move(*changes), std::move(report));
}

void RadialDrawingTool::OnDeactivate(const ToolContext& context) { Reset(context); }
// Drops just the press; center and text survive the suspension, and OnResume discards them if the
// context has changed meanwhile.
void RadialDrawingTool::OnSuspend(const ToolContext&) { pressed_ = false; }
void RadialDrawingTool::OnResume(const ToolContext& context) { EnsureContext(context); }
void RadialDrawingTool::Cancel(const ToolContext& context, CancelReason) { Reset(context); }

void RadialDrawingTool::DrawOverlay(const ToolContext& context) {
    if (!EnsureContext(context)) return;
    viewport::View& view = *context.view;
    if (const std::optional<std::vector<P3>> vertices = PreviewVertices(context)) {
        std::vector<P3> outline = *vertices;
        outline.push_back(outline.front());
        SetPreviewStyle(view, kDarkPreviewColor, kPreviewWidth);
        view.DrawPolyline(outline);
        // The center exists here, because both typed and pointer previews require one.
        const P3 centre = centre_->GetPosition();
        P3 end = vertices->front();
        if (current_.IsValid() &&
            DistanceSquared(current_.GetPosition(), centre) > cgmath::kLengthSquaredTolerance) {
            // The radius line points at the pointer but has the outline's length. With a typed
            // radius of 2 and the pointer at (3,4,0) from the center, it ends at (1.2,1.6,0).
            const double radius = Distance(vertices->front(), centre);
            end = centre + Normalized(current_.GetPosition() - centre) * radius;
        }
        SetAxisPreviewStyle(view, AxisOfInferenceKinds(current_.GetInferenceKinds()));
        const std::array<P3, 2> segment{centre, end};
        view.DrawSegments(segment);
    }
    if (value_.text.empty() && current_.ShouldDraw()) current_.Draw(view);
}

std::string_view RadialDrawingTool::StatusText() const {
    if (!message_.empty()) return message_;
    if (!IsPolygon()) {
        return centre_ ? "Click to set the radius or type a radius and Enter. Esc cancels."
                       : "Click to set the center of the circle.";
    }
    return centre_ ? "Click a vertex or type a radius and Enter. 5s sets sides; +/- changes sides. Esc cancels."
                   : "Click the polygon center. Type 5s and Enter to set sides; +/- changes sides.";
}

ToolHint RadialDrawingTool::Hint() const {
    if (!message_.empty()) return {message_, {}};
    if (!IsPolygon()) {
        if (centre_) return {"Click to set radius or type radius.", kCircleKeys};
        return {"Click circle center.", {}};
    }
    if (centre_) return {"Click vertex or type radius; type 5s to set sides.", kPolygonKeys};
    return {"Click polygon center; type 5s to set sides.", kPolygonIdleKeys};
}

std::string_view RadialDrawingTool::ValueLabel() const {
    if (!IsPolygon()) return "Radius";
    if (!centre_ || TextIsSideCount()) return "Sides";
    return "Radius";
}

// Typed text comes first, then the live radius once a center exists; before that a polygon shows
// its side count and a circle nothing.
std::string RadialDrawingTool::ValueText() const {
    if (!value_.text.empty()) return value_.text;
    if (centre_) {
        if (!current_.IsValid()) return {};
        return value_.FormatLength(Distance(current_.GetPosition(), centre_->GetPosition()));
    }
    return IsPolygon() ? std::to_string(side_count_) : std::string();
}

bool RadialDrawingTool::CapturesKeyboard() const { return !value_.text.empty(); }

ToolResult RadialDrawingTool::OnText(const ToolContext& context, std::uint32_t code_point) {
    // A plus or minus key that has just stepped the side count may also arrive as text; that
    // character is eaten once so it does not start an entry.
    if (swallowed_ != 0 && swallowed_ == code_point) {
        swallowed_ = 0;
        return ReportResponse();
    }
    if (!EnsureContext(context)) return ToolResponse();
    // A circle has nothing to type before its center, while a polygon already accepts a side
    // count.
    if (!IsPolygon() && !centre_) return ToolResponse();
    if (!value_.AcceptsCharacter(code_point)) return ToolResponse();
    // Freezes the frame at the first character, before Append makes the text non-empty.
    if (value_.text.empty() && centre_) {
        std::tie(first_vertex_direction_, second_axis_) = Frame(*captured_.GetPath());
    }
    value_.Append(code_point);
    UpdateTypedPreview(context);
    return ReportResponse();
}

ToolResult RadialDrawingTool::OnLeftDown(const ToolContext& context, std::uint32_t, cgmath::Point2<float> position) {
    if (auto picked = PickAt(context, position); !picked) return std::unexpected(picked.error());
    press_position_ = position;
    pressed_ = true;
    return ReportResponse();
}

ToolResult RadialDrawingTool::OnLeftUp(const ToolContext& context, std::uint32_t, cgmath::Point2<float> position) {
    if (!pressed_) return ToolResponse();
    pressed_ = false;
    // A drag neither places the center nor commits.
    if (!IsClick(press_position_, position)) return ReportResponse();
    if (auto picked = PickAt(context, position); !picked) return std::unexpected(picked.error());
    // Pending text must not be mixed with placing a polygon's center: the frame for a typed radius
    // is stored only when typing starts after the center. A side count waits for Enter.
    if (IsPolygon() && !value_.text.empty() && (!centre_ || TextIsSideCount())) return ReportResponse();
    if (!current_.IsValid() && value_.text.empty()) return ReportResponse();
    // With a center set, a click also accepts a typed radius.
    if (centre_) return CommitShape(context);
    if (!current_.IsValid() || !context.IsReady()) return ReportResponse();
    centre_ = current_;
    captured_.Capture(*context.document);
    // Taken with the center, so that radii for this shape are read and shown in the model's units.
    value_.units = context.document->model->GetUnitSettings();
    return ReportResponse();
}

ToolResult RadialDrawingTool::OnPointerMove(const ToolContext& context, std::uint32_t,
                                            cgmath::Point2<float> position) {
    if (auto picked = PickAt(context, position); !picked) return std::unexpected(picked.error());
    return ReportResponse();
}

ToolResult RadialDrawingTool::Backspace(const ToolContext& context) {
    value_.Backspace();
    UpdateTypedPreview(context);
    // Once the text is gone the pointer rules again, so the point is picked anew at its last
    // position.
    if (value_.text.empty()) {
        if (auto picked = PickAt(context, pointer_position_); !picked) return std::unexpected(picked.error());
    }
    return ReportResponse();
}

ToolResult RadialDrawingTool::OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, std::uint32_t) {
    if (!EnsureContext(context)) return ToolResponse();
    if (!IsPolygon()) {
        if (!centre_) return ToolResponse();
        if (key == ToolKey::kEnter) {
            // A held Enter is consumed without acting, so one key press commits once.
            if (repeat) return ToolResponse(true);
            return CommitShape(context);
        }
        if (key == ToolKey::kBackspace) return Backspace(context);
        return ToolResponse();
    }
    // Steps the count only while no text is pending. From 6, plus gives 7; at 360 it changes
    // nothing, though the matching character is still eaten.
    if ((key == ToolKey::kPlus || key == ToolKey::kMinus) && value_.text.empty()) {
        const bool more = key == ToolKey::kPlus;
        swallowed_ = more ? '+' : '-';
        if (more && side_count_ < kMostSides) ++side_count_;
        if (!more && side_count_ > kFewestSides) --side_count_;
        return ReportResponse();
    }
    if (key == ToolKey::kBackspace) return Backspace(context);
    if (key != ToolKey::kEnter) return ToolResponse();
    if (repeat) return ToolResponse(true);
    if (!TextIsSideCount()) return CommitShape(context);
    const std::optional<std::uint32_t> sides = ParseSideCount(value_.text);
    if (!sides) {
        // The text stays in place so that the user can correct it.
        message_ = kBadSides;
        return ReportResponse();
    }
    side_count_ = *sides;
    // Must come before PickAt, which does nothing while text is present.
    value_.text.clear();
    typed_.reset();
    message_.clear();
    if (auto picked = PickAt(context, pointer_position_); !picked) return std::unexpected(picked.error());
    return ReportResponse();
}

ToolResult RadialDrawingTool::OnKeyUp(const ToolContext&, ToolKey key, std::uint32_t) {
    // Ends the wait if no matching character arrived, so a later plus or minus is not lost.
    if (key == ToolKey::kPlus || key == ToolKey::kMinus) swallowed_ = 0;
    if (key == ToolKey::kBackspace && (IsPolygon() || centre_)) return ToolResponse(true);
    return ToolResponse();
}

}  // namespace tools
