#include "model/src/extrusion/BoundarySplitting.h"

#include <algorithm>

#include "model/Entity.h"
#include "model/src/MutationWriter.h"

namespace model::detail {

using P3 = cgmath::Point3<double>;

namespace {

cgmath::BBox3<double> SegmentBox(const P3& a, const P3& b) {
    cgmath::BBox3<double> box = cgmath::BBox3<double>::FromPoint(a);
    box.Extend(b);
    return box;
}

std::pair<EntityId, EntityId> PairKey(EntityId a, EntityId b) { return {std::min(a, b), std::max(a, b)}; }

}  // namespace

const P3& VertexPosition(const MutationWriter& writer, EntityId vertex) {
    return std::get<VertexData>(writer.GetSlot(vertex.value).payload).position;
}

void BoundarySplitter::Split(const P3& a, const P3& b, std::vector<BoundarySegment>& pieces) const {
    std::vector<double> parameters{0.0, 1.0};
    for (const std::size_t j : tree_.Query(SegmentBox(a, b))) {
        double t = 0;
        if (PointOnSegment(points_[j], a, b, &t)) parameters.push_back(std::clamp(t, 0.0, 1.0));
    }
    std::sort(parameters.begin(), parameters.end());
    for (std::size_t k = 1; k < parameters.size(); ++k) {
        const P3 p = a + (b - a) * parameters[k - 1];
        const P3 q = a + (b - a) * parameters[k];
        if (!PointsCoincide(p, q)) pieces.push_back({p, q});
    }
}

void BoundarySplitter::AddFace(const Polygon& polygon, std::optional<EntityId> front_material,
                               std::optional<EntityId> back_material, bool hidden) {
    PendingFace face{{}, front_material, back_material, hidden};
    for (const PolygonRing& ring : polygon) {
        std::vector<BoundarySegment>& segments = face.rings.emplace_back();
        for (std::size_t i = 0; i < ring.size(); ++i) Split(ring[i], ring[(i + 1) % ring.size()], segments);
    }
    pending_.push_back(std::move(face));
}

VertexResolver::VertexResolver(MutationWriter& writer, std::uint64_t context, std::vector<P3> points,
                               std::vector<std::optional<EntityId>> ids)
    : writer_(writer), context_(context), points_(std::move(points)), ids_(std::move(ids)) {
    std::vector<cgmath::BBox3<double>> boxes;
    boxes.reserve(points_.size());
    for (const P3& p : points_) boxes.push_back(cgmath::BBox3<double>::FromPoint(p));
    tree_.Build(std::move(boxes));
}

EntityId VertexResolver::Resolve(const P3& p) {
    std::optional<EntityId> best;
    std::optional<std::size_t> exact;
    for (const std::size_t j : tree_.Query(cgmath::BBox3<double>::FromPoint(p))) {
        if (ids_[j] && PointsCoincide(points_[j], p) && (!best || *ids_[j] < *best)) best = ids_[j];
        if (points_[j] == p) exact = j;
    }
    if (best) return *best;
    const EntityId id{writer_.CreateEntity(KindValue(EntityKind::Vertex), VertexData{p})};
    writer_.AddToContext(context_, id.value);
    if (exact) ids_[*exact] = id;
    return id;
}

EdgeResolver::EdgeResolver(MutationWriter& writer, std::uint64_t context, std::vector<std::uint64_t> initial_edges)
    : writer_(writer), context_(context), initial_edges_(std::move(initial_edges)) {
    std::vector<cgmath::BBox3<double>> boxes;
    boxes.reserve(initial_edges_.size());
    for (const std::uint64_t id : initial_edges_) {
        const EntitySlot& slot = writer_.GetSlot(id);
        const auto& edge = std::get<EdgeData>(slot.payload);
        boxes.push_back(SegmentBox(VertexPosition(writer_, edge.start), VertexPosition(writer_, edge.end)));
        if (slot.deleted != 0) continue;
        edges_.emplace(PairKey(edge.start, edge.end), EntityId{id});
    }
    tree_.Build(std::move(boxes));
}

EdgeResolver::Resolved EdgeResolver::Resolve(EntityId start, EntityId end) {
    const auto key = PairKey(start, end);
    if (const auto it = edges_.find(key); it != edges_.end()) {
        const auto& edge = std::get<EdgeData>(writer_.GetSlot(it->second.value).payload);
        return {it->second, edge.start != start};
    }
    const P3 a = VertexPosition(writer_, start);
    const P3 b = VertexPosition(writer_, end);
    EdgeData created{start, end, std::nullopt, std::nullopt, 0, 0, 0};
    for (const std::size_t i : tree_.Query(SegmentBox(a, b))) {
        const EntitySlot& slot = writer_.GetSlot(initial_edges_[i]);
        if (slot.deleted != 0) continue;
        const auto& donor = std::get<EdgeData>(slot.payload);
        const P3 s = VertexPosition(writer_, donor.start);
        const P3 e = VertexPosition(writer_, donor.end);
        if (!PointOnSegment(a, s, e) || !PointOnSegment(b, s, e)) continue;
        created.material = donor.material;
        created.soft = donor.soft;
        created.smooth = donor.smooth;
        created.hidden = donor.hidden;
        break;
    }
    const EntityId id{writer_.CreateEntity(KindValue(EntityKind::Edge), created)};
    writer_.AddToContext(context_, id.value);
    edges_.emplace(key, id);
    return {id, false};
}

}  // namespace model::detail
