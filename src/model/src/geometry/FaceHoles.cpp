// Face hole validation. Notation: rings are 2-D point spans in a face's plane
// frame, closed implicitly; "tol" is the shared length tolerance (1e-9 m); an
// a-edge runs from a[i] to a[i+1] (cyclic), u is its unit direction.
#include "model/src/geometry/FaceHoles.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "cgmath/Tolerance.h"
#include "model/BoxTree.h"
#include "model/Geometry.h"
#include "model/src/ModelState.h"
#include "model/src/geometry/Plane.h"

namespace model::detail {
namespace {

using Point2 = cgmath::Point2<double>;
using Point3 = cgmath::Point3<double>;
using Ring = std::span<const Point2>;

constexpr double kTol = cgmath::kLengthTolerance;
// A hole must enclose more than this area (square metres): a 1e-6 m square passes.
constexpr double kMinHoleArea = 5e-13;

RingSide SideOf(Point2 p, Ring ring) {
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const Point2& start = ring[i];
        const Point2 d = ring[(i + 1) % ring.size()] - start;
        const double length = cgmath::Length(d);
        Point2 closest = start;
        if (length > kTol) {
            const Point2 u = d / length;
            closest = start + u * std::clamp(cgmath::Dot(p - start, u), 0.0, length);
        }
        if (cgmath::Length(p - closest) <= kTol) return RingSide::OnBoundary;
    }
    return RingContains(ring, p) ? RingSide::Inside : RingSide::Outside;
}

bool Opposite(double a, double b) { return (a > kTol && b < -kTol) || (a < -kTol && b > kTol); }

// The entry vertex of each edge use of `loop`, runs collapsed and a closing
// repeat dropped, as positions. Entries that do not resolve are left out.
std::vector<Point3> LoopPoints(const ModelState& state, EntityId loop) {
    std::vector<Point3> points;
    const EntitySlot* loop_slot = state.FindSlot(loop);
    const auto* loop_data = loop_slot != nullptr ? std::get_if<LoopData>(&loop_slot->payload) : nullptr;
    if (loop_data == nullptr) return points;
    std::vector<EntityId> ids;
    ids.reserve(loop_data->edge_uses.size());
    for (EntityId use_id : loop_data->edge_uses) {
        const EntitySlot* use_slot = state.FindSlot(use_id);
        const auto* use = use_slot != nullptr ? std::get_if<EdgeUseData>(&use_slot->payload) : nullptr;
        const EntitySlot* edge_slot = use != nullptr ? state.FindSlot(use->edge) : nullptr;
        const auto* edge = edge_slot != nullptr ? std::get_if<EdgeData>(&edge_slot->payload) : nullptr;
        if (edge == nullptr) continue;
        const EntityId entry = use->reversed != 0 ? edge->end : edge->start;
        if (ids.empty() || ids.back() != entry) ids.push_back(entry);
    }
    if (ids.size() >= 2 && ids.front() == ids.back()) ids.pop_back();
    points.reserve(ids.size());
    for (EntityId id : ids) {
        const EntitySlot* slot = state.FindSlot(id);
        if (const auto* vertex = slot != nullptr ? std::get_if<VertexData>(&slot->payload) : nullptr) {
            points.push_back(vertex->position);
        }
    }
    return points;
}

// The box of a ring, widened so that two rings whose boxes (both widened) do not
// meet can neither cross, run along each other nor hold a point of the other:
// the tests above find nothing beyond the length tolerance of a ring, and the
// widening adds the rounding of coordinates of the ring's magnitude.
cgmath::BBox3<double> PairingBox(Ring ring) {
    cgmath::BBox3<double> box = cgmath::BBox3<double>::FromPoint(Point3{ring.front().x, ring.front().y, 0});
    double magnitude = 0;
    for (const Point2& p : ring) {
        box.Extend(Point3{p.x, p.y, 0});
        magnitude = std::max({magnitude, std::abs(p.x), std::abs(p.y)});
    }
    constexpr double kRelativeRounding = 64 * std::numeric_limits<double>::epsilon();
    const double pad = kTol + kRelativeRounding * magnitude;
    return {box.min - Point3{pad, pad, 0}, box.max + Point3{pad, pad, 0}};
}

// Half the absolute shoelace sum taken about the ring's first point.
double HoleArea(Ring ring) {
    double sum = 0;
    for (std::size_t k = 1; k + 1 < ring.size(); ++k) sum += cgmath::Cross(ring[k] - ring[0], ring[k + 1] - ring[0]);
    return 0.5 * std::abs(sum);
}

}  // namespace

bool HolesMeet(Ring a, Ring b) {
    return RingBoundariesCross(a, b) || RingHasPointOnSide(a, b, RingSide::Inside) ||
           RingHasPointOnSide(b, a, RingSide::Inside);
}

HolePairing::HolePairing(std::span<const std::vector<Point2>> rings) : rings_(rings) {
    std::vector<cgmath::BBox3<double>> boxes;
    boxes.reserve(rings.size());
    for (const std::vector<Point2>& ring : rings) {
        boxes.push_back(ring.empty() ? cgmath::BBox3<double>{} : PairingBox(ring));
    }
    boxes_.Build(std::move(boxes));
}

std::optional<std::size_t> HolePairing::FirstEarlierMeeting(std::size_t i) const {
    if (rings_[i].empty()) return std::nullopt;
    for (const std::size_t k : boxes_.Query(boxes_.ItemBoxes()[i])) {
        if (k == 0 || rings_[k].empty()) continue;  // the outer ring; an empty ring meets nothing
        if (k >= i) break;
        if (HolesMeet(rings_[i], rings_[k])) return k;
    }
    return std::nullopt;
}

ModelError MakeFaceHoleError(EntityId face, std::uint64_t related, std::string suffix) {
    return ModelError{ModelError::kGeometry, fmt::format("face {} {}", face.value, suffix), {face},
                      {EntityId{related}}};
}

bool RingBoundariesCross(Ring a, Ring b) {
    if (a.empty() || b.empty()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const Point2& a0 = a[i];
        const Point2& a1 = a[(i + 1) % a.size()];
        const double length = cgmath::Length(a1 - a0);
        if (length <= kTol) continue;
        const Point2 u = (a1 - a0) / length;
        for (std::size_t j = 0; j < b.size(); ++j) {
            const Point2& p = b[j];
            const Point2& q = b[(j + 1) % b.size()];
            const double dp = cgmath::Cross(u, p - a0);
            const double dq = cgmath::Cross(u, q - a0);
            if (std::abs(dp) <= kTol && std::abs(dq) <= kTol) {
                const double tp = cgmath::Dot(p - a0, u);
                const double tq = cgmath::Dot(q - a0, u);
                if (std::min(std::max(tp, tq), length) - std::max(std::min(tp, tq), 0.0) > kTol) return true;
                continue;
            }
            if (!Opposite(dp, dq)) continue;
            const double b_length = cgmath::Length(q - p);
            if (b_length <= kTol) continue;
            const Point2 v = (q - p) / b_length;
            if (Opposite(cgmath::Cross(v, a0 - p), cgmath::Cross(v, a1 - p))) return true;
        }
    }
    return false;
}

bool RingHasPointOnSide(Ring x, Ring y, RingSide side) {
    std::vector<double> splits;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const Point2& start = x[i];
        if (SideOf(start, y) == side) return true;
        const Point2 d = x[(i + 1) % x.size()] - start;
        const double length = cgmath::Length(d);
        if (length <= kTol) continue;
        const Point2 u = d / length;
        splits.assign({0.0, length});
        for (const Point2& v : y) {
            const double t = cgmath::Dot(v - start, u);
            if (t > kTol && t < length - kTol && std::abs(cgmath::Cross(u, v - start)) <= kTol) splits.push_back(t);
        }
        std::sort(splits.begin(), splits.end());
        for (std::size_t k = 0; k + 1 < splits.size(); ++k) {
            if (splits[k + 1] - splits[k] <= kTol) continue;
            if (SideOf(start + u * (0.5 * (splits[k] + splits[k + 1])), y) == side) return true;
        }
    }
    return false;
}

std::optional<ModelError> ValidateFaceHoles(const ModelState& state, EntityId face, std::uint64_t related,
                                            int strict) {
    const EntitySlot* face_slot = state.FindSlot(face);
    const auto* face_data = face_slot != nullptr ? std::get_if<FaceData>(&face_slot->payload) : nullptr;
    if (face_data == nullptr || face_data->loops.size() <= 1) return std::nullopt;

    std::vector<std::vector<Point3>> loops;
    loops.reserve(face_data->loops.size());
    for (EntityId loop : face_data->loops) loops.push_back(LoopPoints(state, loop));

    const std::optional<Point3> normal = PolygonNormal(loops[0]);
    if (!normal) return MakeFaceHoleError(face, related, "has no usable outer boundary for its holes");

    // The frame's first axis is perpendicular to the normal and to whichever
    // of +X and +Y is farther from it (0.9 only picks a well-conditioned helper).
    const Point3 helper = std::abs(normal->x) < 0.9 ? Point3{1, 0, 0} : Point3{0, 1, 0};
    const Point3 x_cross = cgmath::Cross(*normal, helper);
    Plane plane{loops[0].front(), *normal, x_cross / cgmath::Length(x_cross), {}};
    plane.y_axis = cgmath::Cross(plane.normal, plane.x_axis);

    std::vector<std::vector<Point2>> rings(loops.size());
    for (std::size_t i = 0; i < loops.size(); ++i) {
        rings[i].reserve(loops[i].size());
        for (const Point3& p : loops[i]) {
            const Point2 q = plane.Project(p);
            if (!cgmath::IsFinite(q)) return MakeFaceHoleError(face, related, "has a non-finite hole projection");
            rings[i].push_back(q);
        }
    }

    std::optional<HolePairing> pairing;
    if (strict == 1) pairing.emplace(rings);

    const Ring outer = rings[0];
    for (std::size_t i = 1; i < rings.size(); ++i) {
        const Ring hole = rings[i];
        const double area = hole.size() >= 3 ? HoleArea(hole) : 0.0;
        if (!(area > kMinHoleArea) || !std::isfinite(area)) {
            return MakeFaceHoleError(face, related, "has a degenerate hole boundary");
        }
        if (RingBoundariesCross(outer, hole) || RingHasPointOnSide(hole, outer, RingSide::Outside)) {
            return MakeFaceHoleError(face, related, "has a hole crossing, coinciding with, or outside its outer boundary");
        }
        if (pairing && pairing->FirstEarlierMeeting(i)) {
            return MakeFaceHoleError(face, related, "has overlapping or nested holes");
        }
    }
    return std::nullopt;
}

}  // namespace model::detail
