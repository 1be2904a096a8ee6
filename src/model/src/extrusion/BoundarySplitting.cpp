/*
 * Turns the sides of planned polygons into pieces cut where other points touch them, and gives
 * each piece its vertices and an edge, reusing what is there before creating anything.
 * ContextNeighbourhood supplies the earlier geometry: ids at or above first_created_ are passed
 * over, so what the publication creates does not change its answers. The splitter and both
 * resolvers see it only as an ExistingGeometry, and the resolvers remember their own creations
 * themselves. Freeze has to come before the first cut-point question, because the survival of a
 * vertex is cached on first asking and not worked out again.
 */
#include "model/src/extrusion/BoundarySplitting.h"

#include <algorithm>

#include "cgmath/Tolerance.h"
#include "model/Entity.h"
#include "model/src/ModelState.h"
#include "model/src/extrusion/ContextReach.h"
#include "model/src/MutationWriter.h"

namespace model::detail {

using P3 = cgmath::Point3<double>;

namespace {

cgmath::BBox3<double> SegmentBox(const P3& a, const P3& b) {
    cgmath::BBox3<double> box = cgmath::BBox3<double>::FromPoint(a);
    box.Extend(b);
    return box;
}

// Puts the smaller id first, so a side shared by two faces and walked as (7, 3) and (3, 7) finds
// the same entry (3, 7).
std::pair<EntityId, EntityId> PairKey(EntityId a, EntityId b) { return {std::min(a, b), std::max(a, b)}; }

// The box does not meet `query` widened by kBoxWidening (corners ordered first): the
// test BoxTree::Query applies.
bool ApartFromQuery(const cgmath::BBox3<double>& box, const cgmath::BBox3<double>& query) {
    const double w = cgmath::kBoxWidening;
    const P3& a = query.min;
    const P3& b = query.max;
    const P3 lo = P3{std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)} - P3{w, w, w};
    const P3 hi = P3{std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)} + P3{w, w, w};
    // The comparisons are strict: a box that only touches the widened query still counts as
    // meeting it.
    return box.min.x > hi.x || box.max.x < lo.x || box.min.y > hi.y || box.max.y < lo.y || box.min.z > hi.z ||
           box.max.z < lo.z;
}

}  // namespace

ContextNeighbourhood::ContextNeighbourhood(const MutationWriter& writer, const extrusion::ContextReach& reach,
                                           std::uint64_t first_created, const std::vector<PlannedFace>& planned)
    : writer_(writer), reach_(reach), first_created_(first_created) {
    // Grows in step with planned_points_, so index j from planned_tree_ is also the index of the
    // point. A corner shared by two planned faces is stored twice.
    std::vector<cgmath::BBox3<double>> boxes;
    for (const PlannedFace& face : planned) {
        for (const PolygonRing& ring : face.polygon) {
            for (const P3& p : ring) {
                planned_points_.push_back(p);
                boxes.push_back(cgmath::BBox3<double>::FromPoint(p));
                cgmath::ExtendBox(planned_box_, p);
            }
        }
    }
    planned_tree_.Build(std::move(boxes));
}

bool ContextNeighbourhood::UsedAtFreeze(EntityId edge) const {
    if (const auto it = used_.find(edge.value); it != used_.end()) return it->second;
    bool used = false;
    for (const std::uint64_t use_id : reach_.Links(edge.value)) {
        // Uses made by this publication say nothing about the state at the freeze.
        if (!Existing(use_id)) continue;
        const EntitySlot* slot = writer_.GetState().FindSlot(EntityId{use_id});
        const auto* use = slot == nullptr ? nullptr : std::get_if<EdgeUseData>(&slot->payload);
        if (use == nullptr || use->edge != edge) continue;
        // A deleted use still counts if its face was named through NoteErased, since it was live
        // at the freeze. A deleted use of a face not named there was already gone and does not
        // count.
        if (slot->deleted == 0 || erased_later_.contains(use->face.value)) {
            used = true;
            break;
        }
    }
    // The answer is final once stored, so after erasing a face NoteErased must run before the
    // edges of that face are asked about; otherwise their uses would be remembered as gone.
    used_.emplace(edge.value, used);
    return used;
}

bool ContextNeighbourhood::HoldsPlannedPoint(const P3& a, const P3& b) const {
    // Far wider than the 1e-9 m the test allows beyond the segment.
    constexpr double kPad = 1e-6;
    const P3 pad{kPad, kPad, kPad};
    const cgmath::BBox3<double> box = SegmentBox(a, b);
    // The tree only narrows the candidates by box; LiesInsideSegment decides. The padding keeps
    // the box of an axis-parallel segment, which has no thickness, from missing points slightly
    // off it.
    for (const std::size_t j : planned_tree_.Query({box.min - pad, box.max + pad}))
        if (LiesInsideSegment(planned_points_[j], a, b)) return true;
    return false;
}

// Replaces the previous reading completely. Each id list is filled in step with the boxes its tree
// is built from, so a tree index is also an index into the list, and the ascending order of the
// reach is kept.
void ContextNeighbourhood::Preload(std::span<const cgmath::BBox3<double>> boxes) {
    const extrusion::ContextReach::VerticesAndEdges near = reach_.VerticesAndEdgesNearAny(boxes);
    loaded_vertices_.clear();
    std::vector<cgmath::BBox3<double>> vertex_boxes;
    for (const std::uint64_t id : near.vertices) {
        if (!Existing(id)) continue;
        loaded_vertices_.push_back(id);
        vertex_boxes.push_back(cgmath::BBox3<double>::FromPoint(VertexPosition(writer_, EntityId{id})));
    }
    loaded_tree_.Build(std::move(vertex_boxes));
    loaded_edges_.clear();
    std::vector<cgmath::BBox3<double>> edge_boxes;
    for (const std::uint64_t id : near.edges) {
        if (!Existing(id)) continue;
        const auto& edge = std::get<EdgeData>(writer_.GetSlot(id).payload);
        loaded_edges_.push_back(id);
        edge_boxes.push_back(SegmentBox(VertexPosition(writer_, edge.start), VertexPosition(writer_, edge.end)));
    }
    loaded_edge_tree_.Build(std::move(edge_boxes));
    // The reach reads 1e-6 m beyond each box; the reading answers for boxes up to 1e-7 m
    // beyond it.
    constexpr double kBeyond = 1e-7;
    const P3 beyond{kBeyond, kBeyond, kBeyond};
    loaded_boxes_.clear();
    // These grown boxes mark where the reading is complete. Growing them beyond what the reach
    // read would make InsideLoaded accept boxes whose neighbours were not loaded.
    for (const cgmath::BBox3<double>& box : boxes) loaded_boxes_.push_back({box.min - beyond, box.max + beyond});
    loaded_box_tree_.Build(loaded_boxes_);
}

bool ContextNeighbourhood::InsideLoaded(const cgmath::BBox3<double>& box) const {
    // Room for the query's widening.
    constexpr double kRoom = 1e-8;
    const P3 room{kRoom, kRoom, kRoom};
    // One loaded box must hold the whole question. With 1e-7 m of growth less 1e-8 m of room, a
    // box may stick out of a preloaded one by about 9e-8 m. A box spanning two neighbouring loaded
    // boxes is refused and goes to the reach instead.
    for (const std::size_t j : loaded_box_tree_.Query(box))
        if (loaded_boxes_[j].Contains(box.min - room) && loaded_boxes_[j].Contains(box.max + room)) return true;
    return false;
}

std::vector<std::uint64_t> ContextNeighbourhood::VerticesMeeting(const cgmath::BBox3<double>& box) const {
    // Inside the loaded region the reading answers.
    if (InsideLoaded(box)) {
        std::vector<std::uint64_t> ids;
        for (const std::size_t j : loaded_tree_.Query(box)) ids.push_back(loaded_vertices_[j]);
        return ids;
    }
    std::vector<std::uint64_t> ids;
    for (const std::uint64_t id : reach_.VerticesNear(box)) {
        const P3& p = VertexPosition(writer_, EntityId{id});
        // The reach returns more than was asked for, so the box test trims its ids to what a tree
        // query would return. Without it the answer would depend on whether the box had been
        // preloaded.
        if (Existing(id) && !ApartFromQuery(cgmath::BBox3<double>::FromPoint(p), box)) ids.push_back(id);
    }
    return ids;
}

void ContextNeighbourhood::CutPointsNear(const cgmath::BBox3<double>& box, std::vector<P3>& out) const {
    for (const std::size_t j : planned_tree_.Query(box)) out.push_back(planned_points_[j]);
    // Vertices whose edges will all go are left out, so a boundary is not cut at a point about to
    // vanish.
    for (const std::uint64_t id : VerticesMeeting(box))
        if (Survives(id)) out.push_back(VertexPosition(writer_, EntityId{id}));
}

std::optional<EntityId> ContextNeighbourhood::CoincidingVertex(const P3& p) const {
    // The first match is the smallest id only because VerticesMeeting lists ids in ascending
    // order.
    for (const std::uint64_t id : VerticesMeeting(cgmath::BBox3<double>::FromPoint(p)))
        if (PointsCoincide(VertexPosition(writer_, EntityId{id}), p)) return EntityId{id};
    return std::nullopt;
}

std::optional<EntityId> ContextNeighbourhood::EdgeJoining(EntityId a, EntityId b) const {
    std::optional<EntityId> best;
    const std::vector<std::uint64_t>& edges = writer_.GetState().contexts[reach_.Context()].List(EntityList::Edges);
    for (const std::uint64_t id : reach_.Links(a.value)) {
        // Links promises no order, so the smallest id is tracked here, and ids that cannot beat it
        // are skipped before the slot is read.
        if (!Existing(id) || (best && best->value <= id)) continue;
        const EntitySlot& slot = writer_.GetSlot(id);
        const auto* edge = std::get_if<EdgeData>(&slot.payload);
        if (slot.deleted != 0 || edge == nullptr || !ListContains(edges, id)) continue;
        if ((edge->start == a && edge->end == b) || (edge->start == b && edge->end == a)) best = EntityId{id};
    }
    return best;
}

std::vector<EntityId> ContextNeighbourhood::EdgesAlong(const P3& a, const P3& b) const {
    std::vector<EntityId> along;
    const cgmath::BBox3<double> query = SegmentBox(a, b);
    if (InsideLoaded(query)) {
        // Edges are not erased while a publication resolves its edges; the check stays cheap.
        for (const std::size_t j : loaded_edge_tree_.Query(query))
            if (writer_.GetSlot(loaded_edges_[j]).deleted == 0) along.push_back(EntityId{loaded_edges_[j]});
        return along;
    }
    for (const std::uint64_t id : reach_.EdgesNear(query)) {
        if (!Existing(id)) continue;
        const auto& edge = std::get<EdgeData>(writer_.GetSlot(id).payload);
        // Applies the same box test as the preloaded branch, so both return the same edges.
        if (ApartFromQuery(SegmentBox(VertexPosition(writer_, edge.start), VertexPosition(writer_, edge.end)), query))
            continue;
        along.push_back(EntityId{id});
    }
    return along;
}

// A vertex stays if one live edge of the context ends at it and that edge is either no orphan
// candidate or was used at the freeze. For example, a vertex whose edges 5 and 6 are both unused
// candidates goes, but a further edge 8 outside the candidates keeps it. A vertex without edges
// does not survive and so cuts nothing.
bool ContextNeighbourhood::Survives(std::uint64_t vertex) const {
    if (const auto it = surviving_.find(vertex); it != surviving_.end()) return it->second;
    const std::vector<std::uint64_t>& edges = writer_.GetState().contexts[reach_.Context()].List(EntityList::Edges);
    bool survives = false;
    for (const std::uint64_t id : reach_.Links(vertex)) {
        if (!Existing(id)) continue;
        const EntitySlot& slot = writer_.GetSlot(id);
        const auto* edge = std::get_if<EdgeData>(&slot.payload);
        if (slot.deleted != 0 || edge == nullptr || !ListContains(edges, id)) continue;
        if (edge->start.value != vertex && edge->end.value != vertex) continue;
        if (orphan_candidates_.contains(EntityId{id}) && !UsedAtFreeze(EntityId{id})) continue;
        survives = true;
        break;
    }
    surviving_.emplace(vertex, survives);
    return survives;
}


const P3& VertexPosition(const MutationWriter& writer, EntityId vertex) {
    // The slot must hold a vertex: std::get throws std::bad_variant_access for another payload.
    return std::get<VertexData>(writer.GetSlot(vertex.value).payload).position;
}

bool GainsPoint(const P3& a, const P3& b, const ExistingGeometry& existing) {
    std::vector<P3> points;
    existing.CutPointsNear(SegmentBox(a, b), points);
    for (const P3& q : points)
        if (!PointsCoincide(q, a) && !PointsCoincide(q, b) && PointOnSegment(q, a, b)) return true;
    return false;
}

// Works on fractions of the segment. From x = 0 to x = 4 with cut points at 1, 1 and 3 the sorted
// parameters are 0, 0.25, 0.25, 0.75 and 1, giving the pieces 0-1, 1-3 and 3-4; the repeated point
// yields an empty piece that is dropped.
void BoundarySplitter::Split(const P3& a, const P3& b, std::vector<BoundarySegment>& pieces) const {
    std::vector<double> parameters{0.0, 1.0};
    std::vector<P3> points;
    existing_.CutPointsNear(SegmentBox(a, b), points);
    for (const P3& q : points) {
        double t = 0;
        // A point accepted slightly beyond an end would give a parameter outside 0 to 1, and the
        // clamp stops the piece from overshooting the corner.
        if (PointOnSegment(q, a, b, &t)) parameters.push_back(std::clamp(t, 0.0, 1.0));
    }
    std::sort(parameters.begin(), parameters.end());
    for (std::size_t k = 1; k < parameters.size(); ++k) {
        const P3 p = a + (b - a) * parameters[k - 1];
        const P3 q = a + (b - a) * parameters[k];
        // After a skipped piece the next one starts at that piece's far end, so the gap left
        // between neighbours stays within the coincidence tolerance.
        if (!PointsCoincide(p, q)) pieces.push_back({p, q});
    }
}

void BoundarySplitter::AddFace(const Polygon& polygon, std::optional<EntityId> front_material,
                               std::optional<EntityId> back_material, bool hidden) {
    PendingFace face{{}, front_material, back_material, hidden};
    for (const PolygonRing& ring : polygon) {
        std::vector<BoundarySegment>& segments = face.rings.emplace_back();
        // The modulo joins the last corner back to the first: in a ring of 4, side 3 runs from
        // corner 3 to corner 0. An empty ring adds an empty segment list, which keeps the ring
        // positions aligned with the polygon.
        for (std::size_t i = 0; i < ring.size(); ++i) Split(ring[i], ring[(i + 1) % ring.size()], segments);
    }
    pending_.push_back(std::move(face));
}

VertexResolver::VertexResolver(MutationWriter& writer, std::uint64_t context, const ExistingGeometry& existing,
                               std::vector<P3> points)
    : writer_(writer), context_(context), existing_(existing), points_(std::move(points)), ids_(points_.size()) {
    std::vector<cgmath::BBox3<double>> boxes;
    boxes.reserve(points_.size());
    for (const P3& p : points_) boxes.push_back(cgmath::BBox3<double>::FromPoint(p));
    tree_.Build(std::move(boxes));
}

EntityId VertexResolver::Resolve(const P3& p) {
    if (const std::optional<EntityId> existing = existing_.CoincidingVertex(p)) return *existing;
    std::optional<EntityId> best;
    std::optional<std::size_t> exact;
    for (const std::size_t j : tree_.Query(cgmath::BBox3<double>::FromPoint(p))) {
        // Only entries that already own a vertex can match, and the smallest id wins, so the
        // result does not hang on the query's order.
        if (ids_[j] && PointsCoincide(points_[j], p) && (!best || *ids_[j] < *best)) best = ids_[j];
        if (points_[j] == p) exact = j;
    }
    if (best) return *best;
    const EntityId id{writer_.CreateEntity(KindValue(EntityKind::Vertex), VertexData{p})};
    writer_.AddToContext(context_, id.value);
    // Records the new vertex so that later coinciding points find it. The match is by exact
    // equality: a p that is not in the table would leave no record, and asking for it again would
    // create a second vertex.
    if (exact) ids_[*exact] = id;
    return id;
}

EdgeResolver::Resolved EdgeResolver::Resolve(EntityId start, EntityId end) {
    const auto key = PairKey(start, end);
    std::optional<EntityId> joining = existing_.EdgeJoining(start, end);
    if (!joining) {
        // EdgeJoining passes over edges made by this publication, so the second face along a new
        // side finds its edge only through this map.
        if (const auto it = created_.find(key); it != created_.end()) joining = it->second;
    }
    if (joining) {
        const auto& edge = std::get<EdgeData>(writer_.GetSlot(joining->value).payload);
        // If edge 12 is stored as 3 to 7, asking for 7 to 3 returns edge 12 with reversed set.
        return {*joining, edge.start != start};
    }
    const P3 a = VertexPosition(writer_, start);
    const P3 b = VertexPosition(writer_, end);
    EdgeData created{start, end, std::nullopt, std::nullopt, 0, 0, 0};
    for (const EntityId donor_id : existing_.EdgesAlong(a, b)) {
        const auto& donor = std::get<EdgeData>(writer_.GetSlot(donor_id.value).payload);
        const P3 s = VertexPosition(writer_, donor.start);
        const P3 e = VertexPosition(writer_, donor.end);
        // Both ends must lie on the donor. An edge that merely crosses or touches the new one at
        // one end has no say in its attributes.
        if (!PointOnSegment(a, s, e) || !PointOnSegment(b, s, e)) continue;
        created.material = donor.material;
        created.soft = donor.soft;
        created.smooth = donor.smooth;
        created.hidden = donor.hidden;
        break;
    }
    const EntityId id{writer_.CreateEntity(KindValue(EntityKind::Edge), created)};
    writer_.AddToContext(context_, id.value);
    // Stored under the ordered pair, so the neighbouring face may ask in the opposite direction.
    created_.emplace(key, id);
    return {id, false};
}

}  // namespace model::detail
