// Landing: merging geometry that a move, copy or paste has placed with the
// geometry of the same context it now meets. The job inserts nothing; its
// edge phase joins coinciding vertices, splits the edges that cross or touch
// where they meet and joins edges that run between the same two vertices, and
// its face phase rebuilds the faces of every plane where that happened (or
// where a moved face came to lie over a resting one) from the regions the
// plane's edges bound, as segment insertion does.
//
// Moved edges are the edges with a moved end; a landed face is a face with a
// moved vertex. An event vertex is one where moved geometry met other geometry
// (a joined vertex, a split point, an end of a joined edge): the planes that
// moved edges span there with their neighbours are rebuilt.
//
// Finding what the moved geometry meets reads the topology index (edges at a
// vertex, vertices, edges and faces near a box), so the work follows the moved
// geometry; where the geometry met something, the faces of the context are
// recorded whole for the face phase. The whole-context scans stay as the
// reference the local lookups are checked against (FacePhasePath).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <utility>

#include "cgmath/BBox3.h"
#include "cgmath/CellNumber.h"
#include "cgmath/Tolerance.h"
#include "model/ChangeFlags.h"
#include "model/Entity.h"
#include "model/Geometry.h"
#include "model/src/edit/ContextLinks.h"
#include "model/src/edit/FacePhase.h"
#include "model/src/edit/FaceSplitJob.h"
#include "model/BoxTree.h"

namespace model::detail {
namespace {

using Point3 = cgmath::Point3<double>;

// Cell edge of the hash grid that finds coinciding vertices, in metres: far
// above the coincidence tolerance, so a point's neighbours lie in its own cell
// or the 26 around it.
constexpr double kVertexCell = 1e-3;

struct CellKey {
    std::int64_t x, y, z;
    friend bool operator==(const CellKey&, const CellKey&) = default;
};

struct CellHash {
    std::size_t operator()(const CellKey& key) const {
        std::uint64_t h = static_cast<std::uint64_t>(key.x) * 0x9E3779B97F4A7C15ull;
        h ^= static_cast<std::uint64_t>(key.y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
        h ^= static_cast<std::uint64_t>(key.z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
        return static_cast<std::size_t>(h);
    }
};

CellKey CellOf(const Point3& p) {
    return {cgmath::CellNumber(p.x / kVertexCell), cgmath::CellNumber(p.y / kVertexCell),
            cgmath::CellNumber(p.z / kVertexCell)};
}

bool NearEnd(double t, double length) {
    return std::abs(t) * length <= cgmath::kLengthTolerance || std::abs(t - 1.0) * length <= cgmath::kLengthTolerance;
}

// Adds `t` to the split parameters of an edge of `length`, unless it names
// one of the edge's ends or a listed point.
void AddSplit(std::vector<double>& params, double t, double length) {
    t = std::clamp(t, 0.0, 1.0);
    if (NearEnd(t, length)) return;
    for (const double v : params) {
        if (std::abs(v - t) * length <= cgmath::kLengthTolerance) return;
    }
    params.push_back(t);
}

cgmath::BBox3<double> SegmentBox(const Point3& a, const Point3& b) {
    cgmath::BBox3<double> box = cgmath::BBox3<double>::FromPoint(a);
    box.Extend(b);
    return box;
}

cgmath::BBox3<double> Padded(const cgmath::BBox3<double>& box, double pad) {
    return {box.min - Point3{pad, pad, pad}, box.max + Point3{pad, pad, pad}};
}

// Of the neighbour cells the vertex merge visits (x, then y, then z offsets
// from -1 to 1), the visiting rank of `other`'s cell seen from `cell`; none
// when `other` lies in no neighbour cell.
std::optional<int> NeighbourRank(const CellKey& cell, const CellKey& other) {
    const std::int64_t d[3] = {other.x - cell.x, other.y - cell.y, other.z - cell.z};
    int rank = 0;
    for (const std::int64_t offset : d) {
        if (offset < -1 || offset > 1) return std::nullopt;
        rank = rank * 3 + static_cast<int>(offset + 1);
    }
    return rank;
}

}  // namespace

std::expected<LandingResult, ModelError> LandMovedGeometry(std::shared_ptr<ModelState>& state, std::uint64_t context,
                                                           std::uint64_t token, const std::vector<EntityId>& moved,
                                                           WriterScope scope) {
    FaceSplitJob job(state, context, token, moved, scope);
    return job.RunLanding();
}

std::expected<LandingResult, ModelError> FaceSplitJob::RunLanding() {
    // Locally the edge phase's vertex lookups go through the index as well.
    local_ = CurrentFacePhasePath() == FacePhasePath::Local;
    if (std::optional<ModelError> refusal = MergeLandedVertices()) return std::unexpected(std::move(*refusal));
    if (local_) {
        RecordLandingEdges();
    } else {
        RecordEdges();
    }
    CollectLandingMeetings();
    SplitEdges();
    JoinDuplicateEdges();
    if (local_) {
        RecordLandingFaces();
    } else {
        RecordFaces();
    }
    FindLandedFaces();
    CollectLandingPlanes();
    if (planes_.empty() && !topology_changed_) {
        // Nothing was written. Closing the empty scope rather than reverting
        // it spares the revert's bounds refresh over every change the open
        // operation holds (the commit refreshes them).
        writer_.Commit();
        return LandingResult{};
    }
    if (local_) {
        // The face phase and the rebuild of faces on split edges read every
        // face of the context; nothing changed since the faces near the moved
        // geometry were recorded.
        faces_.clear();
        RecordFaces();
    }

    std::unordered_set<EntityId> seeds;
    for (const EntityId edge : touched_edges_) {
        for (const EntityId piece : StandingFor(edge)) {
            if (LiveSlot(piece) == nullptr || !seeds.insert(piece).second) continue;
            result_edges_.push_back(piece);
            const EdgeData& data = std::get<EdgeData>(LiveSlot(piece)->payload);
            probes_.push_back((PositionOf(data.start) + PositionOf(data.end)) * 0.5);
        }
    }
    std::sort(result_edges_.begin(), result_edges_.end());

    if (std::optional<ModelError> refusal = RunFacePhase()) return std::unexpected(std::move(*refusal));
    if (std::optional<ModelError> refusal = CheckCreatedFaces()) return std::unexpected(std::move(*refusal));

    LandingResult result;
    for (const auto& [vertex, into] : merged_vertices_) result.successors[vertex] = {into};
    for (const auto& [edge, pieces] : replacements_) result.successors[edge] = pieces;
    for (const auto& [face, faces] : face_successors_) result.successors[face] = faces;
    if (topology_changed_ || faces_changed_) {
        state_->RecordChange(token_, context_, ChangeFlags::Geometry | ChangeFlags::Bounds);
    }
    writer_.Commit();
    return result;
}

// A split edge stands for its pieces, a joined edge for the edge it joined,
// any other edge for itself.
std::vector<EntityId> FaceSplitJob::StandingFor(EntityId edge) const {
    const auto it = replacements_.find(edge);
    return it == replacements_.end() ? std::vector<EntityId>{edge} : it->second;
}

// Every moved vertex within the coincidence tolerance of a resting vertex of
// the context joins it: the moved edges at it are re-pointed and it is erased.
std::optional<ModelError> FaceSplitJob::MergeLandedVertices() {
    std::vector<EntityId> moved(moved_vertices_.begin(), moved_vertices_.end());
    std::sort(moved.begin(), moved.end());
    if (local_) {
        for (const EntityId edge : ContextEdgesAt(*state_, context_, moved)) touched_edges_.insert(edge);
    } else {
        for (const std::uint64_t id : state_->GetList(context_, EntityList::Edges)) {
            const EntitySlot* slot = LiveSlot(EntityId{id});
            if (slot == nullptr) continue;
            const EdgeData& edge = std::get<EdgeData>(slot->payload);
            if (moved_vertices_.contains(edge.start) || moved_vertices_.contains(edge.end)) {
                touched_edges_.insert(EntityId{id});
            }
        }
    }
    if (moved_vertices_.empty()) return std::nullopt;

    // Only resting vertices near the moved ones are hashed.
    std::optional<cgmath::BBox3<double>> near;
    for (const EntityId vertex : moved_vertices_) cgmath::ExtendBox(near, PositionOf(vertex));
    const cgmath::BBox3<double> around = Padded(*near, kVertexCell);
    if (local_) {
        MergeNearbyVertices(moved, around);
    } else {
        MergeHashedVertices(moved, around);
    }
    if (merged_vertices_.empty()) return std::nullopt;

    std::vector<EntityId> touched(touched_edges_.begin(), touched_edges_.end());
    std::sort(touched.begin(), touched.end());
    for (const EntityId id : touched) {
        EdgeData& edge = std::get<EdgeData>(writer_.GetMutableSlot(id.value).payload);
        if (const auto it = merged_vertices_.find(edge.start); it != merged_vertices_.end()) edge.start = it->second;
        if (const auto it = merged_vertices_.find(edge.end); it != merged_vertices_.end()) edge.end = it->second;
        if (edge.start == edge.end) {
            return ModelError{ModelError::kGeometry, "move would collapse an edge", {}, {}};
        }
    }
    for (const auto& [vertex, into] : merged_vertices_) {
        writer_.MarkDeleted(vertex.value);
        moved_vertices_.erase(vertex);
        event_vertices_.insert(into);
    }
    topology_changed_ = true;
    return std::nullopt;
}

// Each moved vertex (ascending) joins the first resting vertex of the context
// it coincides with, searching the neighbour cells in order and each cell in
// id order.
void FaceSplitJob::MergeHashedVertices(const std::vector<EntityId>& moved, const cgmath::BBox3<double>& around) {
    std::unordered_map<CellKey, std::vector<EntityId>, CellHash> resting;
    for (const std::uint64_t id : state_->GetList(context_, EntityList::Vertices)) {
        const EntitySlot* slot = LiveSlot(EntityId{id});
        if (slot == nullptr || moved_vertices_.contains(EntityId{id})) continue;
        const Point3& position = std::get<VertexData>(slot->payload).position;
        if (around.Contains(position)) resting[CellOf(position)].push_back(EntityId{id});
    }
    if (resting.empty()) return;
    for (const EntityId vertex : moved) {
        const EntitySlot* slot = LiveSlot(vertex);
        if (slot == nullptr) continue;
        const Point3 p = std::get<VertexData>(slot->payload).position;
        const CellKey cell = CellOf(p);
        std::optional<EntityId> into;
        for (std::int64_t dx = -1; dx <= 1 && !into; ++dx) {
            for (std::int64_t dy = -1; dy <= 1 && !into; ++dy) {
                for (std::int64_t dz = -1; dz <= 1 && !into; ++dz) {
                    const auto it = resting.find({cell.x + dx, cell.y + dy, cell.z + dz});
                    if (it == resting.end()) continue;
                    for (const EntityId other : it->second) {
                        if (cgmath::DistanceSquared(PositionOf(other), p) <= cgmath::kLengthSquaredTolerance) {
                            into = other;
                            break;
                        }
                    }
                }
            }
        }
        if (into) merged_vertices_.emplace(vertex, *into);
    }
}

// The same choice from the resting vertices the index finds near each moved one.
void FaceSplitJob::MergeNearbyVertices(const std::vector<EntityId>& moved, const cgmath::BBox3<double>& around) {
    TopologyIndex& index = state_->topology;
    index.Update(*state_);
    const std::vector<std::uint64_t>& vertices = state_->GetList(context_, EntityList::Vertices);
    for (const EntityId vertex : moved) {
        const EntitySlot* slot = LiveSlot(vertex);
        if (slot == nullptr) continue;
        const Point3 p = std::get<VertexData>(slot->payload).position;
        const CellKey cell = CellOf(p);
        std::optional<std::pair<int, std::uint64_t>> best;  // (cell rank, id)
        index.ForEachVertexOrEdgeNear(Padded(cgmath::BBox3<double>::FromPoint(p), 10 * cgmath::kLengthTolerance),
                                      [&](std::uint64_t id) {
            const EntitySlot* other = LiveSlot(EntityId{id});
            if (other == nullptr || other->kind != KindValue(EntityKind::Vertex)) return;
            const Point3& q = std::get<VertexData>(other->payload).position;
            if (moved_vertices_.contains(EntityId{id}) || !around.Contains(q) ||
                cgmath::DistanceSquared(q, p) > cgmath::kLengthSquaredTolerance || !ListContains(vertices, id)) {
                return;
            }
            const std::optional<int> rank = NeighbourRank(cell, CellOf(q));
            if (rank && (!best || std::pair{*rank, id} < *best)) best = std::pair{*rank, id};
        });
        if (best) merged_vertices_.emplace(vertex, EntityId{best->second});
    }
}

// The edges CollectLandingMeetings puts in its tree: those whose boxes meet
// the moved edges' box, in id order.
void FaceSplitJob::RecordLandingEdges() {
    std::optional<cgmath::BBox3<double>> moved_box;
    for (const EntityId edge : touched_edges_) {
        const EdgeData& data = std::get<EdgeData>(state_->FindSlot(edge)->payload);
        cgmath::ExtendBox(moved_box, PositionOf(data.start));
        cgmath::ExtendBox(moved_box, PositionOf(data.end));
    }
    if (!moved_box) return;
    const cgmath::BBox3<double> around = Padded(*moved_box, cgmath::kLengthTolerance);
    state_->topology.Update(*state_);
    std::vector<std::uint64_t> ids;
    state_->topology.ForEachVertexOrEdgeNear(around, [&](std::uint64_t id) {
        const EntitySlot* slot = LiveSlot(EntityId{id});
        if (slot == nullptr || slot->kind != KindValue(EntityKind::Edge)) return;
        const EdgeData& edge = std::get<EdgeData>(slot->payload);
        if (SegmentBox(PositionOf(edge.start), PositionOf(edge.end)).Overlaps(around)) ids.push_back(id);
    });
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    const std::vector<std::uint64_t>& edges = state_->GetList(context_, EntityList::Edges);
    for (const std::uint64_t id : ids) {
        if (ListContains(edges, id)) RecordEdge(EntityId{id}, std::get<EdgeData>(LiveSlot(EntityId{id})->payload));
    }
}

// The faces FindLandedFaces and CollectLandingPlanes read: every face on a
// moved edge and every face whose outer box meets the outer box of one of
// those (only such a resting face can lie under a landed one), in id order.
void FaceSplitJob::RecordLandingFaces() {
    const std::vector<EntityId> touched(touched_edges_.begin(), touched_edges_.end());
    const std::vector<EntityId> landed = ContextFacesOn(*state_, context_, touched);
    state_->topology.Update(*state_);
    // Neighbouring landed faces name the same faces over and over: each is
    // taken once.
    std::unordered_set<std::uint64_t> seen;
    std::vector<std::uint64_t> ids;
    const std::vector<std::uint64_t>& faces = state_->GetList(context_, EntityList::Faces);
    const auto take = [&](std::uint64_t id) {
        if (!seen.insert(id).second) return;
        const EntitySlot* slot = LiveSlot(EntityId{id});
        if (slot != nullptr && std::holds_alternative<FaceData>(slot->payload) && ListContains(faces, id)) {
            ids.push_back(id);
        }
    };
    for (const EntityId face : landed) {
        take(face.value);
        const std::optional<cgmath::BBox3<double>> box = OuterRingBox(*state_, face.value);
        if (box) state_->topology.ForEachFaceNear(Padded(*box, cgmath::kBoxWidening), take);
    }
    std::sort(ids.begin(), ids.end());
    for (const std::uint64_t id : ids) RecordFace(EntityId{id}, std::get<FaceData>(LiveSlot(EntityId{id})->payload));
}

// Where each moved edge meets another edge (crossing, touching or running
// along it), both are to be split; the edges near a moved edge come from a box
// tree over all edges.
void FaceSplitJob::CollectLandingMeetings() {
    // The tree holds only the edges whose boxes meet the moved edges' box.
    std::optional<cgmath::BBox3<double>> moved_box;
    for (const EdgeRecord& record : edge_records_) {
        if (!touched_edges_.contains(record.id)) continue;
        cgmath::ExtendBox(moved_box, record.start_position);
        cgmath::ExtendBox(moved_box, record.end_position);
    }
    if (!moved_box) return;
    const Point3 pad{cgmath::kLengthTolerance, cgmath::kLengthTolerance, cgmath::kLengthTolerance};
    const cgmath::BBox3<double> around{moved_box->min - pad, moved_box->max + pad};
    std::vector<cgmath::BBox3<double>> boxes;
    std::vector<std::size_t> records;    // tree item -> edge record
    std::vector<std::size_t> touched;    // tree items of moved edges
    for (std::size_t i = 0; i < edge_records_.size(); ++i) {
        const EdgeRecord& record = edge_records_[i];
        const cgmath::BBox3<double> box = SegmentBox(record.start_position, record.end_position);
        if (!box.Overlaps(around)) continue;
        if (touched_edges_.contains(record.id)) touched.push_back(records.size());
        records.push_back(i);
        boxes.push_back(box);
    }
    BoxTree tree;
    tree.Build(std::move(boxes));
    for (const std::size_t item : touched) {
        const std::size_t i = records[item];
        for (const std::size_t other : tree.Query(tree.ItemBoxes()[item])) {
            const std::size_t j = records[other];
            if (j == i) continue;
            // A pair of moved edges is met once, from its lower record.
            if (j < i && touched_edges_.contains(edge_records_[j].id)) continue;
            EdgeRecord& a = edge_records_[i];
            EdgeRecord& b = edge_records_[j];
            const SegmentMeetings meetings = MeetSegments(a.start_position, a.end_position, b.start_position,
                                                          b.end_position);
            const double a_length = std::sqrt(cgmath::DistanceSquared(a.start_position, a.end_position));
            const double b_length = std::sqrt(cgmath::DistanceSquared(b.start_position, b.end_position));
            for (std::size_t k = 0; k < meetings.count; ++k) {
                AddSplit(a.params, meetings.at[k].s, a_length);
                AddSplit(b.params, meetings.at[k].t, b_length);
            }
        }
    }
    // The inner vertices of every split edge are events.
    for (EdgeRecord& record : edge_records_) {
        if (record.params.empty()) continue;
        const Point3 e = record.end_position - record.start_position;
        for (const double u : record.params) event_points_pending_.push_back(record.start_position + e * u);
    }
}

// Two live edges joining the same two vertices, one of them moved: the moved
// one goes, and what used it uses the other (a resting edge is kept before a
// moved one, a lower id before a higher). A curve that loses an edge this way
// is no curve any more: its edges stay as plain edges.
void FaceSplitJob::JoinDuplicateEdges() {
    // The split points became vertices in SplitEdges.
    for (const Point3& point : event_points_pending_) {
        if (const std::optional<EntityId> vertex = FindVertexAt(point)) event_vertices_.insert(*vertex);
    }
    event_points_pending_.clear();

    std::unordered_set<EntityId> moved_pieces;
    std::map<EntityId, std::pair<EntityId, std::size_t>> piece_of;  // piece -> (split edge, index)
    for (const auto& [edge, pieces] : replacements_) {
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            piece_of.emplace(pieces[k], std::pair{edge, k});
            if (touched_edges_.contains(edge)) moved_pieces.insert(pieces[k]);
        }
    }
    for (const EntityId edge : touched_edges_) {
        if (!replacements_.contains(edge)) moved_pieces.insert(edge);
    }
    std::unordered_set<EntityId> ends;
    for (const EntityId edge : moved_pieces) {
        const EdgeData& data = std::get<EdgeData>(state_->FindSlot(edge)->payload);
        ends.insert(data.start);
        ends.insert(data.end);
    }
    std::map<std::pair<EntityId, EntityId>, std::vector<EntityId>> by_ends;
    const auto add_edge = [&](EntityId id) {
        const EntitySlot* slot = LiveSlot(id);
        if (slot == nullptr) return;
        const EdgeData& data = std::get<EdgeData>(slot->payload);
        if (!ends.contains(data.start) || !ends.contains(data.end)) return;
        by_ends[std::minmax(data.start, data.end)].push_back(id);
    };
    if (local_) {
        const std::vector<EntityId> vertices(ends.begin(), ends.end());
        for (const EntityId id : ContextEdgesAt(*state_, context_, vertices)) add_edge(id);
    } else {
        for (const std::uint64_t id : state_->GetList(context_, EntityList::Edges)) add_edge(EntityId{id});
    }
    for (auto& [pair, edges] : by_ends) {
        if (edges.size() < 2) continue;
        if (std::none_of(edges.begin(), edges.end(), [&](EntityId e) { return moved_pieces.contains(e); })) continue;
        std::stable_partition(edges.begin(), edges.end(), [&](EntityId e) { return !moved_pieces.contains(e); });
        const EntityId keeper = edges.front();
        event_vertices_.insert(pair.first);
        event_vertices_.insert(pair.second);
        for (std::size_t k = 1; k < edges.size(); ++k) {
            const EntityId duplicate = edges[k];
            if (const auto it = piece_of.find(duplicate); it != piece_of.end()) {
                replacements_[it->second.first][it->second.second] = keeper;
            } else {
                replacements_[duplicate] = {keeper};
            }
            const std::optional<EntityId> curve = std::get<EdgeData>(state_->FindSlot(duplicate)->payload).curve;
            writer_.MarkDeleted(duplicate.value);
            if (curve && LiveSlot(*curve) != nullptr) DissolveCurve(*curve);
        }
        topology_changed_ = true;
    }
}

// The curve's edges become plain edges and the curve goes.
void FaceSplitJob::DissolveCurve(EntityId curve) {
    const std::vector<EntityId> edges = CurveEdges(writer_.GetSlot(curve.value).payload);
    for (const EntityId edge : edges) {
        EdgeData& data = std::get<EdgeData>(writer_.GetMutableSlot(edge.value).payload);
        if (data.curve == curve) data.curve.reset();
    }
    writer_.MarkDeleted(curve.value);
}

void FaceSplitJob::FindLandedFaces() {
    for (const FaceRecord& face : faces_) {
        const bool landed = std::any_of(face.rings.begin(), face.rings.end(), [&](const EdgeRing& ring) {
            return std::any_of(ring.edges.begin(), ring.edges.end(),
                               [&](EntityId edge) { return touched_edges_.contains(edge); });
        });
        if (landed) landed_faces_.insert(face.id);
    }
}

// The planes to rebuild: at every event vertex, each plane a moved edge spans
// with another edge there; and the plane of every landed face that lies over
// or under a resting coplanar face without meeting its edges.
void FaceSplitJob::CollectLandingPlanes() {
    const auto add_plane = [&](const Plane& plane) {
        const bool known = std::any_of(planes_.begin(), planes_.end(),
                                       [&](const Plane& listed) { return listed.IsCoplanar(plane); });
        if (!known) planes_.push_back(plane);
    };
    if (!event_vertices_.empty()) {
        std::unordered_set<EntityId> moved_pieces;
        for (const EntityId edge : touched_edges_) {
            for (const EntityId piece : StandingFor(edge)) moved_pieces.insert(piece);
        }
        // Filled in edge-list order: the map's own order then follows it too.
        std::unordered_map<EntityId, std::vector<EntityId>> at_event;
        const auto add_edge = [&](EntityId id) {
            const EntitySlot* slot = LiveSlot(id);
            if (slot == nullptr) return;
            const EdgeData& data = std::get<EdgeData>(slot->payload);
            for (const EntityId end : {data.start, data.end}) {
                if (event_vertices_.contains(end)) at_event[end].push_back(id);
            }
        };
        if (local_) {
            const std::vector<EntityId> vertices(event_vertices_.begin(), event_vertices_.end());
            for (const EntityId id : ContextEdgesAt(*state_, context_, vertices)) add_edge(id);
        } else {
            for (const std::uint64_t id : state_->GetList(context_, EntityList::Edges)) add_edge(EntityId{id});
        }
        for (const auto& [vertex, edges] : at_event) {
            const Point3 origin = PositionOf(vertex);
            const auto direction = [&](EntityId edge) {
                const EdgeData& data = std::get<EdgeData>(state_->FindSlot(edge)->payload);
                return PositionOf(data.start == vertex ? data.end : data.start) - origin;
            };
            for (const EntityId seed : edges) {
                if (!moved_pieces.contains(seed)) continue;
                for (const EntityId other : edges) {
                    if (other == seed) continue;
                    if (const std::optional<Plane> plane =
                            PlaneFromDirections(origin, direction(seed), direction(other))) {
                        add_plane(*plane);
                    }
                }
            }
        }
    }

    // Landed faces over resting coplanar ones they do not meet.
    std::vector<std::size_t> landed;
    std::vector<std::size_t> resting;
    std::vector<cgmath::BBox3<double>> boxes;
    std::vector<std::vector<Point3>> outlines(faces_.size());
    for (std::size_t i = 0; i < faces_.size(); ++i) {
        const FaceRecord& face = faces_[i];
        if (face.rings.empty()) continue;
        for (std::size_t k = 0; k < face.rings.front().edges.size(); ++k) {
            const EdgeData& edge = std::get<EdgeData>(state_->FindSlot(face.rings.front().edges[k])->payload);
            outlines[i].push_back(PositionOf(face.rings.front().reversed[k] ? edge.end : edge.start));
        }
        if (outlines[i].size() < 3) continue;
        if (landed_faces_.contains(face.id)) {
            landed.push_back(i);
            continue;
        }
        cgmath::BBox3<double> box = cgmath::BBox3<double>::FromPoint(outlines[i].front());
        for (const Point3& p : outlines[i]) box.Extend(p);
        resting.push_back(i);
        boxes.push_back(box);
    }
    if (landed.empty() || resting.empty()) return;
    BoxTree tree;
    tree.Build(std::move(boxes));
    for (const std::size_t i : landed) {
        const std::optional<Point3> normal = PolygonNormal(outlines[i]);
        if (!normal) continue;
        std::size_t longest = 0;
        for (std::size_t k = 1; k < outlines[i].size(); ++k) {
            if (cgmath::DistanceSquared(outlines[i][k], outlines[i][(k + 1) % outlines[i].size()]) >
                cgmath::DistanceSquared(outlines[i][longest], outlines[i][(longest + 1) % outlines[i].size()])) {
                longest = k;
            }
        }
        const Point3 origin = outlines[i][longest];
        const Point3 first = outlines[i][(longest + 1) % outlines[i].size()] - origin;
        const std::optional<Plane> plane = PlaneFromDirections(origin, first, cgmath::Cross(*normal, first));
        if (!plane) continue;
        cgmath::BBox3<double> box = cgmath::BBox3<double>::FromPoint(outlines[i].front());
        for (const Point3& p : outlines[i]) box.Extend(p);
        std::vector<cgmath::Point2<double>> mine;
        for (const Point3& p : outlines[i]) mine.push_back(plane->Project(p));
        for (const std::size_t k : tree.Query(box)) {
            const std::vector<Point3>& other = outlines[resting[k]];
            const bool coplanar =
                std::all_of(other.begin(), other.end(), [&](const Point3& p) { return plane->Contains(p); });
            if (!coplanar) continue;
            std::vector<cgmath::Point2<double>> theirs;
            for (const Point3& p : other) theirs.push_back(plane->Project(p));
            // Outlines that do not meet overlap only when one holds the other.
            const bool over = RingContains(theirs, RingInteriorPoint(mine)) || RingContains(mine, RingInteriorPoint(theirs));
            if (!over) continue;
            add_plane(*plane);
            break;
        }
    }
}

}  // namespace model::detail
