// The push/pull planner: reads the pushed face and the faces around it, refuses what
// push/pull does not support, and plans the faces to erase and create. Faces are read on
// first need: those sharing edges with what is walked, those in the prism over the face
// along its normal, those the swept solid's box meets and those the planned faces touch
// (found through the context reach), so the cost follows the neighbourhood, not the context.
//
// Sections:
//   1. Face records and adjacency   - what the planner reads of the drawing context
//   2. Planner checks               - Plan: source, attached faces, flanges, limits, obstructions
//   3. Builders                     - ordinary extrusion, intersecting (trimmed shell) extrusion
//   4. Final pass                   - coplanar merges, validation, preview, mapping back
//   5. Entry points
//
// Notation: N is the unit normal of the source polygon in the planning frame; "offset" is
// distance * N; a side quad of source edge a -> b is (a, b, b + offset, a + offset).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "cgmath/Tolerance.h"
#include "model/BoxTree.h"
#include "model/Geometry.h"
#include "model/src/ModelState.h"
#include "model/src/Resolve.h"
#include "model/ExtrusionPlan.h"
#include "model/src/geometry/CoplanarMerge.h"
#include "model/src/geometry/PlanarArrangement.h"
#include "model/src/geometry/ShellTrimming.h"
#include "model/src/extrusion/ContextReach.h"

namespace model {
namespace {

using detail::EntityList;
using detail::Plane;
using detail::PlannedFace;
using detail::Polygon;
using detail::PolygonRing;
using detail::extrusion::GeometryError;
using P2 = cgmath::Point2<double>;
using P3 = cgmath::Point3<double>;
using FaceIds = std::set<EntityId>;

constexpr double kTol = cgmath::kLengthTolerance;

struct EntityIdHash {
    std::size_t operator()(EntityId id) const { return std::hash<std::uint64_t>{}(id.value); }
};

// ==== 1. Face records and adjacency ====

struct FaceRecord {
    Polygon polygon;
    std::optional<EntityId> front_material;
    std::optional<EntityId> back_material;
    bool hidden = false;
};

bool SameMaterials(const std::optional<EntityId>& a_front, const std::optional<EntityId>& a_back,
                   const std::optional<EntityId>& b_front, const std::optional<EntityId>& b_back) {
    return a_front == b_front && a_back == b_back;
}

double AbsDotWith(const Polygon& polygon, const P3& n) {
    const auto normal = polygon.empty() ? std::nullopt : PolygonNormal(polygon[0]);
    return normal ? std::abs(Dot(*normal, n)) : -1.0;
}

std::optional<P3> OuterNormal(const Polygon& polygon) {
    return polygon.empty() ? std::nullopt : PolygonNormal(polygon[0]);
}

cgmath::BBox3<double> PolygonBox(const Polygon& polygon) {
    cgmath::BBox3<double> box{polygon[0][0], polygon[0][0]};
    for (const PolygonRing& ring : polygon)
        for (const P3& p : ring) box.Extend(p);
    return box;
}

// The linear part sends each axis onto an axis (a permutation with scales), so the box of
// mapped points is the mapped box of the points.
bool MapsBoxesToBoxes(const cgmath::Affine3<double>& t) {
    for (std::size_t a = 0; a < 3; ++a) {
        int in_column = 0;
        int in_row = 0;
        for (std::size_t b = 0; b < 3; ++b) {
            if (t.m[a * 3 + b] != 0) ++in_column;
            if (t.m[b * 3 + a] != 0) ++in_row;
        }
        if (in_column != 1 || in_row != 1) return false;
    }
    return true;
}

// Same points bit for bit, ring by ring (so -0 and +0 differ).
bool SameBits(const Polygon& a, const Polygon& b) {
    static_assert(sizeof(P3) == 3 * sizeof(double));
    if (a.size() != b.size()) return false;
    for (std::size_t r = 0; r < a.size(); ++r)
        if (a[r].size() != b[r].size() || std::memcmp(a[r].data(), b[r].data(), a[r].size() * sizeof(P3)) != 0)
            return false;
    return true;
}

// The polygon checks of the source polygon as read and reversed, the base a free-standing
// pull plans at every distance; one set is shared by the planners copied from a prepared one.
struct SourceChecks {
    std::optional<Polygon> reversed;
    std::optional<std::expected<void, ModelError>> as_read_valid;
    std::optional<std::expected<void, ModelError>> reversed_valid;
    // The boundary checks of the first caps planned, one per winding: later caps are these
    // moved, so the pairs of edges that may touch are found once.
    std::vector<detail::extrusion::MovedBoundaryCheck> caps;
};

// ==== 2. Planner checks ====

class ExtrudePlanner;

// The faces reached from `seeds` across shared edges (never entering `skip`), seeds first in
// ascending order, breadth first, walked on demand. With `require_closed`, every crossed
// edge must carry exactly two uses besides the skip face: else "extrusion requires a closed
// shell".
class ShellWalk {
public:
    ShellWalk(ExtrudePlanner& planner, const FaceIds& seeds, std::optional<EntityId> skip, bool require_closed)
        : planner_(planner), skip_(skip), require_closed_(require_closed), queue_(seeds.begin(), seeds.end()),
          visited_(seeds.begin(), seeds.end()) {}

    bool Done() const { return next_ == queue_.size(); }
    bool Visited(EntityId id) const { return visited_.contains(id); }
    // The faces found so far, in walk order; later steps only append.
    const std::vector<EntityId>& Found() const { return queue_; }
    // Crosses the edges of the next found face.
    std::expected<void, ModelError> Step();
    // Walks until `id` is found or nothing is left.
    void WalkUntilFound(EntityId id) {
        while (!Done() && !Visited(id)) (void)Step();
    }
    std::expected<std::vector<EntityId>, ModelError> WalkAll() {
        while (!Done())
            if (auto step = Step(); !step) return std::unexpected(step.error());
        return queue_;
    }

private:
    ExtrudePlanner& planner_;
    std::optional<EntityId> skip_;
    bool require_closed_ = false;
    std::vector<EntityId> queue_;
    std::unordered_set<EntityId, EntityIdHash> visited_;
    std::size_t next_ = 0;
};

class ExtrudePlanner {
public:
    ExtrudePlanner(const std::shared_ptr<detail::ModelState>& state, const Face& face,
                   const cgmath::Affine3<double>& transform)
        : state_(*state), face_(face), transform_(transform) {}

    // What does not depend on the distance: the frame, the source's checks, the attached
    // faces and the flange verdict. A copy of the prepared planner plans any distance.
    std::expected<void, ModelError> Prepare();
    // Plans `distance` on a prepared planner (one distance per planner).
    std::expected<detail::ExtrudePlanContents, ModelError> PlanDistance(double distance);

    // Face records and adjacency, read on first need (ids of live faces of the context).
    const FaceRecord& Record(EntityId id);
    const std::vector<EntityId>& EdgesOfFace(EntityId id);
    // Per use of the edge by a live face of the context, the face; ascending.
    const std::vector<EntityId>& FacesOfEdge(EntityId edge);

private:
    void ReadFace(EntityId id);
    // The first point of the face's outer ring in the planning frame, as its record holds
    // it, read without reading the face.
    P3 FirstRingPoint(EntityId id) const;
    std::vector<std::uint64_t> FacesInPrism() const;
    std::vector<std::uint64_t> FacesNearPlanning(const cgmath::BBox3<double>& box) const;
    std::expected<void, ModelError> ClassifyAttached();
    std::expected<void, ModelError> CheckFlange();
    std::expected<void, ModelError> FindOppositeFaces();
    std::expected<bool, ModelError> ScanObstructions();
    std::expected<void, ModelError> BuildOrdinaryExtrusion();
    std::expected<void, ModelError> BuildIntersectingExtrusion();
    std::expected<void, ModelError> FinishFaces();
    std::optional<EntityId> WallOf(const P3& a, const P3& b);
    PlannedFace SourceAttributed(Polygon polygon, bool hidden);
    // ValidatePolygon, answered from the source checks for the source polygon or its
    // reverse, and for a cap from the pairs of edges found on the first cap.
    std::expected<void, ModelError> ValidatePlanned(const Polygon& polygon);

    detail::ModelState& state_;
    std::optional<detail::extrusion::ContextReach> reach_;
    Face face_;
    EntityId source_;
    double distance_ = 0;
    cgmath::Affine3<double> transform_;
    cgmath::Affine3<double> inverse_;
    detail::ExtrudePlanContents contents_;
    Polygon source_polygon_;
    Plane source_plane_;
    std::map<EntityId, FaceRecord> records_;
    std::unordered_map<EntityId, std::vector<EntityId>, EntityIdHash> edges_of_face_;
    std::unordered_map<EntityId, std::vector<EntityId>, EntityIdHash> faces_of_edge_;
    bool isolated_ = true;
    bool flange_ = false;
    FaceIds coplanar_partners_;
    FaceIds perpendicular_attached_;
    FaceIds attached_;
    FaceIds oblique_attached_;
    std::optional<EntityId> reached_;
    std::shared_ptr<SourceChecks> source_checks_ = std::make_shared<SourceChecks>();
    // FacesInPrism, found when prepared: the prism does not depend on the distance.
    std::vector<std::uint64_t> prism_faces_;
};

std::expected<void, ModelError> ExtrudePlanner::Prepare() {
    source_ = face_.GetId();
    for (int i = 0; i < 9; ++i)
        if (!std::isfinite(transform_.m[static_cast<std::size_t>(i)]))
            return std::unexpected(ModelError{ModelError::kUnsupported, "extrusion transform must be finite"});
    inverse_ = transform_.Inverse();
    if (!detail::IsFinitePoint(transform_.TransformPoint({0, 0, 0})) ||
        !detail::IsFinitePoint(inverse_.TransformPoint({0, 0, 0})))
        return std::unexpected(ModelError{ModelError::kUnsupported, "extrusion transform must be finite and invertible"});

    bool found = false;
    for (std::size_t c = 0; c < state_.contexts.size() && !found; ++c) {
        if (detail::ListContains(state_.contexts[c].List(EntityList::Faces), source_.value)) {
            contents_.context_index = c;
            found = true;
        }
    }
    if (!found) return std::unexpected(ModelError{ModelError::kInvalidArgument, "extrusion face has no drawing context"});

    source_polygon_ = FaceLoopPoints(face_, transform_);
    const std::optional<P3> source_normal = OuterNormal(source_polygon_);
    if (!source_normal) return std::unexpected(GeometryError("extrusion requires a nondegenerate planar face"));
    source_plane_ = detail::PlaneFromPolygon(source_polygon_);
    const P3 n = source_plane_.normal;
    for (std::size_t j = 0; j < source_polygon_.size(); ++j) {
        PolygonRing& ring = source_polygon_[j];
        const std::optional<P3> ring_normal = PolygonNormal(ring);
        if (!ring_normal) return std::unexpected(GeometryError("extrusion requires nondegenerate boundary loops"));
        for (const P3& p : ring)
            if (!detail::IsFinitePoint(p) || !source_plane_.Contains(p))
                return std::unexpected(GeometryError("extrusion requires a finite planar face"));
        if (j > 0 && Dot(*ring_normal, n) > 0) std::reverse(ring.begin(), ring.end());
    }
    if (!detail::extrusion::BoundariesAreSimple(source_polygon_, source_plane_))
        return std::unexpected(GeometryError("extrusion requires simple, disjoint boundaries with contained holes"));

    reach_.emplace(state_, contents_.context_index);
    if (auto attached = ClassifyAttached(); !attached) return std::unexpected(attached.error());
    if (flange_) {
        if (auto flange = CheckFlange(); !flange) return std::unexpected(flange.error());
    }
    prism_faces_ = FacesInPrism();
    return {};
}

std::expected<detail::ExtrudePlanContents, ModelError> ExtrudePlanner::PlanDistance(double distance) {
    distance_ = distance;
    if (auto opposite = FindOppositeFaces(); !opposite) return std::unexpected(opposite.error());

    const auto& limits = contents_.preview;
    if ((limits.limit_behind && *limits.limit_behind - kTol > distance_) ||
        (limits.limit_ahead && distance_ > *limits.limit_ahead + kTol))
        return std::unexpected(GeometryError("extrusion distance exceeds the opposite face"));

    if (std::abs(distance_) <= kTol) {
        contents_.preview.polygons = {source_polygon_};
        return std::move(contents_);
    }

    auto intersecting = ScanObstructions();
    if (!intersecting) return std::unexpected(intersecting.error());
    auto built = *intersecting ? BuildIntersectingExtrusion() : BuildOrdinaryExtrusion();
    if (!built) return std::unexpected(built.error());
    if (auto finished = FinishFaces(); !finished) return std::unexpected(finished.error());
    return std::move(contents_);
}

// The record and edges of one live face of the context.
void ExtrudePlanner::ReadFace(EntityId id) {
    const detail::EntitySlot* slot = state_.FindLiveSlot(id);
    if (slot == nullptr || !std::holds_alternative<detail::FaceData>(slot->payload))
        detail::CheckFailed("CHECK FAILED: live face ", "model/src/extrusion/ExtrusionPlanner", __LINE__,
                            "extrusion planner read a missing face {}", id.value);
    const auto& face = std::get<detail::FaceData>(slot->payload);
    FaceRecord record{{}, face.front_material, face.back_material, face.hidden != 0};
    std::vector<EntityId>& face_edges = edges_of_face_[id];
    // Vertices met in the current ring, sorted for a binary search.
    std::vector<EntityId> seen;
    for (const EntityId loop_id : face.loops) {
        const auto& loop = std::get<detail::LoopData>(state_.FindSlot(loop_id)->payload);
        PolygonRing ring;
        ring.reserve(loop.edge_uses.size());
        seen.clear();
        for (const EntityId use_id : loop.edge_uses) {
            const auto& use = std::get<detail::EdgeUseData>(state_.FindSlot(use_id)->payload);
            const auto& edge = std::get<detail::EdgeData>(state_.FindSlot(use.edge)->payload);
            const EntityId start = use.reversed != 0 ? edge.end : edge.start;
            const auto at = std::lower_bound(seen.begin(), seen.end(), start);
            if (at == seen.end() || *at != start) {
                seen.insert(at, start);
                const auto& vertex = std::get<detail::VertexData>(state_.FindSlot(start)->payload);
                ring.push_back(transform_.TransformPoint(vertex.position));
            }
            face_edges.push_back(use.edge);
        }
        record.polygon.push_back(std::move(ring));
    }
    records_.emplace(id, std::move(record));
}

P3 ExtrudePlanner::FirstRingPoint(EntityId id) const {
    if (const auto it = records_.find(id); it != records_.end()) return it->second.polygon[0][0];
    const auto& face = std::get<detail::FaceData>(state_.FindSlot(id)->payload);
    const auto& loop = std::get<detail::LoopData>(state_.FindSlot(face.loops.front())->payload);
    const auto& use = std::get<detail::EdgeUseData>(state_.FindSlot(loop.edge_uses.front())->payload);
    const auto& edge = std::get<detail::EdgeData>(state_.FindSlot(use.edge)->payload);
    const auto& vertex = std::get<detail::VertexData>(state_.FindSlot(use.reversed != 0 ? edge.end : edge.start)->payload);
    return transform_.TransformPoint(vertex.position);
}

const FaceRecord& ExtrudePlanner::Record(EntityId id) {
    auto it = records_.find(id);
    if (it == records_.end()) {
        ReadFace(id);
        it = records_.find(id);
    }
    return it->second;
}

const std::vector<EntityId>& ExtrudePlanner::EdgesOfFace(EntityId id) {
    if (!edges_of_face_.contains(id)) ReadFace(id);
    return edges_of_face_.find(id)->second;
}

const std::vector<EntityId>& ExtrudePlanner::FacesOfEdge(EntityId edge) {
    const auto found = faces_of_edge_.find(edge);
    if (found != faces_of_edge_.end()) return found->second;
    const std::vector<std::uint64_t>& faces = state_.contexts[contents_.context_index].List(EntityList::Faces);
    std::vector<EntityId> users;
    std::vector<std::uint64_t> uses(reach_->Links(edge.value).begin(), reach_->Links(edge.value).end());
    std::sort(uses.begin(), uses.end());
    uses.erase(std::unique(uses.begin(), uses.end()), uses.end());
    for (const std::uint64_t use_id : uses) {
        const detail::EntitySlot* slot = state_.FindLiveSlot(EntityId{use_id});
        if (slot == nullptr) continue;
        const auto* use = std::get_if<detail::EdgeUseData>(&slot->payload);
        if (use == nullptr || use->edge != edge) continue;
        if (state_.FindLiveSlot(use->face) == nullptr || !detail::ListContains(faces, use->face.value)) continue;
        users.push_back(use->face);
    }
    std::sort(users.begin(), users.end());
    return faces_of_edge_.emplace(edge, std::move(users)).first->second;
}

std::expected<void, ModelError> ShellWalk::Step() {
    const EntityId face = queue_[next_++];
    // The planner's tables are node based: reading further faces keeps these references.
    const std::vector<EntityId>& edges = planner_.EdgesOfFace(face);
    for (const EntityId edge : edges) {
        const std::vector<EntityId>& faces = planner_.FacesOfEdge(edge);
        if (require_closed_) {
            const auto others =
                std::count_if(faces.begin(), faces.end(), [&](EntityId f) { return !skip_ || f != *skip_; });
            if (faces.empty() || others != 2)
                return std::unexpected(GeometryError("extrusion requires a closed shell"));
        }
        for (const EntityId r : faces) {
            if (skip_ && r == *skip_) continue;
            if (visited_.insert(r).second) queue_.push_back(r);
        }
    }
    return {};
}

std::expected<void, ModelError> ExtrudePlanner::ClassifyAttached() {
    const P3 n = source_plane_.normal;
    for (const Loop& loop : face_.GetLoops()) {
        for (const EdgeUse& use : loop.GetEdgeUses()) {
            const std::vector<EntityId>& faces = FacesOfEdge(use.GetEdge().GetId());
            if (faces.size() > 2) {
                int parallel = 0;
                int perpendicular = 0;
                std::optional<EntityId> partner;
                for (const EntityId c : faces) {
                    if (c == source_) continue;
                    const double d = AbsDotWith(Record(c).polygon, n);
                    if (d < 0) continue;
                    if (d > cgmath::kParallelDot) {
                        ++parallel;
                        partner = c;
                    } else if (d < kTol) {
                        ++perpendicular;
                    }
                }
                if (faces.size() != 3 || parallel != 1 || perpendicular != 1)
                    return std::unexpected(GeometryError("extrusion does not support nonmanifold face boundaries"));
                coplanar_partners_.insert(*partner);
                flange_ = true;
            }
            for (const EntityId c : faces) {
                if (c == source_) continue;
                isolated_ = false;
                attached_.insert(c);
                const Polygon& polygon = Record(c).polygon;
                const std::optional<P3> normal = OuterNormal(polygon);
                if (!normal) return std::unexpected(GeometryError("extrusion encountered a degenerate adjacent face"));
                const Plane plane = detail::PlaneFromPolygon(polygon);
                for (const PolygonRing& ring : polygon)
                    for (const P3& p : ring)
                        if (!plane.Contains(p))
                            return std::unexpected(GeometryError("extrusion encountered a nonplanar adjacent face"));
                const double d = std::abs(Dot(*normal, n));
                if (d < kTol) {
                    perpendicular_attached_.insert(c);
                } else if (d < cgmath::kParallelDot) {
                    oblique_attached_.insert(c);
                }
            }
        }
    }
    return {};
}

// A flange stays when the faces around the source close without it (a lip on a closed
// body); it is dropped when the source closes a body once a partner is left out.
std::expected<void, ModelError> ExtrudePlanner::CheckFlange() {
    if (ShellWalk(*this, attached_, source_, true).WalkAll()) return {};
    for (const EntityId partner : coplanar_partners_) {
        if (ShellWalk(*this, {source_}, partner, true).WalkAll()) {
            flange_ = false;
            return {};
        }
    }
    return std::unexpected(GeometryError("extrusion does not support nonmanifold face boundaries outside a closed shell"));
}

// The widened 2-D box of the polygon's outer ring projected into `plane`: a face whose box
// misses the source's cannot overlap it, so the arrangement behind Overlap is skipped.
struct Box2 {
    P2 min, max;
    bool Meets(const Box2& other) const {
        return min.x <= other.max.x && other.min.x <= max.x && min.y <= other.max.y && other.min.y <= max.y;
    }
};
Box2 ProjectedBox(const Polygon& polygon, const Plane& plane) {
    Box2 box{plane.Project(polygon[0][0]), plane.Project(polygon[0][0])};
    for (const P3& p : polygon[0]) {
        const P2 q = plane.Project(p);
        box.min = {std::min(box.min.x, q.x), std::min(box.min.y, q.y)};
        box.max = {std::max(box.max.x, q.x), std::max(box.max.y, q.y)};
    }
    box.min -= P2{cgmath::kBoxWidening, cgmath::kBoxWidening};
    box.max += P2{cgmath::kBoxWidening, cgmath::kBoxWidening};
    return box;
}

// The faces that may meet the prism over the source's widened projected box, along the whole
// normal line: one query per stretch of the line, as far as anything is placed.
std::vector<std::uint64_t> ExtrudePlanner::FacesInPrism() const {
    if (reach_->Whole()) return reach_->AllFaces();
    const std::optional<cgmath::BBox3<double>> extent = reach_->Extent();
    if (!extent) return {};
    const Plane& plane = source_plane_;
    const Box2 footprint = ProjectedBox(source_polygon_, plane);
    const cgmath::BBox3<double> planning_extent = extent->Transformed(transform_);
    double low = 0;
    double high = 0;
    for (int i = 0; i < 8; ++i) {
        const P3 corner{(i & 1) ? planning_extent.max.x : planning_extent.min.x,
                        (i & 2) ? planning_extent.max.y : planning_extent.min.y,
                        (i & 4) ? planning_extent.max.z : planning_extent.min.z};
        const double h = Dot(corner - plane.origin, plane.normal);
        low = std::min(low, h);
        high = std::max(high, h);
    }
    constexpr double kMargin = 1e-6;
    constexpr std::size_t kMaxStretches = 4096;
    low -= kMargin;
    high += kMargin;
    const double diagonal = std::hypot(footprint.max.x - footprint.min.x, footprint.max.y - footprint.min.y);
    const double step = std::max(reach_->StepLength(), diagonal);
    if (!(step > 0) || !std::isfinite(high - low)) return reach_->AllFaces();
    const double count = std::clamp(std::ceil((high - low) / step), 1.0, double(kMaxStretches));
    const auto stretches = static_cast<std::size_t>(count);
    // Neighbouring stretches share their end height exactly.
    const auto height = [&](std::size_t k) { return k == stretches ? high : low + (high - low) * double(k) / count; };
    std::vector<cgmath::BBox3<double>> boxes;
    for (std::size_t k = 0; k < stretches; ++k) {
        const double h0 = height(k);
        const double h1 = height(k + 1);
        std::optional<cgmath::BBox3<double>> stretch;
        for (const double x : {footprint.min.x, footprint.max.x})
            for (const double y : {footprint.min.y, footprint.max.y})
                for (const double h : {h0, h1})
                    cgmath::ExtendBox(stretch, plane.origin + plane.x_axis * x + plane.y_axis * y + plane.normal * h);
        boxes.push_back(detail::extrusion::MappedBox(*stretch, inverse_));
    }
    return reach_->FacesNearAny(boxes);
}

// The faces whose box (planning frame) may meet `box`; every face unless the transform maps
// boxes onto boxes.
std::vector<std::uint64_t> ExtrudePlanner::FacesNearPlanning(const cgmath::BBox3<double>& box) const {
    if (!MapsBoxesToBoxes(transform_)) return reach_->AllFaces();
    return reach_->FacesNear(detail::extrusion::MappedBox(box, inverse_));
}

std::expected<void, ModelError> ExtrudePlanner::FindOppositeFaces() {
    const P3 n = source_plane_.normal;
    auto& preview = contents_.preview;
    const Box2 source_box = ProjectedBox(source_polygon_, source_plane_);
    for (const std::uint64_t value : prism_faces_) {
        const EntityId id{value};
        if (id == source_) continue;
        const FaceRecord& record = Record(id);
        if (AbsDotWith(record.polygon, n) < cgmath::kParallelDot) continue;
        if (!ProjectedBox(record.polygon, source_plane_).Meets(source_box)) continue;
        const double off = Dot(record.polygon[0][0] - source_plane_.origin, n);
        if (std::abs(off) > kTol) {
            const Polygon projected = detail::TranslatePolygon(record.polygon, n * -off);
            if (!detail::extrusion::Overlap(source_polygon_, projected, source_plane_)) continue;
            if (detail::extrusion::Covered(source_polygon_, projected, source_plane_)) {
                std::optional<double>& limit = off < 0 ? preview.limit_behind : preview.limit_ahead;
                if (!limit || std::abs(off) < std::abs(*limit)) limit = off;
                if (std::abs(distance_ - off) <= kTol) reached_ = id;
            } else if (off * distance_ > 0 && std::abs(distance_) >= std::abs(off) - kTol) {
                return std::unexpected(GeometryError("extrusion encounters a partially overlapping opposite face"));
            }
        } else if (detail::extrusion::Overlap(source_polygon_, record.polygon, source_plane_)) {
            return std::unexpected(GeometryError("extrusion source overlaps another coplanar face"));
        }
    }
    return {};
}

// True when the swept solid passes through an oblique attached face (the intersecting case).
std::expected<bool, ModelError> ExtrudePlanner::ScanObstructions() {
    const P3 n = source_plane_.normal;
    const Polygon moved = detail::TranslatePolygon(source_polygon_, n * distance_);
    cgmath::BBox3<double> swept = PolygonBox(source_polygon_);
    swept.Extend(PolygonBox(moved));
    const P3 widen{cgmath::kBoxWidening, cgmath::kBoxWidening, cgmath::kBoxWidening};
    swept = {swept.min - widen, swept.max + widen};
    bool intersecting = false;
    for (const std::uint64_t value : FacesNearPlanning(swept)) {
        const EntityId id{value};
        if (id == source_ || perpendicular_attached_.contains(id) || (reached_ && id == *reached_)) continue;
        const FaceRecord& record = Record(id);
        const double d = AbsDotWith(record.polygon, n);
        if (d < 0 || d > cgmath::kParallelDot) continue;
        if (!PolygonBox(record.polygon).Overlaps(swept)) continue;
        auto overlaps = detail::extrusion::SweptOverlap(record.polygon, source_polygon_, distance_);
        if (!overlaps) return std::unexpected(overlaps.error());
        if (!*overlaps) continue;
        if (!oblique_attached_.contains(id))
            return std::unexpected(GeometryError("extrusion encounters a nonparallel obstruction"));
        intersecting = true;
    }
    return intersecting;
}

// ==== 3. Builders ====

PlannedFace ExtrudePlanner::SourceAttributed(Polygon polygon, bool hidden) {
    const FaceRecord& source = Record(source_);
    return {std::move(polygon), source.front_material, source.back_material, hidden};
}

// The perpendicular attached face with an edge on a-b (either direction); the last by id.
std::optional<EntityId> ExtrudePlanner::WallOf(const P3& a, const P3& b) {
    std::optional<EntityId> wall;
    for (const EntityId id : perpendicular_attached_) {
        for (const PolygonRing& ring : Record(id).polygon) {
            for (std::size_t i = 0; i < ring.size(); ++i) {
                const P3& p = ring[i];
                const P3& q = ring[(i + 1) % ring.size()];
                if ((detail::PointsCoincide(p, a) && detail::PointsCoincide(q, b)) ||
                    (detail::PointsCoincide(p, b) && detail::PointsCoincide(q, a)))
                    wall = id;
            }
        }
    }
    return wall;
}

std::expected<void, ModelError> ExtrudePlanner::BuildOrdinaryExtrusion() {
    const FaceRecord& source = Record(source_);
    const P3 offset = source_plane_.normal * distance_;
    const Polygon moved = detail::TranslatePolygon(source_polygon_, offset);
    const bool free_standing = isolated_ || flange_;
    auto& planned = contents_.planned_faces;
    contents_.faces_to_erase.insert(source_);

    if (free_standing) {
        Polygon base = source_polygon_;
        if (distance_ > 0) detail::ReversePolygon(base);
        planned.push_back(SourceAttributed(std::move(base), source.hidden));
    }

    if (reached_) {
        contents_.preview.cap_removed = true;
        contents_.faces_to_erase.insert(*reached_);
        const FaceRecord& reached = Record(*reached_);
        const Plane plane = detail::PlaneFromPolygon(reached.polygon);
        const detail::ProjectedPolygon inside_reached(reached.polygon, plane);
        const detail::ProjectedPolygon inside_moved(moved, plane);
        auto regions = detail::extrusion::ExtractRegions({reached.polygon, moved}, plane, [&](P2 p) {
            return inside_reached.Contains(p) && !inside_moved.Contains(p);
        });
        if (!regions) return std::unexpected(regions.error());
        for (Polygon& region : *regions)
            planned.push_back({std::move(region), reached.front_material, reached.back_material, reached.hidden});
    } else {
        Polygon cap = moved;
        if (free_standing && distance_ < 0) detail::ReversePolygon(cap);
        contents_.result_face_index = planned.size();
        planned.push_back(SourceAttributed(std::move(cap), source.hidden));
    }

    std::map<EntityId, std::vector<Polygon>> extended_walls;
    for (const PolygonRing& ring : source_polygon_) {
        for (std::size_t i = 0; i < ring.size(); ++i) {
            const P3& a = ring[i];
            const P3& b = ring[(i + 1) % ring.size()];
            Polygon quad{{a, b, b + offset, a + offset}};
            const std::optional<EntityId> wall = WallOf(a, b);
            bool reverse = free_standing && distance_ < 0;
            if (wall && flange_) {
                const Polygon& wall_polygon = Record(*wall).polygon;
                const Plane wall_plane = detail::PlaneFromPolygon(wall_polygon);
                if (detail::extrusion::Covered(quad, wall_polygon, wall_plane)) {
                    extended_walls[*wall].push_back(std::move(quad));
                    continue;
                }
                if (detail::extrusion::Overlap(quad, wall_polygon, wall_plane))
                    return std::unexpected(
                        GeometryError("extrusion attached face must not partly cross the supporting surface"));
                reverse = distance_ < 0;
            } else if (wall) {
                extended_walls[*wall].push_back(std::move(quad));
                continue;
            }
            if (reverse) detail::ReversePolygon(quad);
            planned.push_back(SourceAttributed(std::move(quad), false));
        }
    }

    for (const auto& [wall_id, quads] : extended_walls) {
        const FaceRecord& wall = Record(wall_id);
        const Plane plane = detail::PlaneFromPolygon(wall.polygon);
        std::vector<Polygon> pieces{wall.polygon};
        pieces.insert(pieces.end(), quads.begin(), quads.end());
        const detail::ProjectedPolygon inside_wall(wall.polygon, plane);
        auto regions = detail::extrusion::ExtractRegions(pieces, plane, [&](P2 p) {
            bool inside = inside_wall.Contains(p);
            for (const Polygon& quad : quads) inside ^= detail::PolygonContains(quad, plane, p);
            return inside;
        });
        if (!regions) return std::unexpected(regions.error());
        contents_.faces_to_erase.insert(wall_id);
        for (Polygon& region : *regions)
            planned.push_back({std::move(region), wall.front_material, wall.back_material, wall.hidden});
    }
    return {};
}

std::expected<void, ModelError> ExtrudePlanner::BuildIntersectingExtrusion() {
    contents_.requires_closed_shell = true;
    auto collected = ShellWalk(*this, {source_}, std::nullopt, true).WalkAll();
    if (!collected) return std::unexpected(collected.error());
    std::vector<EntityId> shell_ids = std::move(*collected);
    std::sort(shell_ids.begin(), shell_ids.end());

    detail::extrusion::Shell shell;
    std::size_t face_index = 0;
    for (std::size_t i = 0; i < shell_ids.size(); ++i) {
        if (shell_ids[i] == source_) {
            face_index = i;
            shell.push_back(source_polygon_);
        } else {
            shell.push_back(Record(shell_ids[i]).polygon);
        }
    }
    auto trimmed = detail::extrusion::Trim(shell, face_index, distance_);
    if (!trimmed) return std::unexpected(trimmed.error());
    if (trimmed->cap.size() > 1)
        return std::unexpected(GeometryError("extrusion would split the cap into disconnected regions"));
    if (trimmed->cap.empty() && !reached_)
        return std::unexpected(GeometryError("extrusion cap disappears outside a supported through-cut or collapse"));

    auto& planned = contents_.planned_faces;
    for (std::size_t i = 0; i < shell_ids.size(); ++i) {
        const EntityId id = shell_ids[i];
        const FaceRecord& record = Record(id);
        const std::vector<Polygon>& pieces = trimmed->faces[i];
        bool changed = pieces.size() != 1;
        if (!changed) {
            const Plane plane = detail::PlaneFromPolygon(record.polygon);
            changed = !detail::extrusion::Covered(pieces[0], record.polygon, plane) ||
                      !detail::extrusion::Covered(record.polygon, pieces[0], plane);
        }
        if (!changed) continue;
        if (id != source_ && !attached_.contains(id) && !(reached_ && id == *reached_))
            return std::unexpected(GeometryError("extrusion intersection requires modifying an unrelated face"));
        contents_.faces_to_erase.insert(id);
        for (const Polygon& piece : pieces)
            planned.push_back({piece, record.front_material, record.back_material, record.hidden});
    }

    const FaceRecord& source = Record(source_);
    if (trimmed->cap.empty()) {
        contents_.preview.cap_removed = true;
    } else {
        contents_.result_face_index = planned.size();
        planned.push_back(SourceAttributed(trimmed->cap[0], source.hidden));
    }
    for (Polygon& side : trimmed->sides) planned.push_back(SourceAttributed(std::move(side), false));
    return {};
}

// ==== 4. Final pass ====

// What the merge passes compare of a planned face before calling MergeCoplanar: its outer
// normal and plane, computed as MayMergeCoplanar computes them, and its box widened by
// 1e-6 m and 1e-9 of its largest coordinate (far beyond the 1e-9 m within which a shared
// stretch of boundary lies); none when
// a point is not finite.
struct MergeShape {
    std::optional<P3> normal;
    Plane plane;
    std::optional<cgmath::BBox3<double>> box;
};

MergeShape ShapeOf(const Polygon& polygon) {
    MergeShape shape;
    if (polygon.empty()) return shape;
    shape.normal = PolygonNormal(polygon[0]);
    if (!shape.normal) return shape;
    shape.plane = detail::PlaneFromPolygon(polygon);
    shape.box = detail::PolygonBounds(polygon);
    constexpr double kJoinMargin = 1e-6;
    constexpr double kJoinRelativeMargin = 1e-9;  // of the largest coordinate, for rounding far out
    if (shape.box && detail::IsFinitePoint(shape.box->min) && detail::IsFinitePoint(shape.box->max)) {
        const cgmath::BBox3<double>& b = *shape.box;
        const double w = kJoinMargin + kJoinRelativeMargin * std::max({std::abs(b.min.x), std::abs(b.min.y),
                                                                         std::abs(b.min.z), std::abs(b.max.x),
                                                                         std::abs(b.max.y), std::abs(b.max.z)});
        const P3 margin{w, w, w};
        shape.box = cgmath::BBox3<double>{shape.box->min - margin, shape.box->max + margin};
    } else {
        shape.box.reset();
    }
    return shape;
}

// False when MergeCoplanar of the two faces answers "no join" without looking at their
// boundaries: MayMergeCoplanar's test, then boxes that stay apart.
bool MayJoin(const MergeShape& a, const MergeShape& b) {
    if (!a.normal || !b.normal) return false;
    if (!a.plane.IsCoplanar(b.plane) || Dot(*a.normal, *b.normal) < 0) return false;
    return !a.box || !b.box || a.box->Overlaps(*b.box);
}

std::expected<void, ModelError> ExtrudePlanner::ValidatePlanned(const Polygon& polygon) {
    SourceChecks& checks = *source_checks_;
    const auto checked = [&](std::optional<std::expected<void, ModelError>>& result) {
        if (!result) result = detail::extrusion::ValidatePolygon(polygon);
        return *result;
    };
    if (SameBits(polygon, source_polygon_)) return checked(checks.as_read_valid);
    if (polygon.size() == source_polygon_.size() && !polygon.empty() && polygon[0].size() == source_polygon_[0].size()) {
        if (!checks.reversed) {
            checks.reversed = source_polygon_;
            detail::ReversePolygon(*checks.reversed);
        }
        if (SameBits(polygon, *checks.reversed)) return checked(checks.reversed_valid);
    }
    const bool cap_like = polygon.size() == source_polygon_.size() &&
                          std::equal(polygon.begin(), polygon.end(), source_polygon_.begin(),
                                     [](const PolygonRing& a, const PolygonRing& b) { return a.size() == b.size(); });
    if (cap_like) {
        for (const detail::extrusion::MovedBoundaryCheck& cap : checks.caps)
            if (cap.Fits(polygon)) return detail::extrusion::ValidatePolygon(polygon, &cap);
        constexpr std::size_t kCapWindings = 2;
        if (checks.caps.size() < kCapWindings)
            return detail::extrusion::ValidatePolygon(polygon, &checks.caps.emplace_back(polygon));
    }
    return detail::extrusion::ValidatePolygon(polygon);
}

// The box of every segment of the polygon's rings, mapped by `to` (MappedBox).
std::vector<cgmath::BBox3<double>> SegmentBoxes(const Polygon& polygon, const cgmath::Affine3<double>& to) {
    std::vector<cgmath::BBox3<double>> boxes;
    for (const PolygonRing& ring : polygon) {
        for (std::size_t i = 0; i < ring.size(); ++i) {
            cgmath::BBox3<double> box = cgmath::BBox3<double>::FromPoint(ring[i]);
            box.Extend(ring[(i + 1) % ring.size()]);
            boxes.push_back(detail::extrusion::MappedBox(box, to));
        }
    }
    return boxes;
}

std::expected<void, ModelError> ExtrudePlanner::FinishFaces() {
    // The faces connected to the erased ones: only those a planned face can touch may join
    // it, so the walk goes only as far as needed to have found every such face (the whole
    // connected part when one of them lies outside it).
    auto& planned = contents_.planned_faces;
    auto& result = contents_.result_face_index;

    // Faces that differ only in their hidden flag stay apart: joining them would make an
    // absorbed hidden face reappear or a visible one vanish.
    const auto alike = [](const PlannedFace& a, const std::optional<EntityId>& front, const std::optional<EntityId>& back,
                          bool hidden) {
        return SameMaterials(a.front_material, a.back_material, front, back) && a.hidden == hidden;
    };
    ShellWalk neighbours(*this, contents_.faces_to_erase, std::nullopt, false);
    // Walks on until every face that could join the planned face has been found; answers the
    // box beyond which no face can join it.
    // A face sharing a stretch of boundary with the planned face meets the box of one of its
    // segments: only those are read, not every face within the planned face's box.
    const auto reach_touching = [&](const PlannedFace& face) -> std::optional<cgmath::BBox3<double>> {
        const std::optional<cgmath::BBox3<double>> box = detail::PolygonBounds(face.polygon);
        if (!box) return box;
        const MergeShape shape = ShapeOf(face.polygon);
        for (const std::uint64_t value : reach_->FacesNearAny(SegmentBoxes(face.polygon, inverse_))) {
            const EntityId id{value};
            if (neighbours.Done() || neighbours.Visited(id)) continue;
            if (!reach_->Whole()) {
                // A face that cannot join the planned face as it is now needs no walk: the
                // faces the merge loop tests beyond the walk's reach would all answer "no
                // join", and after a join this runs again on the joined polygon. (Boxes
                // apart share no stretch of boundary; a first point off the planned face's
                // plane fails MayJoin's plane test before the face is read.)
                if (shape.normal && std::abs(Dot(FirstRingPoint(id) - shape.plane.origin, shape.plane.normal)) >
                                        cgmath::kLengthTolerance)
                    continue;
                const FaceRecord& record = Record(id);
                if (!alike(face, record.front_material, record.back_material, record.hidden) ||
                    !MayJoin(shape, ShapeOf(record.polygon)) ||
                    !detail::extrusion::ShareBoundaryStretch(face.polygon, record.polygon))
                    continue;
            }
            neighbours.WalkUntilFound(id);
        }
        return detail::extrusion::MappedBox(*box, cgmath::Affine3<double>::Identity());
    };
    bool merged_any = true;
    while (merged_any) {
        merged_any = false;
        // A face absorbed by a join stays in its slot, marked, until the pass ends, and the
        // cap's index follows the cap. The faces after c are unchanged until c reaches them,
        // so one box tree per pass finds those that may join c; the rest would all answer
        // "no join" (they are not near enough to share a stretch of boundary).
        std::vector<MergeShape> shapes;
        shapes.reserve(planned.size());
        for (const PlannedFace& face : planned) shapes.push_back(ShapeOf(face.polygon));
        std::vector<bool> absorbed(planned.size(), false);
        const bool boxed = std::all_of(shapes.begin(), shapes.end(), [](const MergeShape& s) { return s.box.has_value(); });
        // A face joins only faces whose unit normal lies within 4.5e-5 of its own (MayJoin's
        // parallel test with its same-side test), so where few normals have an x component
        // that near, the box test is put to those alone; elsewhere the tree answers.
        constexpr double kNormalSpread = 1e-4;
        constexpr std::ptrdiff_t kFewNormals = 32;
        std::vector<std::pair<double, std::size_t>> by_normal_x;
        for (std::size_t j = 0; j < shapes.size(); ++j)
            if (shapes[j].normal) by_normal_x.emplace_back(shapes[j].normal->x, j);
        std::sort(by_normal_x.begin(), by_normal_x.end());
        detail::BoxTree tree;
        bool tree_built = false;
        // The faces after slot `after` that may join c, ascending (those with a normal too far
        // from c's left out: MayJoin refuses them).
        const auto later_near = [&](std::size_t c, std::size_t after) {
            std::vector<std::size_t> found;
            if (boxed && shapes[c].box) {
                if (shapes[c].normal) {
                    const double x = shapes[c].normal->x;
                    const auto first = std::lower_bound(by_normal_x.begin(), by_normal_x.end(),
                                                        std::pair{x - kNormalSpread, std::size_t{0}});
                    const auto last = std::upper_bound(first, by_normal_x.end(),
                                                       std::pair{x + kNormalSpread, std::numeric_limits<std::size_t>::max()});
                    if (last - first <= kFewNormals) {
                        for (auto it = first; it != last; ++it) {
                            const std::size_t j = it->second;
                            if (j > after && !absorbed[j] && detail::BoxTree::Lists(*shapes[c].box, *shapes[j].box))
                                found.push_back(j);
                        }
                        std::sort(found.begin(), found.end());
                        return found;
                    }
                }
                if (!tree_built) {
                    std::vector<cgmath::BBox3<double>> boxes;
                    for (const MergeShape& shape : shapes) boxes.push_back(*shape.box);
                    tree.Build(std::move(boxes));
                    tree_built = true;
                }
                for (const std::size_t j : tree.Query(*shapes[c].box))
                    if (j > after && !absorbed[j]) found.push_back(j);
            } else {
                for (std::size_t j = after + 1; j < planned.size(); ++j)
                    if (!absorbed[j]) found.push_back(j);
            }
            return found;
        };
        for (std::size_t c = 0; c < planned.size(); ++c) {
            if (absorbed[c]) continue;
            std::vector<std::size_t> candidates = later_near(c, c);
            for (std::size_t k = 0; k < candidates.size();) {
                const std::size_t i = candidates[k++];
                if (!alike(planned[c], planned[i].front_material, planned[i].back_material, planned[i].hidden) ||
                    !MayJoin(shapes[c], shapes[i]))
                    continue;
                auto merged = detail::extrusion::MergeCoplanar(planned[c].polygon, planned[i].polygon);
                if (!merged) return std::unexpected(merged.error());
                if (!*merged) continue;
                planned[c].polygon = std::move(**merged);
                shapes[c] = ShapeOf(planned[c].polygon);
                if (result && *result == i) result = c;
                absorbed[i] = true;
                merged_any = true;
                candidates = later_near(c, i);
                k = 0;
            }
            // Faces sharing no stretch of boundary with the planned face cannot join it:
            // those beyond its box are passed over without the merge test.
            std::optional<cgmath::BBox3<double>> touching = reach_touching(planned[c]);
            for (std::size_t k = 0; k < neighbours.Found().size(); ++k) {
                const EntityId s = neighbours.Found()[k];
                if (contents_.faces_to_erase.contains(s)) continue;
                const FaceRecord& record = Record(s);
                if (!alike(planned[c], record.front_material, record.back_material, record.hidden)) continue;
                if (!reach_->Whole()) {
                    const std::optional<cgmath::BBox3<double>> box = detail::PolygonBounds(record.polygon);
                    if (!touching || !box || !touching->Overlaps(*box)) continue;
                }
                auto merged = detail::extrusion::MergeCoplanar(planned[c].polygon, record.polygon);
                if (!merged) return std::unexpected(merged.error());
                if (!*merged) continue;
                planned[c].polygon = std::move(**merged);
                contents_.faces_to_erase.insert(s);
                merged_any = true;
                touching = reach_touching(planned[c]);
            }
        }
        if (std::find(absorbed.begin(), absorbed.end(), true) == absorbed.end()) continue;
        std::vector<PlannedFace> kept;
        std::optional<std::size_t> kept_result;
        for (std::size_t k = 0; k < planned.size(); ++k) {
            if (absorbed[k]) continue;
            if (result && *result == k) kept_result = kept.size();
            kept.push_back(std::move(planned[k]));
        }
        planned = std::move(kept);
        result = kept_result;
    }

    for (const PlannedFace& face : planned) {
        if (auto valid = ValidatePlanned(face.polygon); !valid) return std::unexpected(valid.error());
        contents_.preview.polygons.push_back(face.polygon);
    }
    for (PlannedFace& face : planned) {
        for (PolygonRing& ring : face.polygon) {
            for (P3& p : ring) {
                p = inverse_.TransformPoint(p);
                if (!detail::IsFinitePoint(p)) return std::unexpected(GeometryError("extrusion produces nonfinite geometry"));
            }
        }
    }
    return {};
}

}  // namespace

// ==== 5. Entry points ====

namespace detail {

// The planner after the distance-free steps, bound to the model state, face, frame and
// reach it was prepared for.
class PreparedExtrusion {
public:
    PreparedExtrusion(const std::shared_ptr<ModelState>& state, const Face& face, const cgmath::Affine3<double>& transform)
        : model_(state), face_id_(face.GetId()), transform_(transform), revision_(state->revision),
          change_counter_(state->change_counter), reach_(extrusion::CurrentReach()), planner_(state, face, transform),
          prepared_(planner_.Prepare()) {}

    bool Fits(const std::shared_ptr<ModelState>& state, const Face& face, const cgmath::Affine3<double>& transform) const {
        // The frame's bits, not its values: -0 and +0 may round points differently.
        const bool same_frame = std::memcmp(transform_.m.data(), transform.m.data(), sizeof transform.m) == 0;
        return model_.lock() == state && face_id_ == face.GetId() && same_frame && revision_ == state->revision &&
               change_counter_ == state->change_counter && reach_ == extrusion::CurrentReach();
    }

    std::expected<std::shared_ptr<ExtrudePlanData>, ModelError> Plan(const std::shared_ptr<ModelState>& state,
                                                                      const Face& face, double distance) const {
        if (!std::isfinite(distance)) return std::unexpected(GeometryError("extrusion distance must be finite"));
        if (!prepared_) return std::unexpected(prepared_.error());
        ExtrudePlanner planner = planner_;
        auto contents = planner.PlanDistance(distance);
        if (!contents) return std::unexpected(std::move(contents.error()));
        auto plan = std::make_shared<ExtrudePlanData>();
        static_cast<ExtrudePlanContents&>(*plan) = std::move(*contents);
        plan->model = state;
        plan->face_id = face.GetId();
        plan->revision = state->revision;
        plan->change_counter = state->change_counter;
        return plan;
    }

private:
    std::weak_ptr<ModelState> model_;
    EntityId face_id_;
    cgmath::Affine3<double> transform_;
    std::uint64_t revision_ = 0;
    std::uint64_t change_counter_ = 0;
    extrusion::Reach reach_;
    ExtrudePlanner planner_;
    std::expected<void, ModelError> prepared_;
};

std::expected<std::shared_ptr<ExtrudePlanData>, ModelError> PlanExtrusion(const Face& face, double distance,
                                                                          const cgmath::Affine3<double>& transform) {
    std::shared_ptr<PreparedExtrusion> prepared;
    return PlanExtrusion(face, distance, transform, prepared);
}

std::expected<std::shared_ptr<ExtrudePlanData>, ModelError> PlanExtrusion(const Face& face, double distance,
                                                                          const cgmath::Affine3<double>& transform,
                                                                          std::shared_ptr<PreparedExtrusion>& prepared) {
    const std::shared_ptr<ModelState> state = face.GetModelState().lock();
    if (!state || !face.IsValid())
        return std::unexpected(ModelError{ModelError::kInvalidArgument, "extrusion face is deleted or expired"});
    if (!prepared || !prepared->Fits(state, face, transform))
        prepared = std::make_shared<PreparedExtrusion>(state, face, transform);
    return prepared->Plan(state, face, distance);
}

std::expected<ExtrudePreview, ModelError> PreviewExtrusion(const Face& face, double distance,
                                                           const cgmath::Affine3<double>& transform) {
    auto plan = PlanExtrusion(face, distance, transform);
    if (!plan) return std::unexpected(std::move(plan.error()));
    return (*plan)->preview;
}

const ExtrudePreview& PlanPreviewPolygons(const std::shared_ptr<ExtrudePlanData>& plan) { return plan->preview; }

}  // namespace detail
}  // namespace model
