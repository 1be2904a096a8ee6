// How a push/pull publication turns polygons of points into faces without T-junctions or
// duplicate geometry: boundary segments are cut at every table point lying on them, piece
// ends snap to the oldest vertex within 1e-9 m, and pieces reuse the edge joining the same
// two vertices or take over the attributes of the existing edge they lie on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "cgmath/Point.h"
#include "model/BoxTree.h"
#include "model/Id.h"
#include "model/src/geometry/PolygonGeometry.h"

namespace model::detail {

class MutationWriter;

// Position of a vertex slot read through the publication's writer.
const cgmath::Point3<double>& VertexPosition(const MutationWriter& writer, EntityId vertex);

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

// Cuts each ring segment a -> b at the table points lying on it (PointOnSegment), in
// parameter order; pieces shorter than 1e-9 m are dropped. Piece ends are points of the
// segment, not the table points.
class BoundarySplitter {
public:
    BoundarySplitter(std::vector<PendingFace>& pending, const BoxTree& point_tree,
                     const std::vector<cgmath::Point3<double>>& points)
        : pending_(pending), tree_(point_tree), points_(points) {}

    void AddFace(const Polygon& polygon, std::optional<EntityId> front_material,
                 std::optional<EntityId> back_material, bool hidden);
    // The pieces of the segment a -> b, appended to `pieces` in order.
    void Split(const cgmath::Point3<double>& a, const cgmath::Point3<double>& b,
               std::vector<BoundarySegment>& pieces) const;

private:
    std::vector<PendingFace>& pending_;
    const BoxTree& tree_;
    const std::vector<cgmath::Point3<double>>& points_;
};

// A table of points, the first ones with the ids of existing vertices. Resolve returns the
// smallest id among coinciding entries with ids (1e-9 m), else creates a vertex in the
// context at p (which must be a table entry) and gives it to p's last exact entry.
class VertexResolver {
public:
    VertexResolver(MutationWriter& writer, std::uint64_t context, std::vector<cgmath::Point3<double>> points,
                   std::vector<std::optional<EntityId>> ids);

    EntityId Resolve(const cgmath::Point3<double>& p);

private:
    MutationWriter& writer_;
    std::uint64_t context_;
    std::vector<cgmath::Point3<double>> points_;
    std::vector<std::optional<EntityId>> ids_;
    BoxTree tree_;
};

// Edge lookup by vertex pair over the context's edges at the start of the publication
// (smallest id among parallel edges), else a new edge that copies material and soft, smooth
// and hidden flags (never the curve) from the first live initial edge both ends lie on.
class EdgeResolver {
public:
    EdgeResolver(MutationWriter& writer, std::uint64_t context, std::vector<std::uint64_t> initial_edges);

    struct Resolved {
        EntityId edge;
        // The face runs from the edge's end to its start.
        bool reversed = false;
    };
    Resolved Resolve(EntityId start, EntityId end);

private:
    MutationWriter& writer_;
    std::uint64_t context_;
    std::vector<std::uint64_t> initial_edges_;
    BoxTree tree_;
    std::map<std::pair<EntityId, EntityId>, EntityId> edges_;
};

}  // namespace model::detail
