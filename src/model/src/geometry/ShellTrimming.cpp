/*
 * Builds the boundary left when one face of a closed solid is pushed or pulled. Trim adds the
 * moved face and the side walls it sweeps to the shell's own faces, sorts them into plane groups
 * and cuts each group along the lines where the other polygons cross it. A region survives only if
 * ClassifyTrimPoint finds the result solid just behind it and empty space just in front.
 * ValidateClosedShell guards both ends: the volume sign and the ray parity mean nothing for an
 * open shell, and the collected pieces must close up again.
 */
#include "model/src/geometry/ShellTrimming.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <utility>

#include "cgmath/Tolerance.h"
#include "model/Geometry.h"
#include "model/src/geometry/CoplanarMerge.h"
#include "model/src/geometry/PlanarArrangement.h"

namespace model::detail::extrusion {

using P2 = cgmath::Point2<double>;
using P3 = cgmath::Point3<double>;

namespace {

constexpr double kTol = cgmath::kLengthTolerance;
// The smallest signed volume of a solid: the cube of the length tolerance.
constexpr double kVolumeTolerance = kTol * kTol * kTol;

// Ray directions for the parity test, chosen off every axis and diagonal so that grazing a
// face's plane or boundary is rare; tried in this order.
constexpr std::array<P3, 6> kProbeDirections{{
    {1.0, 0.371, 0.529},
    {0.217, 1.0, 0.613},
    {0.419, 0.283, 1.0},
    {-1.0, 0.723, 0.193},
    {0.631, -1.0, 0.457},
    {0.829, 0.137, -1.0},
}};

ModelError OpenShellError() {
    return GeometryError("extrusion intersecting cuts require a closed, consistently oriented shell");
}

// Counts the boundary as part of the face, so a sample point lying on an edge is refused like one
// in the interior.
bool OnOrInside(const Polygon& polygon, const Plane& plane, const P3& p) {
    return OnPolygonBoundary(polygon, p) || PolygonContains(polygon, plane, plane.Project(p));
}

// Projects x onto the line and clamps to the segment's ends. For x = (7,4,0), a = (0,0,0), b =
// (4,0,0), t is 28/16 = 1.75, clamped to 1, so the distance is 5, measured to b. A segment of zero
// length gives the distance to a.
double SegmentDistance(const P3& x, const P3& a, const P3& b) {
    const double length_squared = DistanceSquared(a, b);
    double t = length_squared > 0 ? Dot(x - a, b - a) / length_squared : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return Distance(x, a + (b - a) * t);
}

// Signed volume of the shell, measured from `reference`.
double SignedVolume(const Shell& shell, const P3& reference) {
    double volume = 0;
    for (const Polygon& polygon : shell) {
        // Each ring is fanned into triangles from its first corner, and each triangle spans a
        // tetrahedron with `reference`. Concave parts and holes wound the other way subtract
        // themselves through the sign. For a unit cube measured from a corner, the three faces at
        // that corner add 0 and the other three add 1/3 each.
        for (const PolygonRing& ring : polygon) {
            if (ring.size() < 3) continue;
            const P3 p0 = ring[0] - reference;
            for (std::size_t k = 1; k + 1 < ring.size(); ++k)
                volume += Dot(p0, Cross(ring[k] - reference, ring[k + 1] - reference)) / 6.0;
        }
    }
    return volume;
}

}  // namespace

std::expected<void, ModelError> ValidateClosedShell(const Shell& shell) {
    // One representative per cluster of coinciding points, so that edges of different polygons can
    // be compared by vertex index instead of by coordinates.
    std::vector<P3> vertices;
    for (const Polygon& polygon : shell) {
        if (auto valid = ValidatePolygon(polygon); !valid) return valid;
        for (const PolygonRing& ring : polygon) {
            for (const P3& p : ring) {
                const bool known = std::any_of(vertices.begin(), vertices.end(),
                                               [&](const P3& v) { return PointsCoincide(v, p); });
                if (!known) vertices.push_back(p);
            }
        }
    }

    // How often a span between two neighbouring vertices is walked, and the balance of the walks:
    // +1 from the lower index to the higher, -1 back.
    struct Use {
        int count = 0;
        int direction = 0;
    };
    std::map<std::pair<std::size_t, std::size_t>, Use> uses;
    std::vector<std::pair<double, std::size_t>> on_edge;
    for (const Polygon& polygon : shell) {
        for (const PolygonRing& ring : polygon) {
            for (std::size_t i = 0; i < ring.size(); ++i) {
                const P3& a = ring[i];
                const P3& b = ring[(i + 1) % ring.size()];
                const double length = Distance(a, b);
                // Edges no longer than the tolerance have no usable direction and would spoil the
                // divisions by length below.
                if (!(length > kTol)) continue;
                on_edge.clear();
                // The length tolerance expressed in the edge parameter w, which runs from 0 at a
                // to 1 at b.
                const double slack = kTol / length;
                for (std::size_t j = 0; j < vertices.size(); ++j) {
                    const double w = Dot(vertices[j] - a, b - a) / (length * length);
                    if (w < -slack || w > 1 + slack) continue;
                    if (Distance(vertices[j], a + (b - a) * w) > kTol) continue;
                    on_edge.emplace_back(std::clamp(w, 0.0, 1.0), j);
                }
                // Sorting by position splits the edge at every vertex lying on it, so one long
                // edge can match several short ones on the neighbouring faces. With vertex 3
                // between 0 and 5, the walk 0 to 5 records (0,3) and (3,5), each +1; neighbours
                // walking 5 to 3 and 3 to 0 bring both to a count of 2 and a direction of 0.
                std::sort(on_edge.begin(), on_edge.end());
                for (std::size_t k = 1; k < on_edge.size(); ++k) {
                    const std::size_t j0 = on_edge[k - 1].second;
                    const std::size_t j1 = on_edge[k].second;
                    Use& use = uses[{std::min(j0, j1), std::max(j0, j1)}];
                    use.count += 1;
                    use.direction += j0 < j1 ? 1 : -1;
                }
            }
        }
    }
    // Both conditions are needed: two walks the same way mean inconsistent winding, and four
    // balanced walks mean that more than two faces meet there.
    for (const auto& [key, use] : uses)
        if (use.count != 2 || use.direction != 0) return std::unexpected(OpenShellError());
    return {};
}

std::expected<bool, ModelError> ClassifyTrimPoint(const TrimContext& context, const P3& x) {
    const Shell& shell = context.shell;
    // Parity has no meaning for a point on the surface itself, so such a point is an error and not
    // a guess.
    for (std::size_t i = 0; i < shell.size(); ++i) {
        const Plane& plane = context.shell_planes[i];
        if (plane.Contains(x) && OnOrInside(shell[i], plane, x))
            return std::unexpected(GeometryError("extrusion intersection has insufficient sampling clearance"));
    }

    // Stays empty until one probe direction gives a count free of grazing hits; the first such
    // direction decides.
    std::optional<bool> in_solid;
    for (const P3& raw : kProbeDirections) {
        const P3 u = Normalized(raw);
        int crossings = 0;
        bool rejected = false;
        for (std::size_t i = 0; i < shell.size() && !rejected; ++i) {
            const Plane& plane = context.shell_planes[i];
            const double g = Dot(u, plane.normal);
            const double h = Dot(plane.origin - x, plane.normal);
            // The ray runs parallel to this plane. Off the plane it cannot hit the face; within
            // it, crossings cannot be counted and the direction is given up.
            if (std::abs(g) <= kTol) {
                rejected = std::abs(h) <= kTol;
                continue;
            }
            // Distance along the unit ray to the plane: a plane 2 away along its normal, met with
            // g = 0.5, is hit at t = 4. Hits behind the start are skipped.
            const double t = h / g;
            if (!(t > kTol)) continue;
            const P3 hit = x + u * t;
            // A hit on an edge belongs to more than one face and could be counted twice or missed,
            // which would flip the parity.
            if (OnPolygonBoundary(shell[i], hit)) {
                rejected = true;
            } else if (PolygonContains(shell[i], plane, plane.Project(hit))) {
                ++crossings;
            }
        }
        if (!rejected) {
            in_solid = crossings % 2 == 1;
            break;
        }
    }
    if (!in_solid) return std::unexpected(GeometryError("extrusion cannot classify a degenerate solid intersection"));

    const Plane& face_plane = context.face_plane;
    // Height of the point over the unmoved face, along that face's normal. The prism spans the
    // open range between 0 and distance, whichever is lower: for distance = -2 that is -2 < b < 0.
    const double b = Dot(x - face_plane.origin, face_plane.normal);
    const double d = context.distance;
    const bool in_prism = std::min(d, 0.0) < b && b < std::max(d, 0.0) &&
                          PolygonContains(shell[context.face_index], face_plane, face_plane.Project(x));
    return context.outward ? (*in_solid || in_prism) : (*in_solid && !in_prism);
}

std::expected<TrimmedShell, ModelError> Trim(const Shell& shell, std::size_t face_index, double distance) {
    if (auto closed = ValidateClosedShell(shell); !closed) return std::unexpected(std::move(closed.error()));
    const std::size_t n = shell.size();
    std::vector<Plane> shell_planes;
    shell_planes.reserve(n);
    for (const Polygon& polygon : shell) shell_planes.push_back(PlaneFromPolygon(polygon));

    const Polygon& face = shell[face_index];
    // Measuring from a corner of the shell keeps the products small for a solid far from the
    // origin.
    const double volume = SignedVolume(shell, face[0][0]);
    if (std::abs(volume) <= kVolumeTolerance)
        return std::unexpected(GeometryError("extrusion requires a shell with nonzero volume"));
    // +1 when the ring normals point out of the solid, -1 when they point into it. With s = -1 and
    // distance = -2 the product is positive, so the face still moves outward.
    const double s = volume > 0 ? 1.0 : -1.0;
    const bool outward = s * distance > 0;
    const Plane& face_plane = shell_planes[face_index];
    const P3 offset = face_plane.normal * distance;

    // Combined list: the shell faces, the cap, then the side walls.
    std::vector<Polygon> combined(shell.begin(), shell.end());
    // The cap must sit at index n with the walls behind it, because the grouping and the sorting
    // of results below tell them apart by index.
    combined.push_back(TranslatePolygon(face, offset));
    AppendSideWalls(combined, face, offset);
    std::vector<Plane> planes(shell_planes.begin(), shell_planes.end());
    for (std::size_t k = n; k < combined.size(); ++k) planes.push_back(PlaneFromPolygon(combined[k]));

    std::vector<std::vector<std::size_t>> groups(combined.size());
    for (std::size_t k = 0; k < combined.size(); ++k) {
        std::size_t g = k;
        // A wall joins the first shell face sharing its plane, so that both merge into one region
        // there. The cap keeps its own group even when it lands in a shell face's plane.
        if (k > n) {
            for (std::size_t i = 0; i < n; ++i) {
                if (i == face_index || !planes[k].IsCoplanar(planes[i])) continue;
                g = i;
                break;
            }
        }
        groups[g].push_back(k);
    }

    const TrimContext context{shell, shell_planes, face_plane, distance, face_index, outward};
    TrimmedShell result;
    result.faces.resize(n);
    Shell all_pieces;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const std::vector<std::size_t>& members = groups[g];
        if (members.empty()) continue;
        const Plane& t = planes[g];
        std::vector<Polygon> pieces;
        for (const std::size_t m : members) {
            pieces.push_back(combined[m]);
            for (std::size_t q = 0; q < combined.size(); ++q) {
                // Coplanar polygons have no intersection line with this plane, so their whole
                // outlines take part in the cutting.
                if (t.IsCoplanar(planes[q])) {
                    pieces.push_back(combined[q]);
                    continue;
                }
                for (PolygonRing& segment : IntersectionSegments(combined[m], t, combined[q], planes[q]))
                    pieces.push_back(Polygon{std::move(segment)});
            }
        }

        std::optional<ModelError> failure;
        const auto keep = [&](P2 p) {
            const bool in_member = std::any_of(members.begin(), members.end(),
                                               [&](std::size_t m) { return PolygonContains(combined[m], t, p); });
            if (!in_member) return false;
            // Where the cap or a free wall overlaps a shell face in the same plane, that face's
            // own group answers for the area. Keeping it here too would emit it twice.
            if (g >= n) {
                for (std::size_t i = 0; i < n; ++i)
                    if (t.IsCoplanar(shell_planes[i]) && PolygonContains(shell[i], t, p)) return false;
            }
            const P3 x = PlanePoint(t, p);
            // The sample step is at most a quarter of the distance to any plane or edge that does
            // not already pass through x, so no other surface lies between x and its samples. A
            // plane 0.02 away limits the step to 0.005.
            double clearance = std::min(std::abs(distance) / 8.0, cgmath::kSampleOffset);
            for (std::size_t k = 0; k < combined.size(); ++k) {
                const double e = std::abs(Dot(x - planes[k].origin, planes[k].normal));
                if (e > kTol) clearance = std::min(clearance, e / 4.0);
                for (const PolygonRing& ring : combined[k]) {
                    for (std::size_t i = 0; i < ring.size(); ++i) {
                        const double edge = SegmentDistance(x, ring[i], ring[(i + 1) % ring.size()]);
                        if (edge > kTol) clearance = std::min(clearance, edge / 4.0);
                    }
                }
            }
            // The factor s turns the step toward the outside whichever way the shell is wound.
            const P3 step = t.normal * (s * clearance);
            const auto behind = ClassifyTrimPoint(context, x - step);
            const auto ahead = ClassifyTrimPoint(context, x + step);
            if (behind && ahead) return *behind && !*ahead;
            // The callback can only answer yes or no, so the error is parked here and the region
            // dropped.
            failure = !behind ? behind.error() : ahead.error();
            return false;
        };
        auto regions = ExtractRegions(pieces, t, keep);
        // Comes before the regions are looked at, since they were built from a false answer.
        if (failure) return std::unexpected(std::move(*failure));
        if (!regions) return std::unexpected(std::move(regions.error()));

        // Copies the regions before they are moved into the result below; the order matters.
        all_pieces.insert(all_pieces.end(), regions->begin(), regions->end());
        if (g < n) {
            result.faces[g] = std::move(*regions);
        } else if (g == n) {
            result.cap = std::move(*regions);
        } else {
            for (Polygon& polygon : *regions) result.sides.push_back(std::move(polygon));
        }
    }
    // A piece lost or kept twice leaves a span without its opposite partner and shows up here.
    if (auto closed = ValidateClosedShell(all_pieces); !closed) return std::unexpected(std::move(closed.error()));
    return result;
}

}  // namespace model::detail::extrusion
