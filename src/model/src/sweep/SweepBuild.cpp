// Computing the swept surface: the profile's rings are carried from station to station
// along the path, mitred on the bisector plane at each bend, and each step adds the side
// faces between two ring sets. Reads the model only.
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "model/Sweep.h"
#include "model/src/ModelState.h"
#include "model/src/geometry/PolygonGeometry.h"
#include "model/src/sweep/SweepParts.h"

namespace model {
namespace {

using P3 = cgmath::Point3<double>;
using detail::MakeSweepError;

constexpr std::size_t kMinPathPoints = 2;
constexpr std::size_t kMaxPathPoints = 4096;
// Upper bound for ring points times path points, compared before any geometry is built.
constexpr std::size_t kSideFaceBudget = 100000;
// Lengths, distances and projections below this count as zero.
constexpr double kSweepTolerance = 1e-8;
// Consecutive directions with a smaller dot product turn straight back.
constexpr double kReversalDot = -0.999999;

std::unexpected<ModelError> Refuse(const char* message) { return std::unexpected(MakeSweepError(message)); }

// Reversing all rings together flips the facing while holes stay opposite to the outer ring.
void ReverseRings(SweepPolygon& rings) {
    for (auto& ring : rings) std::reverse(ring.begin(), ring.end());
}

// Moves every point along `direction` onto the plane through `origin` with `normal`.
SweepPolygon ProjectAlong(const SweepPolygon& rings, const P3& direction, const P3& origin, const P3& normal) {
    SweepPolygon moved = rings;
    // Must not be zero. Along the first direction it is 1 for an open path, and for a closed one
    // the reversal check keeps it positive.
    const double denominator = cgmath::Dot(normal, direction);
    for (auto& ring : moved)
        for (P3& p : ring) p = p + direction * (cgmath::Dot(normal, origin - p) / denominator);
    return moved;
}

}  // namespace

// Returns the polygons in path order: the starting cap or the sides joining an attached profile,
// the sides of each segment, then the far cap of an open path. Point k of ring r means the same
// profile corner in every station, so rings must not be reordered once the sweep has started.
std::expected<std::vector<SweepPolygon>, ModelError> BuildSweep(const Face& profile,
                                                                std::span<const cgmath::Point3<double>> path) {
    const std::shared_ptr<detail::ModelState> state = profile.GetModelState().lock();
    if (!state || !profile.IsValid()) return Refuse("Sweep requires a live profile face.");
    if (path.size() < kMinPathPoints || path.size() > kMaxPathPoints)
        return Refuse("Choose a connected path with 1 to 4095 segments.");

    const std::uint64_t context = detail::FindFaceContext(*state, profile.GetId().value);
    const detail::EdgeUseCounts uses = detail::CountEdgeUses(*state, context);
    // Set when some profile edge has a second use besides the profile's own, that is, when the
    // profile borders other geometry.
    bool attached = false;
    const auto& face = std::get<detail::FaceData>(state->entities[profile.GetId().value]->payload);
    for (const EntityId loop : face.loops) {
        for (const EntityId use : std::get<detail::LoopData>(state->entities[loop.value]->payload).edge_uses) {
            const EntityId edge = std::get<detail::EdgeUseData>(state->entities[use.value]->payload).edge;
            const auto count = uses.find(edge.value);
            const int n = count == uses.end() ? 0 : count->second;
            if (n > 2) return Refuse("The profile already has a nonmanifold boundary.");
            attached = attached || n == 2;
        }
    }

    const std::size_t segments = path.size() - 1;
    std::vector<P3> directions;
    directions.reserve(segments);
    for (std::size_t i = 0; i < path.size(); ++i) {
        // Has to precede the length test, because a NaN length compares false and would pass it.
        if (!detail::IsFinitePoint(path[i])) return Refuse("Path coordinates must be finite.");
        if (i == 0) continue;
        const P3 step = path[i] - path[i - 1];
        const double length = cgmath::Length(step);
        if (length < kSweepTolerance) return Refuse("Path contains a zero-length segment.");
        directions.push_back(step / length);
    }

    SweepPolygon rings = FaceLoopPoints(profile, cgmath::Affine3<double>::Identity());
    const std::optional<P3> outer_normal = rings.empty() ? std::nullopt : PolygonNormal(rings[0]);
    // A hole whose normal agrees with the outer ring's is turned round, so that holes run opposite
    // to it.
    for (std::size_t r = 1; r < rings.size(); ++r) {
        const std::optional<P3> hole_normal = PolygonNormal(rings[r]);
        if (outer_normal && hole_normal && cgmath::Dot(*outer_normal, *hole_normal) > 0)
            std::reverse(rings[r].begin(), rings[r].end());
    }
    // The budget only counts points: it is checked before the polygon check, whose cost
    // grows with the profile.
    std::size_t ring_points = 0;
    for (const auto& ring : rings) ring_points += ring.size();
    // Dividing the budget avoids an overflowing product. The extra 1 allows for the step from an
    // attached profile to the start: 100 segments give 100000 / 101 = 990 ring points at most.
    if (ring_points > kSideFaceBudget / (segments + 1)) return Refuse("This sweep exceeds the 100,000 side-face limit.");
    if (auto valid = detail::ValidateSweepPolygon(rings); !valid) return std::unexpected(valid.error());

    const P3 normal = *outer_normal;
    // Negative when the path leaves against the profile's normal. Near zero the path runs within
    // the profile plane, and projecting along it would flatten the profile to a line.
    const double along = cgmath::Dot(normal, directions[0]);
    if (!std::isfinite(along) || std::abs(along) < kSweepTolerance)
        return Refuse("The starting path edge is parallel to the profile plane.");
    // A free profile is turned to face along the path, which the cap windings below rely on. An
    // attached one keeps its winding.
    if (along < 0 && !attached) ReverseRings(rings);
    const SweepPolygon profile_rings = rings;

    const bool closed = cgmath::Distance(path.front(), path.back()) < kSweepTolerance;
    P3 start_normal = directions[0];
    if (closed) {
        // The closing point repeats the first, so a triangle already takes four points.
        if (path.size() < 4) return Refuse("A closed path needs at least three segments.");
        if (cgmath::Dot(directions.back(), directions[0]) < kReversalDot) return Refuse("Path reverses direction.");
        // The first station of a closed path lies on the bisector of the last and first segments.
        // Nearly opposite directions were refused above, as their sum would have almost no length
        // to normalize.
        start_normal = cgmath::Normalized(directions.back() + directions[0]);
    }

    const SweepPolygon start = ProjectAlong(profile_rings, directions[0], path[0], start_normal);
    if (auto valid = detail::ValidateSweepPolygon(start); !valid) return std::unexpected(valid.error());

    std::vector<SweepPolygon> polygons;
    // An attached profile is joined to the start by side faces and gets no cap. A free open sweep
    // gets a cap, and a free closed one needs neither.
    if (attached) {
        if (auto sides = detail::AppendSweepSideFaces(profile_rings, start, polygons); !sides)
            return std::unexpected(sides.error());
    } else if (!closed) {
        // The start rings face along the path, so the cap is a reversed copy that faces backward.
        SweepPolygon cap = start;
        ReverseRings(cap);
        polygons.push_back(std::move(cap));
    }

    SweepPolygon current = start;
    for (std::size_t l = 0; l < segments; ++l) {
        const P3& d = directions[l];
        P3 joint = d;
        if (l + 1 < segments) {
            if (cgmath::Dot(d, directions[l + 1]) < kReversalDot) return Refuse("Path reverses direction.");
            joint = cgmath::Normalized(d + directions[l + 1]);
        } else if (closed) {
            // The last segment ends on the plane where the first began, so the seam can meet.
            joint = start_normal;
        }
        const double denominator = cgmath::Dot(joint, d);
        SweepPolygon next = current;
        for (std::size_t r = 0; r < next.size(); ++r) {
            for (std::size_t k = 0; k < next[r].size(); ++k) {
                P3& p = next[r][k];
                // Distance the point travels along d to reach the joint plane. For a right-angle
                // bend at (10,0,0) from x toward y, a point at (0,2,0) travels 8 and one at
                // (0,-2,0) travels 12. A point at (0,11,0) would get -1, moving backward through
                // the bend, and is refused.
                const double e = cgmath::Dot(joint, path[l + 1] - p) / denominator;
                if (!std::isfinite(e) || e < -kSweepTolerance)
                    return Refuse("Profile crosses the inside of this bend or the rotation axis.");
                // A point already on the joint plane keeps its exact coordinates, so both stations
                // agree there.
                if (std::abs(e) > kSweepTolerance) p = p + d * e;
                // The last station must fall onto the first, corner by corner; a path that leaves
                // its plane can bring the rings back turned. Copying the start point removes
                // rounding differences at the seam.
                if (closed && l + 1 == segments) {
                    if (cgmath::Distance(p, start[r][k]) >= kSweepTolerance)
                        return Refuse("This closed path twists the profile.");
                    p = start[r][k];
                }
            }
        }
        // Checked before the sides are added, since mitring stretches the section and changes its
        // shape.
        if (auto valid = detail::ValidateSweepPolygon(next); !valid) return std::unexpected(valid.error());
        if (auto sides = detail::AppendSweepSideFaces(current, next, polygons); !sides)
            return std::unexpected(sides.error());
        current = std::move(next);
    }
    // The last rings already face along the path, so they close the far end without being
    // reversed.
    if (!closed) polygons.push_back(std::move(current));
    if (polygons.empty()) return Refuse("The sweep produces no surface.");
    return polygons;
}

}  // namespace model
