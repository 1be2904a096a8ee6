/*
 * Draws an input point into the view's overlay and builds the screen triangles of its markers.
 * DrawInputPoint first draws a dotted guide for a From Point record, then at most one symbol at
 * the point: the pinned marker, the marker of the first inference that has one, or a hollow
 * square. The guide helper calls DrawInputPoint again to mark the reference itself. Colour, line
 * width and pattern are state held by the view, so they are set before the primitives that depend
 * on them.
 */
#include "viewport/InferenceDrawing.h"

#include <array>
#include <cmath>
#include <optional>

#include "drawing/OverlayPrimitive.h"
#include "viewport/HitTests.h"
#include "viewport/InferenceKind.h"
#include "viewport/View.h"

namespace viewport::detail {
namespace {

using Screen = cgmath::Point2<float>;
using drawing::Color;

constexpr Color kDark{0.08f, 0.08f, 0.08f, 1.0f};
constexpr Color kLight{0.95f, 0.95f, 0.95f, 1.0f};
constexpr Color kGreen{0.0f, 0.72f, 0.18f, 1.0f};
constexpr Color kCyan{0.0f, 0.78f, 0.88f, 1.0f};
constexpr Color kRed{0.9f, 0.05f, 0.05f, 1.0f};
constexpr Color kBlue{0.1f, 0.35f, 0.95f, 1.0f};

// Guide back to a reference, by the axis it runs along (none: grey).
Color GuideColor(std::optional<std::uint32_t> axis) {
    // Zero is not a valid kind, so a missing axis falls through to the grey default.
    switch (axis.value_or(0)) {
        case inference_kind::kRedAxis: return {1, 0, 0, 1};
        case inference_kind::kGreenAxis: return {0, 1, 0, 1};
        case inference_kind::kBlueAxis: return {0, 0, 1, 1};
        default: return {0.5f, 0.5f, 0.5f, 1};
    }
}

// Sizes are in pixels. The outer shape is drawn beneath the inner one, so 6.5 against 5 leaves a
// 1.5 pixel rim on a disc.
constexpr float kOuterSize = 6.5f;
constexpr float kInnerSize = 5.0f;
constexpr float kCrossOuterHalfWidth = 2.5f;
constexpr float kCrossInnerHalfWidth = 1.0f;
constexpr float kFromPointHalfSize = 5.0f;
constexpr float kFromPointLineWidth = 1.5f;
constexpr float kDiagonal = 0.70710677f;  // cos 45 degrees

enum class Shape { Disc, Cross, Square, Diamond };

struct Marker {
    Shape shape;
    Color outer;
    Color inner;
};

// Pinned points look the same as endpoints, whatever inferences they carry.
constexpr Marker kPinnedMarker{Shape::Disc, kDark, kGreen};

// The marker of a marker kind (1, 3, 4, 5, 7, 8, 10).
Marker MarkerOf(InferenceKind kind) {
    switch (kind) {
        case inference_kind::kOrigin: return {Shape::Disc, kLight, kDark};
        case inference_kind::kEndpoint: return {Shape::Disc, kDark, kGreen};
        case inference_kind::kIntersection: return {Shape::Cross, kDark, kRed};
        case inference_kind::kMidpoint: return {Shape::Disc, kDark, kCyan};
        case inference_kind::kOnEdge: return {Shape::Square, kDark, kRed};
        case inference_kind::kOnFace: return {Shape::Diamond, kDark, kBlue};
        default: return {Shape::Disc, kDark, kDark};  // guide point
    }
}

std::vector<Screen> MakeShape(Shape shape, Screen centre, float size, float cross_half_width) {
    switch (shape) {
        case Shape::Disc: return MakeDiscTriangles(centre, size);
        case Shape::Cross: return MakeCrossTriangles(centre, size, cross_half_width);
        case Shape::Square: return MakeSquareTriangles(centre, size, false);
        case Shape::Diamond: return MakeSquareTriangles(centre, size, true);
    }
    // Reached only by a value outside the enumerators; the empty list then gives the marker no
    // triangles.
    return {};
}

void DrawMarker(View& view, const Marker& marker, Screen centre) {
    const std::vector<Screen> outer = MakeShape(marker.shape, centre, kOuterSize, kCrossOuterHalfWidth);
    const std::vector<Screen> inner = MakeShape(marker.shape, centre, kInnerSize, kCrossInnerHalfWidth);
    // The outer shape must go first, or it would cover the smaller inner one.
    view.SetOverlayColor(marker.outer);
    view.DrawScreenPrimitive(drawing::kTriangles, outer);
    view.SetOverlayColor(marker.inner);
    view.DrawScreenPrimitive(drawing::kTriangles, inner);
}

// Dotted guide from the reference to the point, then the reference's own marker.
void DrawReferenceGuide(View& view, const InputPointData& point, const ReferencePoint& reference) {
    view.SetOverlayColor(GuideColor(reference.axis));
    view.SetOverlayLineWidth(1.0f);
    view.SetOverlayLinePattern(drawing::kDotted);
    const std::array<cgmath::Point3<double>, 2> guide{reference.position, point.position};
    view.DrawWorldPrimitive(drawing::kSegments, guide);
    // The hollow square in DrawInputPoint sets its colour and width but no pattern, so without
    // this reset it would come out dotted.
    view.SetOverlayLinePattern(drawing::kSolid);

    InputPointData at_reference;
    at_reference.valid = true;
    at_reference.position = reference.position;
    // A reference source is never itself a From Point, so the nested DrawInputPoint call draws one
    // marker and recurses no further.
    at_reference.inferences.push_back(MakeSourceRecord(reference.source));
    DrawInputPoint(view, at_reference);
}

}  // namespace

void DrawInputPoint(View& view, const InputPointData& point) {
    if (!point.valid) return;
    bool from_point = false;
    for (const InferenceRecord& record : point.inferences) {
        if (const auto* from = std::get_if<FromPointData>(&record)) {
            // Only the first From Point record gets a guide, and a pinned point gets none.
            if (!point.pinned && !from_point) DrawReferenceGuide(view, point, from->reference);
            from_point = true;
        }
    }

    const ProjectedPoint projected = ProjectPoint(view, point.position);
    // The guide is already drawn by now, so a point that does not project loses its marker but not
    // its guide.
    if (!projected.in_front) return;
    const Screen at = projected.screen;
    if (point.pinned) {
        DrawMarker(view, kPinnedMarker, at);
        return;
    }
    // Record order decides: the first kind with a marker wins and later ones are not drawn.
    for (const InferenceRecord& record : point.inferences) {
        const InferenceKind kind = GetInferenceKind(record);
        if (IsMarkerInferenceKind(kind)) {
            DrawMarker(view, MarkerOf(kind), at);
            return;
        }
    }
    // Without a marker kind, only a From Point still gets a symbol; a point with just an axis
    // inference, for example, shows nothing.
    if (!from_point) return;
    view.SetOverlayColor(kDark);
    view.SetOverlayLineWidth(kFromPointLineWidth);
    const float h = kFromPointHalfSize;
    // The first corner is repeated to close the polyline. For a point at (100, 50) it runs from
    // (95, 45) round through (105, 55) and back.
    const std::array<Screen, 5> outline{Screen{at.x - h, at.y - h}, Screen{at.x + h, at.y - h},
                                        Screen{at.x + h, at.y + h}, Screen{at.x - h, at.y + h},
                                        Screen{at.x - h, at.y - h}};
    view.DrawScreenPrimitive(drawing::kPolyline, outline);
}

std::vector<Screen> MakeDiscTriangles(Screen centre, float radius) {
    // 24 slices of 15 degrees, three vertices each, make 72 vertices.
    constexpr int kSegments = 24;
    std::vector<Screen> out;
    out.reserve(3 * kSegments);
    auto rim = [&](int i) {
        const float angle = static_cast<float>(i) * 6.2831855f / static_cast<float>(kSegments);
        return centre + Screen{std::cos(angle), std::sin(angle)} * radius;
    };
    for (int i = 0; i < kSegments; ++i) {
        out.push_back(centre);
        out.push_back(rim(i));
        // The last slice ends at rim(24), a full turn, which meets rim(0) up to rounding and
        // closes the disc.
        out.push_back(rim(i + 1));
    }
    return out;
}

std::vector<Screen> MakeCrossTriangles(Screen centre, float size, float half_width) {
    // Makes the bar corners reach exactly `size` from the centre in x or y, since (half_length +
    // half_width) * cos 45 = size. For size 5 and half width 1 the half length is about 6.07. A
    // half width above size / cos 45 would turn it negative.
    const float half_length = size / kDiagonal - half_width;
    std::vector<Screen> out;
    out.reserve(12);
    // Each normal is perpendicular to its direction and both have unit length, so the half length
    // and half width stay true pixel distances.
    AppendBarTriangles(centre, {kDiagonal, kDiagonal}, {-kDiagonal, kDiagonal}, half_length, half_width, out);
    AppendBarTriangles(centre, {kDiagonal, -kDiagonal}, {kDiagonal, kDiagonal}, half_length, half_width, out);
    return out;
}

std::vector<Screen> MakeSquareTriangles(Screen centre, float half_size, bool diamond) {
    const float x = centre.x, y = centre.y, h = half_size;
    // Here half_size runs from the centre to a tip, so a diamond covers half the area of the
    // square with the same value. Both shapes are split in two along a shared diagonal.
    if (diamond) return {{x, y - h}, {x + h, y}, {x, y + h}, {x, y - h}, {x, y + h}, {x - h, y}};
    return {{x - h, y - h}, {x + h, y - h}, {x + h, y + h}, {x - h, y - h}, {x + h, y + h}, {x - h, y + h}};
}

void AppendBarTriangles(Screen centre, Screen direction, Screen normal, float half_length, float half_width,
                        std::vector<Screen>& out) {
    // The corners go round the bar in order a, b, c, d, so the two triangles share the diagonal
    // a-c and leave no gap.
    const Screen a = centre - direction * half_length - normal * half_width;
    const Screen b = centre + direction * half_length - normal * half_width;
    const Screen c = centre + direction * half_length + normal * half_width;
    const Screen d = centre - direction * half_length + normal * half_width;
    out.insert(out.end(), {a, b, c, a, c, d});
}

}  // namespace viewport::detail
