#include "model/src/geometry/PolygonGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#include "cgmath/OrthonormalBasis.h"
#include "cgmath/Tolerance.h"
#include "model/BoxTree.h"
#include "model/Geometry.h"

namespace model::detail {

using P2 = cgmath::Point2<double>;
using P3 = cgmath::Point3<double>;

bool PointsCoincide(const P3& a, const P3& b) { return Distance(a, b) <= cgmath::kLengthTolerance; }

bool IsFinitePoint(const P3& p) { return IsFinite(p); }

Plane PlaneFromPolygon(const Polygon& polygon) {
    Plane plane;
    if (polygon.empty()) return plane;
    if (!polygon[0].empty()) plane.origin = polygon[0][0];
    const P3 n = PolygonNormal(polygon[0]).value_or(P3{0, 0, 1});
    plane.normal = n;
    std::tie(plane.x_axis, plane.y_axis) = cgmath::OrthonormalBasis(n);
    return plane;
}

bool PolygonContains(const Polygon& polygon, const Plane& plane, P2 p) {
    bool inside = false;
    std::vector<P2> projected;
    for (std::size_t r = 0; r < polygon.size(); ++r) {
        projected.clear();
        for (const P3& q : polygon[r]) projected.push_back(plane.Project(q));
        const bool in_ring = RingContains(projected, p);
        if (r == 0) {
            inside = in_ring;
        } else if (in_ring) {
            return false;
        }
    }
    return inside;
}

std::optional<cgmath::BBox3<double>> PolygonBounds(const Polygon& polygon) {
    std::optional<cgmath::BBox3<double>> box;
    for (const PolygonRing& ring : polygon)
        for (const P3& p : ring) cgmath::ExtendBox(box, p);
    return box;
}

namespace {

// Rings with fewer points are crossed edge by edge: banding them would cost more than it saves.
constexpr std::size_t kBandedRing = 16;
// About this many edges per band.
constexpr std::size_t kEdgesPerBand = 2;

}  // namespace

ProjectedPolygon::ProjectedPolygon(const Polygon& polygon, const Plane& plane) {
    rings_.reserve(polygon.size());
    for (const PolygonRing& source : polygon) {
        Ring& ring = rings_.emplace_back();
        ring.points.reserve(source.size());
        for (const P3& q : source) ring.points.push_back(plane.Project(q));
        const std::size_t n = ring.points.size();
        if (n < kBandedRing) continue;
        const auto [low, high] = std::minmax_element(ring.points.begin(), ring.points.end(),
                                                     [](const P2& a, const P2& b) { return a.y < b.y; });
        ring.low = low->y;
        ring.high = high->y;
        const std::size_t bands = n / kEdgesPerBand;
        const double height = (ring.high - ring.low) / double(bands);
        // Non-finite or flat rings keep no bands and are crossed edge by edge.
        if (!(height > 0) || !std::isfinite(height) || !std::isfinite(ring.low)) continue;
        ring.band_height = height;
        ring.bands = bands;
        // Counting pass, then filling pass, so the lists share one array.
        std::vector<std::uint32_t> count(bands + 1, 0);
        const auto span_of = [&](std::size_t i) {
            const P2& a = ring.points[i];
            const P2& b = ring.points[i == 0 ? n - 1 : i - 1];
            return std::pair{ring.Band(std::min(a.y, b.y)), ring.Band(std::max(a.y, b.y))};
        };
        for (std::size_t i = 0; i < n; ++i) {
            const auto [first, last] = span_of(i);
            for (std::size_t k = first; k <= last; ++k) ++count[k + 1];
        }
        for (std::size_t k = 0; k < bands; ++k) count[k + 1] += count[k];
        ring.band_start = count;
        ring.edges.resize(count[bands]);
        for (std::size_t i = 0; i < n; ++i) {
            const auto [first, last] = span_of(i);
            for (std::size_t k = first; k <= last; ++k) ring.edges[count[k]++] = std::uint32_t(i);
        }
    }
}

// The band of height y, clamped to the bands; never decreases as y grows, so an edge whose
// y range holds y is listed in y's band.
std::size_t ProjectedPolygon::Ring::Band(double y) const {
    const double k = std::floor((y - low) / band_height);
    const std::size_t last = bands - 1;
    if (!(k > 0)) return 0;
    return k >= double(last) ? last : std::size_t(k);
}

// RingContains's crossing test over the edges that can straddle p.y: an edge straddles only
// when low <= p.y < high, and a parity does not depend on the order of the edges.
bool ProjectedPolygon::Ring::Contains(P2 p) const {
    if (bands == 0) return RingContains(points, p);
    if (!(p.y >= low && p.y < high)) return false;
    const std::size_t band = Band(p.y);
    const std::size_t n = points.size();
    bool inside = false;
    for (std::size_t k = band_start[band]; k < band_start[band + 1]; ++k) {
        const std::size_t i = edges[k];
        if (RayCrossesEdge(p, points[i], points[i == 0 ? n - 1 : i - 1])) inside = !inside;
    }
    return inside;
}

bool ProjectedPolygon::Contains(P2 p) const {
    bool inside = false;
    for (std::size_t r = 0; r < rings_.size(); ++r) {
        const bool in_ring = rings_[r].Contains(p);
        if (r == 0) {
            inside = in_ring;
        } else if (in_ring) {
            return false;
        }
    }
    return inside;
}

void ReversePolygon(Polygon& polygon) {
    for (PolygonRing& ring : polygon) std::reverse(ring.begin(), ring.end());
}

Polygon TranslatePolygon(Polygon polygon, const P3& offset) {
    for (PolygonRing& ring : polygon) {
        for (P3& p : ring) p += offset;
    }
    return polygon;
}

bool PointOnSegment(const P3& p, const P3& a, const P3& b, double* parameter) {
    const P3 d = b - a;
    const double length = Length(d);
    if (length <= cgmath::kLengthTolerance) return false;
    const double t = Dot(p - a, d) / (length * length);
    const double slack = cgmath::kLengthTolerance / length;
    if (t < -slack || t > 1 + slack) return false;
    if (Distance(p, a + d * t) > cgmath::kLengthTolerance) return false;
    if (parameter != nullptr) *parameter = std::clamp(t, 0.0, 1.0);
    return true;
}

bool LiesInsideSegment(const P3& p, const P3& a, const P3& b) {
    return !PointsCoincide(p, a) && !PointsCoincide(p, b) && (PointOnSegment(p, a, b) || PointOnSegment(p, b, a));
}

namespace extrusion {

namespace {

// The widening of SegmentIndex boxes: 1e-6 m, far above the 1e-9 m tolerance, plus 1e-9 of
// the largest coordinate for the rounding of far-off points.
constexpr double kNearMargin = 1e-6;
constexpr double kNearRelativeMargin = 1e-9;

}  // namespace

SegmentIndex::SegmentIndex(std::span<const CutSegment> segments) : count_(segments.size()) {
    // A few segments are compared all with all: no index pays off.
    constexpr std::size_t kFewSegments = 16;
    if (count_ <= kFewSegments) {
        everything_near_ = true;
        return;
    }
    std::vector<cgmath::BBox3<double>>& boxes = boxes_;
    boxes.reserve(segments.size());
    for (const CutSegment& segment : segments) {
        if (!IsFinitePoint(segment.start) || !IsFinitePoint(segment.end)) {
            everything_near_ = true;
            return;
        }
        cgmath::BBox3<double> box = cgmath::BBox3<double>::FromPoint(segment.start);
        box.Extend(segment.end);
        const double scale = std::max({std::abs(box.min.x), std::abs(box.min.y), std::abs(box.min.z),
                                       std::abs(box.max.x), std::abs(box.max.y), std::abs(box.max.z)});
        const double w = kNearMargin + kNearRelativeMargin * scale;
        boxes.push_back({box.min - P3{w, w, w}, box.max + P3{w, w, w}});
    }
}

std::vector<std::pair<std::size_t, std::size_t>> SegmentIndex::NearPairs() const {
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    if (everything_near_) {
        for (std::size_t i = 0; i < count_; ++i)
            for (std::size_t j = i + 1; j < count_; ++j) pairs.emplace_back(i, j);
        return pairs;
    }
    // Sweep along the axis over which the boxes spread most: after sorting by the low end,
    // each box meets only boxes that start before it ends on that axis.
    const std::vector<cgmath::BBox3<double>>& boxes = boxes_;
    if (boxes.empty()) return pairs;
    const auto low = [](const cgmath::BBox3<double>& b, int axis) { return axis == 0 ? b.min.x : axis == 1 ? b.min.y : b.min.z; };
    const auto high = [](const cgmath::BBox3<double>& b, int axis) { return axis == 0 ? b.max.x : axis == 1 ? b.max.y : b.max.z; };
    cgmath::BBox3<double> all = boxes.front();
    for (const cgmath::BBox3<double>& box : boxes) all.Extend(box);
    const P3 spread = all.max - all.min;
    const int axis = spread.x >= spread.y && spread.x >= spread.z ? 0 : spread.y >= spread.z ? 1 : 2;
    std::vector<std::size_t> order(boxes.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return std::pair{low(boxes[a], axis), a} < std::pair{low(boxes[b], axis), b};
    });
    for (std::size_t k = 0; k < order.size(); ++k) {
        const cgmath::BBox3<double>& a = boxes[order[k]];
        for (std::size_t m = k + 1; m < order.size() && low(boxes[order[m]], axis) <= high(a, axis); ++m) {
            if (!a.Overlaps(boxes[order[m]])) continue;
            pairs.emplace_back(std::min(order[k], order[m]), std::max(order[k], order[m]));
        }
    }
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

std::vector<std::size_t> SegmentIndex::Near(const P3& p) const {
    if (everything_near_ || !IsFinitePoint(p)) {
        std::vector<std::size_t> all(count_);
        for (std::size_t i = 0; i < count_; ++i) all[i] = i;
        return all;
    }
    if (tree_.Nodes().empty()) tree_.Build(boxes_);
    return tree_.Query(cgmath::BBox3<double>::FromPoint(p));
}

ModelError GeometryError(std::string message) { return ModelError{ModelError::kGeometry, std::move(message)}; }

void RecordContacts(CutSegment& a, CutSegment& b) {
    double t = 0;
    if (PointOnSegment(a.start, b.start, b.end, &t)) b.cuts.push_back(t);
    if (PointOnSegment(a.end, b.start, b.end, &t)) b.cuts.push_back(t);
    if (PointOnSegment(b.start, a.start, a.end, &t)) a.cuts.push_back(t);
    if (PointOnSegment(b.end, a.start, a.end, &t)) a.cuts.push_back(t);

    const P3 da = a.end - a.start;
    const P3 db = b.end - b.start;
    const P3 c = Cross(da, db);
    const double c_length = Length(c);
    if (c_length <= std::max(Length(da), Length(db)) * cgmath::kLengthTolerance) return;
    const P3 w = b.start - a.start;
    const double c2 = c_length * c_length;
    const double s = Dot(Cross(w, db), c) / c2;
    const double u = Dot(Cross(w, da), c) / c2;
    if (s < 0 || s > 1 || u < 0 || u > 1) return;
    if (Distance(a.start + da * s, b.start + db * u) > cgmath::kLengthTolerance) return;
    a.cuts.push_back(s);
    b.cuts.push_back(u);
}

namespace {

struct BoundaryEdge {
    CutSegment segment;
    std::size_t ring = 0;
    std::size_t index = 0;
};

// Whether edges e and f (e listed before f) are fine together: neighbours must not fold
// straight back on each other, others must neither touch nor cross.
bool PairIsSimple(const Polygon& polygon, const BoundaryEdge& e, const BoundaryEdge& f) {
    const std::size_t n = polygon[e.ring].size();
    const bool neighbours = e.ring == f.ring && ((e.index + 1) % n == f.index || (f.index + 1) % n == e.index);
    if (neighbours) {
        const P3 da = e.segment.end - e.segment.start;
        const P3 db = f.segment.end - f.segment.start;
        const bool parallel = Length(Cross(da, db)) <= std::max(Length(da), Length(db)) * cgmath::kLengthTolerance;
        return !(parallel && Dot(da, db) < 0);  // else the ring folds back on itself
    }
    CutSegment a = e.segment;
    CutSegment b = f.segment;
    RecordContacts(a, b);
    return a.cuts.size() <= 2 && b.cuts.size() <= 2;
}

// Largest coordinate size of the polygon; infinity or NaN when a point is not finite.
double LargestCoordinate(const Polygon& polygon) {
    double largest = 0;
    for (const PolygonRing& ring : polygon) {
        for (const P3& p : ring) {
            if (!IsFinitePoint(p)) return std::numeric_limits<double>::infinity();
            largest = std::max({largest, std::abs(p.x), std::abs(p.y), std::abs(p.z)});
        }
    }
    return largest;
}

// Box widening (metres) that holds every contact RecordContacts can find: those lie within
// 1e-9 m of both segments, plus what rounding adds at this coordinate size.
double ContactReach(double largest) { return 1e-8 + 1e-12 * largest; }

cgmath::BBox3<double> SegmentBox(const P3& start, const P3& end, double reach) {
    cgmath::BBox3<double> box = cgmath::BBox3<double>::FromPoint(start);
    box.Extend(cgmath::BBox3<double>::FromPoint(end));
    return {box.min - P3{reach, reach, reach}, box.max + P3{reach, reach, reach}};
}

// A few edges are compared all with all: no tree pays off, and pairs whose boxes stay
// apart pass anyway (no contact lies beyond the boxes' reach).
constexpr std::size_t kFewEdges = 8;

// BoundariesAreSimple; `near`, when given, lists the pairs of edges (numbered ring after
// ring) to test instead of those the box tree finds, and must hold every pair that may touch.
bool BoundariesAreSimpleTesting(const Polygon& polygon, const Plane& plane,
                                const std::vector<std::pair<std::size_t, std::size_t>>* near) {
    std::vector<BoundaryEdge> edges;
    for (std::size_t r = 0; r < polygon.size(); ++r) {
        const PolygonRing& ring = polygon[r];
        for (std::size_t j = 0; j < ring.size(); ++j) {
            const P3& a = ring[j];
            const P3& b = ring[(j + 1) % ring.size()];
            if (PointsCoincide(a, b)) return false;
            edges.push_back({{a, b}, r, j});
        }
    }
    const double largest = LargestCoordinate(polygon);
    if (!std::isfinite(largest) || edges.size() <= kFewEdges) {
        // Boxes mean nothing with coordinates that are not finite: every pair is tested.
        for (std::size_t i = 0; i < edges.size(); ++i) {
            for (std::size_t k = i + 1; k < edges.size(); ++k) {
                if (!PairIsSimple(polygon, edges[i], edges[k])) return false;
            }
        }
    } else if (near != nullptr) {
        for (const auto& [i, k] : *near)
            if (!PairIsSimple(polygon, edges[i], edges[k])) return false;
    } else {
        // Only pairs whose widened boxes meet can touch, cross or be neighbours.
        const double reach = ContactReach(largest);
        std::vector<cgmath::BBox3<double>> boxes;
        boxes.reserve(edges.size());
        for (const BoundaryEdge& edge : edges) boxes.push_back(SegmentBox(edge.segment.start, edge.segment.end, reach));
        BoxTree tree;
        tree.Build(std::move(boxes));
        for (std::size_t i = 0; i < edges.size(); ++i) {
            bool simple = true;
            tree.ForEachNear(tree.ItemBoxes()[i], [&](std::size_t k) {
                simple = simple && (k <= i || PairIsSimple(polygon, edges[i], edges[k]));
            });
            if (!simple) return false;
        }
    }
    // Without holes there is no containment to check.
    if (polygon.size() <= 1) return true;
    std::vector<std::vector<P2>> projected(polygon.size());
    for (std::size_t r = 0; r < polygon.size(); ++r) {
        for (const P3& q : polygon[r]) projected[r].push_back(plane.Project(q));
    }
    // A point can lie inside a ring only within the ring's extent in y and left of its
    // right side; the widened plane boxes of the holes find those that may hold it.
    const double reach = ContactReach(largest);
    std::vector<cgmath::BBox3<double>> hole_boxes;
    for (std::size_t h = 1; h < polygon.size(); ++h) {
        cgmath::BBox3<double> box{{0, 0, 0}, {-1, -1, 0}};  // empty ring: met by nothing
        if (!projected[h].empty()) {
            box = cgmath::BBox3<double>::FromPoint({projected[h][0].x, projected[h][0].y, 0});
            for (const P2& q : projected[h]) box.Extend(cgmath::BBox3<double>::FromPoint({q.x, q.y, 0}));
            box = {box.min - P3{reach, reach, 0}, box.max + P3{reach, reach, 0}};
        }
        hole_boxes.push_back(box);
    }
    BoxTree holes;
    if (std::isfinite(largest)) holes.Build(hole_boxes);
    for (std::size_t h = 1; h < polygon.size(); ++h) {
        if (polygon[h].empty()) continue;
        const P2 first = projected[h][0];
        if (!RingContains(projected[0], first)) return false;
        auto in_other_hole = [&](std::size_t other) {
            return other != h && RingContains(projected[other], first);
        };
        if (std::isfinite(largest)) {
            const cgmath::BBox3<double> at{{first.x, first.y, 0}, {std::numeric_limits<double>::max(), first.y, 0}};
            for (const std::size_t k : holes.Query(at)) {
                if (in_other_hole(k + 1)) return false;
            }
        } else {
            for (std::size_t other = 1; other < polygon.size(); ++other) {
                if (in_other_hole(other)) return false;
            }
        }
    }
    return true;
}

}  // namespace

bool BoundariesAreSimple(const Polygon& polygon, const Plane& plane) {
    return BoundariesAreSimpleTesting(polygon, plane, nullptr);
}

MovedBoundaryCheck::MovedBoundaryCheck(Polygon reference) : reference_(std::move(reference)) {
    std::size_t edges = 0;
    for (const PolygonRing& ring : reference_) edges += ring.size();
    const double largest = LargestCoordinate(reference_);
    if (!std::isfinite(largest) || edges <= kFewEdges) return;
    widening_ = ContactReach(largest) + kMovedSlack;
    checks_pairs_ = true;
    std::vector<cgmath::BBox3<double>> boxes;
    boxes.reserve(edges);
    for (const PolygonRing& ring : reference_)
        for (std::size_t j = 0; j < ring.size(); ++j)
            boxes.push_back(SegmentBox(ring[j], ring[(j + 1) % ring.size()], widening_));
    BoxTree tree;
    tree.Build(std::move(boxes));
    for (std::size_t i = 0; i < edges; ++i)
        tree.ForEachNear(tree.ItemBoxes()[i], [&](std::size_t k) {
            if (k > i) near_.emplace_back(i, k);
        });
}

bool MovedBoundaryCheck::Fits(const Polygon& polygon) const {
    if (!checks_pairs_ || polygon.size() != reference_.size()) return false;
    for (std::size_t r = 0; r < polygon.size(); ++r)
        if (polygon[r].size() != reference_[r].size()) return false;
    const P3 move = polygon[0][0] - reference_[0][0];
    for (std::size_t r = 0; r < polygon.size(); ++r)
        for (std::size_t j = 0; j < polygon[r].size(); ++j)
            if (!(DistanceSquared(polygon[r][j] - reference_[r][j], move) <= cgmath::kLengthSquaredTolerance))
                return false;
    // A pair touching in `polygon` has boxes within its contact reach, those of the
    // reference lie within a further 1e-9 m: the reference's pairs hold it while that sum
    // stays within their widening.
    const double largest = LargestCoordinate(polygon);
    return std::isfinite(largest) && ContactReach(largest) + cgmath::kLengthTolerance <= widening_;
}

bool MovedBoundaryCheck::BoundariesAreSimple(const Polygon& polygon, const Plane& plane) const {
    return BoundariesAreSimpleTesting(polygon, plane, &near_);
}

std::expected<void, ModelError> ValidatePolygon(const Polygon& polygon) { return ValidatePolygon(polygon, nullptr); }

std::expected<void, ModelError> ValidatePolygon(const Polygon& polygon, const MovedBoundaryCheck* moved) {
    if (polygon.empty() || polygon[0].size() < 3) return std::unexpected(GeometryError("extrusion produces a degenerate polygon"));
    const std::optional<P3> outer_normal = PolygonNormal(polygon[0]);
    if (!outer_normal) return std::unexpected(GeometryError("extrusion produces a degenerate polygon"));
    const Plane plane = PlaneFromPolygon(polygon);
    for (std::size_t r = 0; r < polygon.size(); ++r) {
        const std::optional<P3> normal = PolygonNormal(polygon[r]);
        if (!normal || (r > 0 && !(Dot(*normal, *outer_normal) < 0))) {
            return std::unexpected(GeometryError("extrusion produces invalid loop winding"));
        }
        for (const P3& p : polygon[r]) {
            if (!IsFinitePoint(p) || !plane.Contains(p)) {
                return std::unexpected(GeometryError("extrusion produces nonfinite or nonplanar geometry"));
            }
        }
    }
    const bool simple = moved != nullptr && moved->Fits(polygon) ? moved->BoundariesAreSimple(polygon, plane)
                                                                 : BoundariesAreSimple(polygon, plane);
    if (!simple) {
        return std::unexpected(GeometryError("extrusion produces intersecting polygon boundaries"));
    }
    return {};
}

}  // namespace extrusion
}  // namespace model::detail
