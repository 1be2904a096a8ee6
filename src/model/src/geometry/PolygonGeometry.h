// The small geometry kit of push/pull and face normalisation: point coincidence and
// finiteness, the plane of a polygon, containment in that plane, point-on-segment and
// segment contact tests, boundary simplicity and the validation every polygon made by an
// extrusion passes. Pure functions; the tolerances are part of the model's contract.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "cgmath/BBox3.h"
#include "cgmath/Point.h"
#include "model/BoxTree.h"
#include "model/ModelError.h"
#include "model/src/geometry/Plane.h"

namespace model::detail {

// A closed loop of points in order, the first not repeated at the end.
using PolygonRing = std::vector<cgmath::Point3<double>>;
// Ring 0 the outer boundary, every further ring a hole (wound against it when valid).
using Polygon = std::vector<PolygonRing>;

// Euclidean distance at most 1e-9 m (inclusive).
bool PointsCoincide(const cgmath::Point3<double>& a, const cgmath::Point3<double>& b);
// No coordinate is NaN or infinite.
bool IsFinitePoint(const cgmath::Point3<double>& p);

// Origin at ring 0's first point, normal by Newell's method over ring 0, in-plane axes by
// the branchless orthonormal basis of Duff et al. (2017) with s = copysign(1, normal.z).
// Precondition: ring 0 has a normal (callers validate first); without one the normal
// falls back to +Z (and the origin to 0 for a polygon without rings).
Plane PlaneFromPolygon(const Polygon& polygon);

// Exact crossing test of p (in the plane's 2-D frame) against every projected ring: inside
// ring 0 and inside no hole. A polygon without rings contains nothing.
bool PolygonContains(const Polygon& polygon, const Plane& plane, cgmath::Point2<double> p);

// The box of every point of the polygon; none for a polygon without points.
std::optional<cgmath::BBox3<double>> PolygonBounds(const Polygon& polygon);

// A polygon projected once into a plane, for many containment questions: Contains(p) is
// PolygonContains(polygon, plane, p) bit for bit, but each ring is projected once and a point
// is crossed only against the edges whose height range (plane y) may hold it, so a question
// costs the edges at its height instead of every edge. Building costs the points plus the
// edges times the height bands they span.
class ProjectedPolygon {
public:
    ProjectedPolygon(const Polygon& polygon, const Plane& plane);
    bool Contains(cgmath::Point2<double> p) const;

private:
    // One projected ring. Bands split [low, high) evenly; band k lists the edges (by the
    // index of their end point) whose y range meets it. No bands: every edge is crossed.
    struct Ring {
        std::vector<cgmath::Point2<double>> points;
        double low = 0;
        double high = 0;
        double band_height = 0;
        std::size_t bands = 0;
        std::vector<std::uint32_t> band_start;  // band k's edges: edges[band_start[k] .. band_start[k + 1])
        std::vector<std::uint32_t> edges;
        std::size_t Band(double y) const;
        bool Contains(cgmath::Point2<double> p) const;
    };
    std::vector<Ring> rings_;
};

// Reverses every ring's point order in place (the first point becomes the last).
void ReversePolygon(Polygon& polygon);
// The polygon with offset added to every point.
Polygon TranslatePolygon(Polygon polygon, const cgmath::Point3<double>& offset);

// p lies on the segment a-b: the segment is longer than 1e-9 m, p projects at most 1e-9 m
// beyond either end and lies within 1e-9 m of its projection. On true the projection's
// parameter along a->b, clamped to [0, 1], is written to *parameter when it is not null.
bool PointOnSegment(const cgmath::Point3<double>& p, const cgmath::Point3<double>& a, const cgmath::Point3<double>& b,
                    double* parameter = nullptr);
// p lies on the segment a-b read either way round (PointOnSegment) and coincides with
// neither end: a point that splits the segment.
bool LiesInsideSegment(const cgmath::Point3<double>& p, const cgmath::Point3<double>& a,
                       const cgmath::Point3<double>& b);

namespace extrusion {

// One straight boundary piece with the parameters (0 at start, 1 at end) where it is to be
// cut. Starts as {0, 1}; contacts append, unsorted and possibly repeated.
struct CutSegment {
    cgmath::Point3<double> start;
    cgmath::Point3<double> end;
    std::vector<double> cuts{0.0, 1.0};
};

// Which segments of a fixed list may lie within the 1e-9 m tolerance of a point or of each
// other: the segments' boxes widened by 1e-6 m plus 1e-9 of the largest coordinate, far
// above the tolerance and its rounding, swept for pairs or held in a box tree for points.
// With a point that is not finite, or only a few segments, every segment counts as near
// everything (the exact tests then decide, as without the index).
class SegmentIndex {
public:
    explicit SegmentIndex(std::span<const CutSegment> segments);
    // Pairs (i, j), i < j, whose widened boxes meet (every pair that can touch or cross),
    // each once, ascending by i then j. A sweep: O(n log n) plus the boxes overlapping on
    // the axis of widest spread.
    std::vector<std::pair<std::size_t, std::size_t>> NearPairs() const;
    // Segments whose widened box holds p (every segment within 1e-6 m of p), ascending.
    std::vector<std::size_t> Near(const cgmath::Point3<double>& p) const;

private:
    std::vector<cgmath::BBox3<double>> boxes_;  // widened, per segment
    mutable BoxTree tree_;                       // over boxes_, built on the first Near
    std::size_t count_ = 0;
    bool everything_near_ = false;
};

// Code 1 (geometric refusal) with the message and no ids.
ModelError GeometryError(std::string message);

// Appends to both cut lists where the segments touch or cross: first each end of one lying
// on the other (PointOnSegment), then an interior crossing of non-parallel segments whose
// closest points lie within 1e-9 m (exact [0, 1] bounds). A crossing at an end is thus
// recorded twice; skew segments farther apart record nothing.
void RecordContacts(CutSegment& a, CutSegment& b);

// Every edge longer than 1e-9 m, no ring folding straight back on itself, no two
// non-neighbouring edges touching or crossing (a repeated vertex, a hole touching the outer
// ring or another hole, collinear overlaps all fail), every hole's first point inside ring 0
// and in no other hole. Pairs are found through a box tree over the edges' widened boxes
// and holes through one over their plane boxes: n log n plus the pairs whose boxes meet.
bool BoundariesAreSimple(const Polygon& polygon, const Plane& plane);

// Checks in this order, the first failure returned (code 1, no ids):
// "extrusion produces a degenerate polygon": no ring, ring 0 under three points or without normal;
// "extrusion produces invalid loop winding": a ring without normal or a hole not wound against ring 0;
// "extrusion produces nonfinite or nonplanar geometry": a point not finite or over 1e-9 m off
//   ring 0's plane (ring by ring, so an earlier ring's fault wins);
// "extrusion produces intersecting polygon boundaries": BoundariesAreSimple fails.
std::expected<void, ModelError> ValidatePolygon(const Polygon& polygon);

// The boundary check of one polygon moved by a vector, give or take 1e-9 m per point (a
// pull's cap at each distance): the pairs of edges that may touch are found once on the
// reference (n log n), and each moved copy tests only those (linear in the pairs).
class MovedBoundaryCheck {
public:
    explicit MovedBoundaryCheck(Polygon reference);
    // `polygon` is the reference moved: the same ring sizes, every point within 1e-9 m of
    // the reference's point moved as the first point moved, coordinates finite and not so
    // much larger that touching pairs could lie beyond the reference's pairs. Never for a
    // reference of at most 8 edges or with a coordinate that is not finite. Linear.
    bool Fits(const Polygon& polygon) const;
    // BoundariesAreSimple(polygon, plane), exactly, for a polygon that Fits.
    bool BoundariesAreSimple(const Polygon& polygon, const Plane& plane) const;

private:
    // Beyond the contact reach, the reference's boxes are widened by this much (metres):
    // the 1e-9 m points may stray, and as much again for growth in coordinate size.
    static constexpr double kMovedSlack = 4e-9;
    Polygon reference_;
    double widening_ = 0;
    bool checks_pairs_ = false;  // false: nothing fits
    std::vector<std::pair<std::size_t, std::size_t>> near_;
};

// ValidatePolygon, taking the boundary check from `moved` when the polygon Fits it.
std::expected<void, ModelError> ValidatePolygon(const Polygon& polygon, const MovedBoundaryCheck* moved);

}  // namespace extrusion
}  // namespace model::detail
