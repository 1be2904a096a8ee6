// Building the topology index from the entity table and taking in the slots
// that mutation scopes, reverts, undo and redo noted.
#include "model/src/TopologyIndex.h"

#include <algorithm>
#include <cmath>

#include "cgmath/CellNumber.h"
#include "cgmath/Tolerance.h"
#include "model/src/ModelState.h"
#include "model/src/geometry/PolygonGeometry.h"

namespace model::detail {
namespace {

// Noted slots kept before the index is dropped to be built afresh: beyond
// this many a rebuild costs less than taking them in one by one.
constexpr std::size_t kMaxPendingPerSlot = 4;
// Entries listed apart from the cells before the cells are sized afresh.
constexpr std::size_t kMaxLargeEntries = 256;
// Placements and deletions taken in, beyond those made when built, before the
// index is built afresh: small models are not rebuilt at every few edits.
constexpr std::size_t kMinChurn = 4096;

// Edges named as holding a vertex before the list is first cleared of deleted ones.
constexpr std::size_t kMinHoldingKept = 64;
// How far around a vertex or an edge the search for a vertex lying inside an edge reaches:
// far above the 1e-9 m the test itself allows.
constexpr double kHoldingReach = 1e-6;

cgmath::BBox3<double> Padded(cgmath::BBox3<double> box) {
    const cgmath::Point3<double> pad{kHoldingReach, kHoldingReach, kHoldingReach};
    return {box.min - pad, box.max + pad};
}

// p lies inside the segment a-b (LiesInsideSegment), tested only once p is within
// kHoldingReach of the segment's box, as every point that lies inside it is.
bool InsideSegment(const cgmath::Point3<double>& p, const cgmath::Point3<double>& a, const cgmath::Point3<double>& b) {
    cgmath::BBox3<double> box = cgmath::BBox3<double>::FromPoint(a);
    box.Extend(b);
    return Padded(box).Contains(p) && LiesInsideSegment(p, a, b);
}

bool IsLiveEdge(const ModelState& state, std::uint64_t id) {
    const EntitySlot* slot = state.FindSlot(EntityId{id});
    return slot != nullptr && slot->deleted == 0 && std::holds_alternative<EdgeData>(slot->payload);
}

const cgmath::Point3<double>* LivePosition(const ModelState& state, EntityId id) {
    const EntitySlot* slot = state.FindSlot(id);
    if (slot == nullptr || slot->deleted != 0) return nullptr;
    const auto* vertex = std::get_if<VertexData>(&slot->payload);
    return vertex == nullptr ? nullptr : &vertex->position;
}

void AddOnce(std::vector<std::uint64_t>& list, std::uint64_t id) {
    if (std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
}

// Drops the ids of deleted or missing slots: repeated edits at one place (each creating
// new ids) would otherwise pile them up in the lists there.
void Prune(std::vector<std::uint64_t>& list, const ModelState* state) {
    if (state == nullptr) return;
    std::erase_if(list, [&](std::uint64_t id) {
        const EntitySlot* slot = state->FindSlot(EntityId{id});
        return slot == nullptr || slot->deleted != 0;
    });
}

}  // namespace

std::optional<cgmath::BBox3<double>> OuterRingBox(const ModelState& state, std::uint64_t face) {
    const EntitySlot* slot = state.FindSlot(EntityId{face});
    if (slot == nullptr) return std::nullopt;
    const auto* data = std::get_if<FaceData>(&slot->payload);
    if (data == nullptr || data->loops.empty()) return std::nullopt;
    const EntitySlot* loop = state.FindSlot(data->loops.front());
    if (loop == nullptr) return std::nullopt;
    std::optional<cgmath::BBox3<double>> box;
    for (const EntityId use : std::get<LoopData>(loop->payload).edge_uses) {
        const EntitySlot* use_slot = state.FindSlot(use);
        if (use_slot == nullptr) continue;
        const EntitySlot* edge_slot = state.FindSlot(std::get<EdgeUseData>(use_slot->payload).edge);
        if (edge_slot == nullptr) continue;
        const EdgeData& edge = std::get<EdgeData>(edge_slot->payload);
        for (const EntityId vertex : {edge.start, edge.end}) {
            const EntitySlot* vertex_slot = state.FindSlot(vertex);
            if (vertex_slot != nullptr) cgmath::ExtendBox(box, std::get<VertexData>(vertex_slot->payload).position);
        }
    }
    return box;
}

void TopologyIndex::Drop() {
    built_ = false;
    link_list_of_ = {};
    link_lists_ = {};
    faces_ = {};
    elements_ = {};
    extent_.reset();
    edges_holding_vertex_ = {};
    unchecked_edges_ = {};
    unchecked_kept_ = 0;
    holding_kept_ = 0;
    pending_ = {};
    taking_ = {};
    placed_at_build_ = 0;
    churn_ = 0;
}

void TopologyIndex::UpdateLinks(const ModelState& state) {
    if (!built_ || pending_.size() > kMaxPendingPerSlot * (state.entities.size() / 64 + 1024)) {
        Update(state);
        return;
    }
    for (const std::uint64_t id : pending_) {
        if (const EntitySlot* slot = state.FindSlot(EntityId{id})) LinkSlot(*slot, id);
    }
}

void TopologyIndex::Update(const ModelState& state) {
    if (built_ && pending_.size() > kMaxPendingPerSlot * (state.entities.size() / 64 + 1024)) Drop();
    // Entries too large for the cells are met by every query: when they have
    // grown many (the geometry outgrew the cell size), cells are sized afresh.
    if (built_ && faces_.large.size() + elements_.large.size() > kMaxLargeEntries + state.entities.size() / 64) {
        Drop();
    }
    // Stale entries (of deleted slots, or where geometry stood before it moved
    // or changed) only pile up between builds, and the cells keep the size the
    // geometry had then: after as much change as the index held, build afresh.
    // The entity table is scanned on building, so its size counts as well.
    if (built_ && churn_ > placed_at_build_ + state.entities.size() / 16 + kMinChurn) Drop();
    if (built_) {
        // Links first: placing a face reads the uses and edges it reaches.
        // The two buffers trade places, so both keep their room for the next edit.
        std::vector<std::uint64_t>& pending = taking_;
        pending.clear();
        pending.swap(pending_);
        std::sort(pending.begin(), pending.end());
        pending.erase(std::unique(pending.begin(), pending.end()), pending.end());
        for (const std::uint64_t id : pending) {
            if (const EntitySlot* slot = state.FindSlot(EntityId{id})) LinkSlot(*slot, id, &state);
        }
        Placed placed;
        for (const std::uint64_t id : pending) TakeIn(state, id, placed);
        // Once everything noted stands where it now is: the noted vertices and every edge
        // placed afresh (created, rewritten or with a moved end) meet the others.
        for (const std::uint64_t id : pending) NoteVertexOnEdges(state, id);
        for (const std::uint64_t edge : placed.edges) NoteEdgeHoldingVertex(edge);
        // An edit names edges while it is half done (an edge a publication splits, beside
        // its pieces; a new edge through a vertex about to go), then erases the edge or the
        // vertex: once the list has doubled it keeps only the edges that still hold a vertex.
        if (edges_holding_vertex_.size() > 2 * holding_kept_ + kMinHoldingKept) {
            std::sort(edges_holding_vertex_.begin(), edges_holding_vertex_.end());
            edges_holding_vertex_.erase(std::unique(edges_holding_vertex_.begin(), edges_holding_vertex_.end()),
                                        edges_holding_vertex_.end());
            std::erase_if(edges_holding_vertex_, [&](std::uint64_t edge) { return !HoldsVertex(state, edge); });
            holding_kept_ = edges_holding_vertex_.size();
        }
        // Many edits without a push/pull: the queue keeps each live edge once.
        if (unchecked_edges_.size() > 2 * unchecked_kept_ + kMinHoldingKept) {
            std::sort(unchecked_edges_.begin(), unchecked_edges_.end());
            unchecked_edges_.erase(std::unique(unchecked_edges_.begin(), unchecked_edges_.end()),
                                   unchecked_edges_.end());
            std::erase_if(unchecked_edges_, [&](std::uint64_t edge) { return !IsLiveEdge(state, edge); });
            unchecked_kept_ = unchecked_edges_.size();
        }
        return;
    }

    link_list_of_.assign(state.entities.size(), kNoLinks);
    link_lists_.clear();
    double extent_sum = 0;
    std::size_t face_count = 0;
    std::vector<std::pair<std::uint64_t, cgmath::BBox3<double>>> boxes;
    for (std::uint64_t id = 0; id < state.entities.size(); ++id) {
        const EntitySlot* slot = state.FindSlot(EntityId{id});
        if (slot != nullptr && slot->deleted == 0) LinkSlot(*slot, id);
    }
    for (std::uint64_t id = 0; id < state.entities.size(); ++id) {
        const EntitySlot* slot = state.FindSlot(EntityId{id});
        if (slot == nullptr || slot->deleted != 0 || !std::holds_alternative<FaceData>(slot->payload)) continue;
        const std::optional<cgmath::BBox3<double>> box = OuterRingBox(state, id);
        if (!box) continue;
        const cgmath::Point3<double> extent = box->Extent();
        extent_sum += std::max({extent.x, extent.y, extent.z});
        ++face_count;
        boxes.emplace_back(id, *box);
    }
    // Cells about twice the size of the average face, so a face meets a few.
    cell_size_ = face_count == 0 ? 1.0 : std::max(2.0 * extent_sum / static_cast<double>(face_count), 1e-6);
    built_ = true;
    for (const auto& [face, box] : boxes) Place(faces_, face, box);
    for (std::uint64_t id = 0; id < state.entities.size(); ++id) {
        const EntitySlot* slot = state.FindSlot(EntityId{id});
        if (slot == nullptr || slot->deleted != 0) continue;
        if (const auto* vertex = std::get_if<VertexData>(&slot->payload)) {
            Place(elements_, id, cgmath::BBox3<double>::FromPoint(vertex->position));
        } else if (std::holds_alternative<EdgeData>(slot->payload)) {
            PlaceEdge(state, id);
        }
    }
    for (std::uint64_t id = 0; id < state.entities.size(); ++id) {
        if (IsLiveEdge(state, id)) NoteEdgeHoldingVertex(id);
    }
    holding_kept_ = 0;
    unchecked_kept_ = unchecked_edges_.size();
    placed_at_build_ = churn_;
    churn_ = 0;
}

TopologyIndex::CellRange TopologyIndex::RangeOf(const cgmath::BBox3<double>& box) const {
    CellRange range{};
    const double low[3] = {box.min.x, box.min.y, box.min.z};
    const double high[3] = {box.max.x, box.max.y, box.max.z};
    // Cell borders sit a fraction of a cell away from the origin, so that
    // geometry on round coordinates (a floor at z = 0, a grid of whole metres)
    // lies inside cells rather than on their borders, where the widening
    // would put it into two cells along each such axis.
    constexpr double kBorderPhase = 0.3819660112501051;
    for (int a = 0; a < 3; ++a) {
        // Far beyond any modelled size the cells clamp; such boxes then meet every cell.
        range.min[a] = cgmath::CellNumber((low[a] - cgmath::kBoxWidening) / cell_size_ + kBorderPhase);
        range.max[a] = cgmath::CellNumber((high[a] + cgmath::kBoxWidening) / cell_size_ + kBorderPhase);
    }
    return range;
}

void TopologyIndex::AppendKeys(const CellRange& range, std::vector<CellKey>& keys) {
    for (std::int64_t x = range.min[0]; x <= range.max[0]; ++x)
        for (std::int64_t y = range.min[1]; y <= range.max[1]; ++y)
            for (std::int64_t z = range.min[2]; z <= range.max[2]; ++z) keys.push_back(CellKey{x, y, z});
}

// An edge is linked to its ends, an edge use to its edge.
void TopologyIndex::LinkSlot(const EntitySlot& slot, std::uint64_t id, const ModelState* prune) {
    if (const auto* edge = std::get_if<EdgeData>(&slot.payload)) {
        Link(edge->start.value, id, prune);
        Link(edge->end.value, id, prune);
    } else if (const auto* use = std::get_if<EdgeUseData>(&slot.payload)) {
        Link(use->edge.value, id, prune);
    }
}

void TopologyIndex::Link(std::uint64_t target, std::uint64_t referrer, const ModelState* prune) {
    if (target >= link_list_of_.size()) link_list_of_.resize(target + 1, kNoLinks);
    std::uint32_t& list = link_list_of_[target];
    if (list == kNoLinks) {
        list = static_cast<std::uint32_t>(link_lists_.size());
        link_lists_.emplace_back();
    }
    Prune(link_lists_[list], prune);
    AddOnce(link_lists_[list], referrer);
}

// A noted slot: a vertex, edge or face is placed where it now stands, and so
// is every edge and face whose ends or outline a noted vertex, edge, edge use
// or loop belongs to.
void TopologyIndex::TakeIn(const ModelState& state, std::uint64_t id, Placed& placed) {
    const EntitySlot* slot = state.FindSlot(EntityId{id});
    if (slot == nullptr || slot->deleted != 0) {
        ++churn_;  // its entries, if any, are now stale
        return;
    }
    if (std::holds_alternative<FaceData>(slot->payload)) {
        PlaceFace(state, id, &placed);
    } else if (const auto* loop = std::get_if<LoopData>(&slot->payload)) {
        PlaceFace(state, loop->face.value, &placed);
    } else if (const auto* use = std::get_if<EdgeUseData>(&slot->payload)) {
        PlaceFace(state, use->face.value, &placed);
    } else if (std::holds_alternative<EdgeData>(slot->payload)) {
        PlaceEdge(state, id, &placed);
        PlaceFacesOfEdge(state, id, placed);
    } else if (const auto* vertex = std::get_if<VertexData>(&slot->payload)) {
        Place(elements_, id, cgmath::BBox3<double>::FromPoint(vertex->position), &state);
        for (const std::uint64_t edge : Links(id)) {
            PlaceEdge(state, edge, &placed);
            PlaceFacesOfEdge(state, edge, placed);
        }
    }
}

void TopologyIndex::PlaceFacesOfEdge(const ModelState& state, std::uint64_t edge, Placed& placed) {
    for (const std::uint64_t use : Links(edge)) {
        const EntitySlot* slot = state.FindSlot(EntityId{use});
        if (slot == nullptr || slot->deleted != 0) continue;
        if (const auto* data = std::get_if<EdgeUseData>(&slot->payload)) PlaceFace(state, data->face.value, &placed);
    }
}

void TopologyIndex::PlaceFace(const ModelState& state, std::uint64_t face, Placed* placed) {
    const EntitySlot* slot = state.FindSlot(EntityId{face});
    if (slot == nullptr || slot->deleted != 0 || !std::holds_alternative<FaceData>(slot->payload)) return;
    if (placed != nullptr && !placed->faces.insert(face).second) return;
    if (const std::optional<cgmath::BBox3<double>> box = OuterRingBox(state, face))
        Place(faces_, face, *box, placed != nullptr ? &state : nullptr);
}

void TopologyIndex::PlaceEdge(const ModelState& state, std::uint64_t edge, Placed* placed) {
    const EntitySlot* slot = state.FindSlot(EntityId{edge});
    if (slot == nullptr || slot->deleted != 0) return;
    if (placed != nullptr && !placed->edges.insert(edge).second) return;
    const EdgeData& data = std::get<EdgeData>(slot->payload);
    const EntitySlot* start = state.FindSlot(data.start);
    const EntitySlot* end = state.FindSlot(data.end);
    if (start == nullptr || end == nullptr) return;
    cgmath::BBox3<double> box = cgmath::BBox3<double>::FromPoint(std::get<VertexData>(start->payload).position);
    box.Extend(std::get<VertexData>(end->payload).position);
    Place(elements_, edge, box, placed != nullptr ? &state : nullptr);
}

void TopologyIndex::Place(Cells& grid, std::uint64_t id, const cgmath::BBox3<double>& box, const ModelState* prune) {
    ++churn_;
    cgmath::ExtendBox(extent_, box.min);
    cgmath::ExtendBox(extent_, box.max);
    const CellRange range = RangeOf(box);
    if (range.Count() > kMaxCellsPerEntry) {
        AddOnce(grid.large, id);
        return;
    }
    for (std::int64_t x = range.min[0]; x <= range.max[0]; ++x) {
        for (std::int64_t y = range.min[1]; y <= range.max[1]; ++y) {
            for (std::int64_t z = range.min[2]; z <= range.max[2]; ++z) {
                std::vector<std::uint64_t>& cell = grid.cells[CellKey{x, y, z}];
                if (prune == nullptr) {
                    // Building afresh: every id is placed once, so no cell holds it yet.
                    cell.push_back(id);
                    continue;
                }
                Prune(cell, prune);
                AddOnce(cell, id);
            }
        }
    }
}

void TopologyIndex::NoteVertexOnEdges(const ModelState& state, std::uint64_t vertex) {
    const cgmath::Point3<double>* p = LivePosition(state, EntityId{vertex});
    if (p == nullptr) return;
    ForEachNear(elements_, Padded(cgmath::BBox3<double>::FromPoint(*p)), [&](std::uint64_t id) {
        const EntitySlot* slot = state.FindSlot(EntityId{id});
        const auto* edge = slot == nullptr || slot->deleted != 0 ? nullptr : std::get_if<EdgeData>(&slot->payload);
        if (edge == nullptr || edge->start.value == vertex || edge->end.value == vertex) return;
        const cgmath::Point3<double>* a = LivePosition(state, edge->start);
        const cgmath::Point3<double>* b = LivePosition(state, edge->end);
        if (a != nullptr && b != nullptr && InsideSegment(*p, *a, *b)) edges_holding_vertex_.push_back(id);
    });
}

void TopologyIndex::NoteEdgeHoldingVertex(std::uint64_t edge) { unchecked_edges_.push_back(edge); }

void TopologyIndex::SettleEdgesHoldingVertex(const ModelState& state) const {
    if (unchecked_edges_.empty()) return;
    std::sort(unchecked_edges_.begin(), unchecked_edges_.end());
    unchecked_edges_.erase(std::unique(unchecked_edges_.begin(), unchecked_edges_.end()), unchecked_edges_.end());
    for (const std::uint64_t edge : unchecked_edges_) {
        if (HoldsVertex(state, edge)) edges_holding_vertex_.push_back(edge);
    }
    unchecked_edges_.clear();
}

bool TopologyIndex::HoldsVertex(const ModelState& state, std::uint64_t edge) const {
    const EntitySlot* slot = state.FindSlot(EntityId{edge});
    const auto* data = slot == nullptr || slot->deleted != 0 ? nullptr : std::get_if<EdgeData>(&slot->payload);
    if (data == nullptr) return false;
    const cgmath::Point3<double>* a = LivePosition(state, data->start);
    const cgmath::Point3<double>* b = LivePosition(state, data->end);
    if (a == nullptr || b == nullptr) return false;
    cgmath::BBox3<double> box = cgmath::BBox3<double>::FromPoint(*a);
    box.Extend(*b);
    box = Padded(box);
    // Too long to search along: taken as holding one.
    if (RangeOf(box).Count() > kMaxCellsPerQuery) return true;
    bool holds = false;
    ForEachNear(elements_, box, [&](std::uint64_t id) {
        if (holds || id == data->start.value || id == data->end.value) return;
        const cgmath::Point3<double>* p = LivePosition(state, EntityId{id});
        holds = p != nullptr && box.Contains(*p) && LiesInsideSegment(*p, *a, *b);
    });
    return holds;
}

}  // namespace model::detail
