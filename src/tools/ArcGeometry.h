// The geometry behind the Arc tool: the 25 points of the arc through a start,
// an end and a bulge point; the plane the arc is drawn in, chosen from the
// faces and edges at its two ends; and the snap of the bulge point to an arc
// that continues an edge at either end without a kink. All positions are world
// coordinates; nothing here changes the model.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "cgmath/Plane3.h"
#include "cgmath/Point.h"
#include "model/Geometry.h"
#include "model/InstancePath.h"

namespace viewport {
class InputPoint;
class View;
}  // namespace viewport

namespace tools {

// Points of an arc: the chords between neighbours are its 24 segments.
inline constexpr std::size_t kArcPointCount = 25;
using ArcPolyline = std::array<cgmath::Point3<double>, kArcPointCount>;

// One way of continuing an edge at the start or the end of the arc.
struct ArcTangentCandidate {
    cgmath::Point3<double> direction;  // unit; the way the arc must run at that end
    std::uint8_t at_start = 0;         // 1 at the arc's start, 0 at its end
    std::uint8_t at_vertex = 0;        // 1 when the point sits on a vertex, 0 on an edge
};

struct TangentSnap {
    cgmath::Point3<double> bulge_point;
    bool at_vertex = false;
};

// The arc from `start` to `end` through the side and height of `bulge` over the
// chord, in the plane with normal `normal`; points 0 and 24 are start and end
// exactly, point 12 the arc's middle. Empty for a chord or height of 1e-9 or
// less, a normal along the chord, or neighbouring points within 1e-9.
std::optional<ArcPolyline> ArcPoints(const cgmath::Point3<double>& start, const cgmath::Point3<double>& end,
                                     const cgmath::Point3<double>& normal, const cgmath::Point3<double>& bulge);

// The point's vertex's edges, else its edge, else none.
std::vector<model::Edge> EdgesAtInputPoint(const viewport::InputPoint& point);
// Unit directions (unoriented) of those edges in world space; degenerate ones skipped.
std::vector<cgmath::Point3<double>> EdgeDirectionsAt(const viewport::InputPoint& point);
// The face plane under the point, then the plane of each face of each edge at it.
std::vector<cgmath::Plane3<double>> ArcCandidatePlanes(const viewport::InputPoint& point);
// The plane of an arc from `start` while the pointer is at `current`: shared
// faces first, then two edges at the two points; none for a current point at
// the start.
std::optional<cgmath::Plane3<double>> ArcDrawingPlane(const viewport::InputPoint& start,
                                                      const std::vector<cgmath::Plane3<double>>& start_planes,
                                                      const viewport::InputPoint& current);
// The plane of the start's face, else the edited context's ground, through the start.
cgmath::Plane3<double> ArcDefaultPlane(const viewport::InputPoint& start, const model::InstancePath& path);
// The directions in which an arc at the point continues its edges in `plane`.
std::vector<ArcTangentCandidate> ArcTangentCandidates(const viewport::InputPoint& point, bool at_start,
                                                      const cgmath::Plane3<double>& plane);
// The bulge point of the tangent arc nearest the pointer within 8 pixels, on
// the pointer's side of the chord.
std::optional<TangentSnap> FindTangentBulge(const viewport::View& view, cgmath::Point2<float> pointer,
                                            const cgmath::Point3<double>& start, const cgmath::Point3<double>& end,
                                            const cgmath::Point3<double>& normal,
                                            const std::vector<ArcTangentCandidate>& candidates,
                                            const cgmath::Point3<double>& current);

}  // namespace tools
