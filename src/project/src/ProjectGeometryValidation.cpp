// The per-context rules of a project buffer and the camera check. Every index
// is compared with its vector's length before it is followed.
//
// Notation: V, E, L are the vertex, edge and loop counts of the context being
// checked; M and D the material and definition counts of the project.
#include <cmath>
#include <cstdint>
#include <vector>

#include "cgmath/CoordinateLimit.h"
#include "cgmath/Point.h"
#include "cgmath/Tolerance.h"
#include "project/ProjectValidation.h"
#include "text/Utf8.h"

namespace project {
namespace {

using Point = cgmath::Point3<double>;

// Arc frames are unit vectors and perpendicular within this (squared-length
// and dot-product) slack.
constexpr double kArcFrameTolerance = 1e-6;
// Vertices lie on an arc's circle within this fraction of max(radius, 1) metres.
constexpr double kArcRelativeTolerance = 1e-6;
// The double just above 2 pi, so that a sweep of exactly 2 pi passes.
constexpr double kLargestSweep = 6.283185307179587;
// The double nearest 2 pi, which the sweep of a closed circle is measured against; kLargestSweep,
// one step above it, is the upper bound for every arc.
constexpr double kTwoPi = 6.283185307179586;
// A full circle sweeps 2 pi within this many radians.
constexpr double kFullCircleSlack = 1e-6;

Point ToPoint(const schema::Vec3& v) { return {v.x(), v.y(), v.z()}; }

bool IsFinite(const schema::Vec3& v) { return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z()); }
bool IsWithinCoordinateLimit(const schema::Vec3& v) {
    return cgmath::IsWithinCoordinateLimit(cgmath::Point3<double>{v.x(), v.y(), v.z()});
}

// -1 stands for no material and is the only negative value accepted. The sign is tested before the
// cast, so the unsigned comparison only sees nonnegative indices. With 3 materials, -1, 0, 1 and 2
// pass, while 3 and -2 fail.
bool IsValidMaterialReference(std::int32_t index, std::uint32_t material_count) {
    return index == -1 || (index >= 0 && static_cast<std::uint32_t>(index) < material_count);
}

// Size of an optional vector (absent reads as empty).
template <typename Vector>
std::uint32_t SizeOf(const Vector* vector) {
    return vector ? vector->size() : 0;
}

// The point at `angle` on the circle of `center` and `radius` spanned by the unit axes.
Point ArcPointAt(const Point& center, const Point& x_axis, const Point& y_axis, double radius, double angle) {
    // This traces a true circle only when the axes are unit length and perpendicular; ValidateArc
    // checks the frame before it calls this.
    return center + radius * (std::cos(angle) * x_axis + std::sin(angle) * y_axis);
}

// Checks that an arc's stored circle agrees with the edges that approximate it. The curve must
// have at least one edge and all its indices must be in range already, because nothing here tests
// them again. The checks go from the numbers alone, to the frame, to each vertex, and last to the
// two ends.
std::optional<std::string> ValidateArc(const schema::Curve& curve, const schema::Entities& entities) {
    const auto* center = curve.center();
    const auto* normal = curve.normal();
    const auto* x_axis = curve.x_axis();
    const double radius = curve.radius();
    const double start_angle = curve.start_angle();
    const double end_angle = curve.end_angle();
    // The null tests stand first because the later operands dereference the pointers. Angles may
    // be any finite values, negative ones included.
    if (!center || !normal || !x_axis || !IsFinite(*center) || !IsFinite(*normal) || !IsFinite(*x_axis) ||
        !std::isfinite(radius) || !(radius > 0) || !std::isfinite(start_angle) || !std::isfinite(end_angle)) {
        return "Project contains invalid arc geometry";
    }
    const Point c = ToPoint(*center), n = ToPoint(*normal), x = ToPoint(*x_axis);
    // The slack applies to squared lengths, so a length of 1.0000004 passes (its square is off by
    // about 8e-7) and 1.000001 fails (off by about 2e-6). The start must be strictly below the
    // end, so an arc always runs towards increasing angles and an empty sweep is refused.
    if (std::abs(cgmath::LengthSquared(n) - 1) > kArcFrameTolerance ||
        std::abs(cgmath::LengthSquared(x) - 1) > kArcFrameTolerance ||
        std::abs(cgmath::Dot(n, x)) > kArcFrameTolerance ||
        !(start_angle < end_angle) || end_angle - start_angle > kLargestSweep) {
        return "Project contains an invalid analytic arc frame or angle range";
    }
    // The tolerance grows with the radius but never drops below 1e-6 metres: a radius of 5 allows
    // 5e-6, a radius of 0.1 still allows 1e-6.
    const double tolerance = std::max(radius, 1.0) * kArcRelativeTolerance;
    const auto& vertices = *entities.vertices();
    const auto& edges = *entities.edges();
    const auto& curve_edges = *curve.edges();
    // Membership was checked before: every edge index is < E, and every edge's
    // vertex indices were checked to be < V.
    for (std::uint32_t edge_index : curve_edges) {
        const auto* edge = edges.Get(edge_index);
        for (std::uint32_t vertex_index : {edge->start(), edge->end()}) {
            const Point offset = ToPoint(*vertices.Get(vertex_index)) - c;
            // The first test compares the distance from the centre with the radius, the second
            // bounds the height above the arc's plane; a point on a sphere around the centre would
            // pass the first alone. Both are written as negated comparisons so that a NaN, which
            // compares false, is refused.
            if (!(std::abs(cgmath::Length(offset) - radius) <= tolerance) ||
                !(std::abs(cgmath::Dot(offset, n)) <= tolerance)) {
                return "Project arc vertices do not match its analytic circle";
            }
        }
    }
    // Completes a right-handed frame, so angles grow counterclockwise seen from the tip of the
    // normal. With n = (0,0,1) and x = (1,0,0), y is (0,1,0), and the angle pi/2 lies on y.
    const Point y = cgmath::Cross(n, x);
    // The order of the curve's edges matters here: the first edge's start must sit at the start
    // angle and the last edge's end at the end angle. The size() - 1 below relies on
    // ValidateCurves having refused empty curves.
    const Point first = ToPoint(*vertices.Get(edges.Get(curve_edges.Get(0))->start()));
    const Point last = ToPoint(*vertices.Get(edges.Get(curve_edges.Get(curve_edges.size() - 1))->end()));
    const bool ends_match = cgmath::Distance(first, ArcPointAt(c, x, y, radius, start_angle)) <= tolerance &&
                            cgmath::Distance(last, ArcPointAt(c, x, y, radius, end_angle)) <= tolerance;
    // A full circle must also return to its first point and sweep 2 pi within the slack. Any other
    // arc skips both conditions.
    const bool closes = !curve.is_circle() || (cgmath::Distance(first, last) <= tolerance &&
                                               std::abs((end_angle - start_angle) - kTwoPi) <= kFullCircleSlack);
    if (!ends_match || !closes) return "Project arc endpoints do not match its analytic angles";
    return std::nullopt;
}

// An edge may belong to one curve at most, and only once within it; edges in no curve are fine.
// ValidateArc runs after the loop over the curve's edges because it follows those indices
// unchecked.
std::optional<std::string> ValidateCurves(const schema::Entities& entities) {
    const std::uint32_t edge_count = entities.edges()->size();
    std::vector<bool> in_curve(edge_count, false);
    for (const schema::Curve* curve : *entities.curves()) {
        const auto& curve_edges = *curve->edges();
        if (curve_edges.size() == 0) return "Project contains an empty curve";
        for (std::uint32_t edge_index : curve_edges) {
            // The range test must come first, since in_curve has only E entries.
            if (edge_index >= edge_count || in_curve[edge_index]) {
                return "Project contains invalid or shared curve membership";
            }
            in_curve[edge_index] = true;
        }
        if (curve->is_arc()) {
            if (auto error = ValidateArc(*curve, entities)) return error;
        }
    }
    return std::nullopt;
}

// Makes every loop belong to exactly one face: the flags refuse a second owner, and the final
// count refuses a loop without one.
std::optional<std::string> ValidateFaces(const schema::Entities& entities, std::uint32_t material_count) {
    const std::uint32_t loop_count = entities.loops()->size();
    std::vector<bool> owned(loop_count, false);
    std::uint64_t references = 0;
    for (const schema::Face* face : *entities.faces()) {
        const auto& loops = *face->loops();
        if (loops.size() == 0 || !IsValidMaterialReference(face->front_material(), material_count) ||
            !IsValidMaterialReference(face->back_material(), material_count)) {
            return "Project contains invalid face data";
        }
        for (std::uint32_t loop_index : loops) {
            if (loop_index >= loop_count || owned[loop_index]) return "Project contains invalid or shared face loops";
            owned[loop_index] = true;
            ++references;
        }
    }
    // Repeats were refused above, so references counts distinct loops. With 3 loops and faces
    // listing only 0 and 2, it is 2 and the project is refused.
    if (references != loop_count) return "Project contains unowned loops";
    return std::nullopt;
}

std::optional<std::string> ValidatePlacements(const schema::Entities& entities, std::uint32_t material_count,
                                              std::uint32_t definition_count) {
    for (const schema::Placement* placement : *entities.placements()) {
        const auto& m = *placement->transform();
        // The size test guards every fixed index below: a transform without exactly 12 values
        // clears valid, and the function returns before reading m.Get(0) to m.Get(11).
        bool valid = placement->definition() < definition_count &&
                     IsValidMaterialReference(placement->material(), material_count) && m.size() == 12;
        for (std::uint32_t i = 0; valid && i < m.size(); ++i) valid = std::isfinite(m.Get(i));
        if (!valid) return "Project contains an invalid placement reference or transform";
        if (!text::IsWellFormedUtf8(placement->name()->string_view())) {
            return "Project contains a placement name with invalid UTF-8";
        }
        // The first nine values are the linear part row by row.
        const double determinant = m.Get(0) * (m.Get(4) * m.Get(8) - m.Get(5) * m.Get(7)) -
                                   m.Get(1) * (m.Get(3) * m.Get(8) - m.Get(5) * m.Get(6)) +
                                   m.Get(2) * (m.Get(3) * m.Get(7) - m.Get(4) * m.Get(6));
        // The absolute value lets mirrored transforms, whose determinant is negative, be judged
        // like others. Finite entries can still overflow in the products, so a NaN is caught by
        // the negated comparison and an infinity by the finiteness test.
        if (!(std::abs(determinant) > cgmath::kSingularDeterminant) || !std::isfinite(determinant)) {
            return "Project contains a singular placement transform";
        }
        // The last three values are the placement's origin.
        if (!cgmath::IsWithinCoordinateLimit(cgmath::Point3<double>{m.Get(9), m.Get(10), m.Get(11)})) {
            return cgmath::kCoordinateLimitMessage;
        }
    }
    return std::nullopt;
}

}  // namespace

// Checks one drawing context, either the root or a definition's; material and definition indices
// refer to the whole project, the others to this context. The order is part of the contract:
// vertices and edges come before curves, because the arc check follows edge and vertex indices
// without testing them. The first failure ends the check.
std::optional<std::string> ValidateProjectGeometry(const schema::Entities& entities, const schema::Project& project) {
    const std::uint32_t material_count = project.materials()->size();
    const std::uint32_t definition_count = project.definitions()->size();
    const auto& vertices = *entities.vertices();
    for (const schema::Vec3* position : vertices) {
        // Nonfinite values are tested before the limit so that they get their own message.
        if (!IsFinite(*position)) return "Project contains a nonfinite vertex";
        if (!IsWithinCoordinateLimit(*position)) return cgmath::kCoordinateLimitMessage;
    }
    for (const schema::Edge* edge : *entities.edges()) {
        if (edge->start() >= vertices.size() || edge->end() >= vertices.size() ||
            !IsValidMaterialReference(edge->material(), material_count)) {
            return "Project contains an invalid edge reference";
        }
    }
    if (auto error = ValidateCurves(entities)) return error;
    const std::uint32_t edge_count = entities.edges()->size();
    // Loops may share an edge, so unlike curve membership no flags are kept; a loop only needs one
    // use or more, each naming an existing edge.
    for (const schema::Loop* loop : *entities.loops()) {
        const auto& uses = *loop->edge_uses();
        if (uses.size() == 0) return "Project contains an empty loop";
        for (const schema::EdgeUse* use : uses) {
            if (use->edge() >= edge_count) return "Project contains an invalid loop edge";
        }
    }
    if (auto error = ValidateFaces(entities, material_count)) return error;
    if (auto error = ValidatePlacements(entities, material_count, definition_count)) return error;
    // Guides are the one list that may be absent. The coordinate limit applies to a guide's
    // position and not to its direction, which only has to be present and finite.
    if (const auto* guides = entities.guides()) {
        for (const schema::Guide* guide : *guides) {
            if (!guide->position() || !guide->direction() || !IsFinite(*guide->position()) ||
                !IsFinite(*guide->direction())) {
                return "Project contains invalid guide geometry";
            }
            if (!IsWithinCoordinateLimit(*guide->position())) return cgmath::kCoordinateLimitMessage;
        }
    }
    return std::nullopt;
}

// Accepts a camera only if its eye, target and up vector define a usable view: distinct eye and
// target, a nonzero up that is not parallel to the line of sight, and a field of view strictly
// between 0 and 180.
bool IsValidProjectCamera(const drawing::Camera& camera) {
    const Point& eye = camera.GetEye();
    const Point& target = camera.GetTarget();
    const Point& up = camera.GetUp();
    for (const Point* p : {&eye, &target, &up}) {
        if (!std::isfinite(p->x) || !std::isfinite(p->y) || !std::isfinite(p->z)) return false;
    }
    // Squared lengths below this count as zero for the camera's vectors.
    constexpr double kDegenerate = 1e-20;
    const Point d = target - eye;
    const double up_squared = cgmath::LengthSquared(up);
    const double d_squared = cgmath::LengthSquared(d);
    // Finite inputs can still overflow when subtracted or squared, so the results are tested
    // again.
    if (!std::isfinite(up_squared) || !std::isfinite(d_squared) || !(up_squared > kDegenerate) ||
        !(d_squared > kDegenerate)) {
        return false;
    }
    // The squared cross product is |d|² |up|² sin² of the angle between them, so dividing out the
    // lengths leaves sin² > 1e-20, whatever the vectors' scale. For d = (0,0,-1), up = (0,1,0)
    // gives 1 and passes; up = (0,0,1) gives 0 and fails.
    const double cross_squared = cgmath::LengthSquared(cgmath::Cross(d, up));
    if (!std::isfinite(cross_squared) || !(cross_squared > d_squared * kDegenerate * up_squared)) return false;
    const double fov = camera.GetFieldOfView();
    return std::isfinite(fov) && fov > 0 && fov < 180;
}

}  // namespace project
