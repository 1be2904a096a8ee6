// How a push/pull publication turns polygons of points into faces without T-junctions or
// duplicate geometry: boundary segments are cut at every cut point lying on them, piece
// ends snap to the oldest vertex within 1e-9 m, and pieces reuse the edge joining the same
// two vertices or take over the attributes of the existing edge they lie on. What existed
// when the publication began is asked of an ExistingGeometry, which reads only around
// the boxes it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "cgmath/Point.h"
#include "model/BoxTree.h"
#include "model/Id.h"
#include "model/ExtrusionPlan.h"
#include "model/src/geometry/PolygonGeometry.h"

namespace model::detail {

class MutationWriter;
namespace extrusion {
class ContextReach;
}

// Position of a vertex slot read through the publication's writer.
const cgmath::Point3<double>& VertexPosition(const MutationWriter& writer, EntityId vertex);

// The context as it stood when the publication began (before its first created entity);
// every answer is as a scan of the whole context would give it.
class ExistingGeometry {
public:
    virtual ~ExistingGeometry() = default;
    // Appends every cut point (surviving vertices and planned points) whose point box meets
    // `box` widened as BoxTree::Query widens; a point may come more than once.
    virtual void CutPointsNear(const cgmath::BBox3<double>& box, std::vector<cgmath::Point3<double>>& out) const = 0;
    // The smallest id of a live vertex within 1e-9 m of p (PointsCoincide) whose point box
    // meets p's widened box.
    virtual std::optional<EntityId> CoincidingVertex(const cgmath::Point3<double>& p) const = 0;
    // The smallest id of a live edge joining the two vertices (either direction).
    virtual std::optional<EntityId> EdgeJoining(EntityId a, EntityId b) const = 0;
    // The live edges whose segment box meets the box of a-b widened as BoxTree::Query
    // widens, ascending.
    virtual std::vector<EntityId> EdgesAlong(const cgmath::Point3<double>& a,
                                             const cgmath::Point3<double>& b) const = 0;
};

// The context as the publication found it, read through the context reach. Cut points are
// the planned faces' points and the surviving vertices: ends of existing edges that stay,
// an edge of an erased face staying when some face still used it after the plan's faces
// were erased (the moment Freeze records). Existing entities are those with ids below
// `first_created`.
class ContextNeighbourhood final : public ExistingGeometry {
public:
    ContextNeighbourhood(const MutationWriter& writer, const extrusion::ContextReach& reach,
                         std::uint64_t first_created, const std::vector<PlannedFace>& planned);

    // From now on an edge of `orphan_candidates` counts as unused unless a use that was live
    // at this moment uses it; faces erased later are named through NoteErased.
    void Freeze(const std::set<EntityId>& orphan_candidates) { orphan_candidates_ = orphan_candidates; }
    void NoteErased(EntityId face) { erased_later_.insert(face.value); }

    // Reads the context's vertices and edges around `boxes` once; questions about a box
    // inside one of them are then answered from that reading instead of asking the reach
    // each time (whose cells may hold far more than one small box meets). Costs what lies
    // around the boxes, not around their common box.
    void Preload(std::span<const cgmath::BBox3<double>> boxes);

    // The planned faces' points, ring by ring.
    const std::vector<cgmath::Point3<double>>& PlannedPoints() const { return planned_points_; }
    // The box of every planned point; empty when nothing is planned.
    const std::optional<cgmath::BBox3<double>>& PlannedBox() const { return planned_box_; }
    bool Existing(std::uint64_t id) const { return id < first_created_; }
    // Some use live at the freeze uses the edge.
    bool UsedAtFreeze(EntityId edge) const;
    // Some planned point lies inside the segment a-b (LiesInsideSegment).
    bool HoldsPlannedPoint(const cgmath::Point3<double>& a, const cgmath::Point3<double>& b) const;

    void CutPointsNear(const cgmath::BBox3<double>& box, std::vector<cgmath::Point3<double>>& out) const override;
    std::optional<EntityId> CoincidingVertex(const cgmath::Point3<double>& p) const override;
    std::optional<EntityId> EdgeJoining(EntityId a, EntityId b) const override;
    std::vector<EntityId> EdgesAlong(const cgmath::Point3<double>& a, const cgmath::Point3<double>& b) const override;

private:
    // The box lies inside a box Preload read around.
    bool InsideLoaded(const cgmath::BBox3<double>& box) const;
    // Some live existing edge of the context ending at the vertex stays.
    bool Survives(std::uint64_t vertex) const;
    // The existing vertices whose point box meets `box` widened as BoxTree::Query widens,
    // ascending.
    std::vector<std::uint64_t> VerticesMeeting(const cgmath::BBox3<double>& box) const;

    const MutationWriter& writer_;
    const extrusion::ContextReach& reach_;
    std::uint64_t first_created_;
    std::vector<cgmath::Point3<double>> planned_points_;
    BoxTree planned_tree_;
    std::optional<cgmath::BBox3<double>> planned_box_;
    std::vector<cgmath::BBox3<double>> loaded_boxes_;
    BoxTree loaded_box_tree_;
    std::vector<std::uint64_t> loaded_vertices_;  // ascending
    BoxTree loaded_tree_;
    std::vector<std::uint64_t> loaded_edges_;  // ascending
    BoxTree loaded_edge_tree_;
    std::set<EntityId> orphan_candidates_;
    std::unordered_set<std::uint64_t> erased_later_;
    mutable std::unordered_map<std::uint64_t, bool> used_;
    mutable std::unordered_map<std::uint64_t, bool> surviving_;
};

struct BoundarySegment {
    cgmath::Point3<double> start;
    cgmath::Point3<double> end;
};

struct PendingFace {
    // Outer ring first, each ring in boundary order.
    std::vector<std::vector<BoundarySegment>> rings;
    std::optional<EntityId> front_material;
    std::optional<EntityId> back_material;
    bool hidden = false;
};

// Some cut point lies strictly inside the segment a -> b.
bool GainsPoint(const cgmath::Point3<double>& a, const cgmath::Point3<double>& b, const ExistingGeometry& existing);

// Cuts each ring segment a -> b at the cut points lying on it (PointOnSegment), in
// parameter order; pieces shorter than 1e-9 m are dropped. Piece ends are points of the
// segment, not the cut points.
class BoundarySplitter {
public:
    BoundarySplitter(std::vector<PendingFace>& pending, const ExistingGeometry& existing)
        : pending_(pending), existing_(existing) {}

    void AddFace(const Polygon& polygon, std::optional<EntityId> front_material,
                 std::optional<EntityId> back_material, bool hidden);
    // The pieces of the segment a -> b, appended to `pieces` in order.
    void Split(const cgmath::Point3<double>& a, const cgmath::Point3<double>& b,
               std::vector<BoundarySegment>& pieces) const;

private:
    std::vector<PendingFace>& pending_;
    const ExistingGeometry& existing_;
};

// Vertices for piece ends: Resolve returns the smallest id of an existing vertex coinciding
// with p (1e-9 m), else of a vertex this resolver created at a coinciding table point, else
// creates a vertex in the context at p (which must be a table point) and gives it to p's
// last exact entry.
class VertexResolver {
public:
    VertexResolver(MutationWriter& writer, std::uint64_t context, const ExistingGeometry& existing,
                   std::vector<cgmath::Point3<double>> points);

    EntityId Resolve(const cgmath::Point3<double>& p);

private:
    MutationWriter& writer_;
    std::uint64_t context_;
    const ExistingGeometry& existing_;
    std::vector<cgmath::Point3<double>> points_;
    std::vector<std::optional<EntityId>> ids_;
    BoxTree tree_;
};

// Edge lookup by vertex pair over the context's edges at the start of the publication
// (smallest id among parallel edges) and the edges this resolver created, else a new edge
// that copies material and soft, smooth and hidden flags (never the curve) from the first
// live existing edge both ends lie on.
class EdgeResolver {
public:
    EdgeResolver(MutationWriter& writer, std::uint64_t context, const ExistingGeometry& existing)
        : writer_(writer), context_(context), existing_(existing) {}

    struct Resolved {
        EntityId edge;
        // The face runs from the edge's end to its start.
        bool reversed = false;
    };
    Resolved Resolve(EntityId start, EntityId end);

private:
    MutationWriter& writer_;
    std::uint64_t context_;
    const ExistingGeometry& existing_;
    std::map<std::pair<EntityId, EntityId>, EntityId> created_;
};

}  // namespace model::detail
