// What the local phases of an edit look up instead of reading whole drawing
// contexts: the edges at each vertex, the edge uses of each edge, which
// faces, vertices and edges lie near a point or a box, and which edges have a
// vertex lying inside them. Derived from the entity table, model
// wide (ids are unique across contexts), built on first need and then kept up
// to date through every mutation scope, revert, undo and redo: each of those
// notes the slots it wrote, and the next reader brings the index up to date
// from their current contents, so the work follows the change.
//
// The index may name more than is true (a link or a face position that no
// longer holds): between builds it is only added to, and readers check what it
// names against the entity table (live, of the right kind, really linked, in
// their context, really near). Once it has taken in about as many placements
// and deletions as it held when built, it is built afresh from what is live,
// with cells sized for the geometry as it now is: what an edit reads costs
// what is live, not what ever was.
#pragma once

#include <algorithm>
#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cgmath/BBox3.h"

namespace model::detail {

class ModelState;
struct EntitySlot;

class TopologyIndex {
public:
    bool IsBuilt() const { return built_; }
    // Records that slot `id` was created or written; nothing while not built.
    void Note(std::uint64_t id) {
        if (built_) pending_.push_back(id);
    }
    // Builds the index on first call, afterwards takes in the noted slots.
    void Update(const ModelState& state);
    // Takes in only the links of the noted slots (built afresh as Update when
    // not built or when Update would rebuild); their places wait for the next
    // Update. For adjacency lookups just before the noted geometry moves, so
    // that it is not placed where it is about to leave.
    void UpdateLinks(const ModelState& state);
    // Forgets everything; the next Update builds afresh.
    void Drop();

    // For a vertex: the edges that ended at it; for an edge: its edge uses.
    std::span<const std::uint64_t> Links(std::uint64_t id) const {
        if (id >= link_list_of_.size() || link_list_of_[id] == kNoLinks) return {};
        return link_lists_[link_list_of_[id]];
    }

    // Calls `fn(face id)` for every face whose box, when it was noted, met
    // `box`; a face may be named more than once.
    template <typename Fn>
    void ForEachFaceNear(const cgmath::BBox3<double>& box, Fn&& fn) const {
        ForEachNear(faces_, box, fn);
    }
    // The same for vertices and edges.
    template <typename Fn>
    void ForEachVertexOrEdgeNear(const cgmath::BBox3<double>& box, Fn&& fn) const {
        ForEachNear(elements_, box, fn);
    }
    // The same for any of `boxes`, each cell they meet read once: an entry is named
    // once per cell of it that some box meets, however many boxes meet that cell.
    template <typename Fn>
    void ForEachFaceNearAny(std::span<const cgmath::BBox3<double>> boxes, Fn&& fn) const {
        ForEachNearAny(faces_, boxes, fn);
    }
    template <typename Fn>
    void ForEachVertexOrEdgeNearAny(std::span<const cgmath::BBox3<double>> boxes, Fn&& fn) const {
        ForEachNearAny(elements_, boxes, fn);
    }
    // Calls `fn(edge id)` for every edge that, when it or a vertex near it was
    // noted, had a vertex other than its ends lying on it away from both ends
    // (PointOnSegment either way round, PointsCoincide with neither end), and for
    // every edge too long for the cells to be searched along; an edge may be named
    // more than once, and one that no longer holds a vertex may still be named until
    // the list is next cleared (when it has doubled). Every edge that now holds such a
    // vertex is named: a reader looking for vertices lying inside edges checks these
    // instead of every edge. Edges placed since the last call are searched along
    // here, in `state`, not as they are placed, so that drawing pays nothing for a
    // list only push/pull reads. Costs about twice the edges now holding a vertex,
    // plus 64, plus a search along each edge placed since the last call.
    template <typename Fn>
    void ForEachEdgeHoldingVertex(const ModelState& state, Fn&& fn) const {
        SettleEdgesHoldingVertex(state);
        for (const std::uint64_t id : edges_holding_vertex_) fn(id);
    }
    // The box of everything placed so far (it only grows); empty before the
    // first placement. A query reaching past it meets only the large entries.
    const std::optional<cgmath::BBox3<double>>& PlacedExtent() const { return extent_; }
    double CellSize() const { return cell_size_; }

private:
    // Entries spanning more cells than this are listed apart and met by every query.
    static constexpr std::uint64_t kMaxCellsPerEntry = 64;
    static constexpr std::uint64_t kMaxCellsPerQuery = 4096;

    struct CellKey {
        std::int64_t x = 0, y = 0, z = 0;
        friend auto operator<=>(const CellKey&, const CellKey&) = default;
    };
    struct CellHash {
        std::size_t operator()(const CellKey& key) const {
            std::uint64_t h = static_cast<std::uint64_t>(key.x) * 0x9E3779B97F4A7C15ULL;
            h ^= static_cast<std::uint64_t>(key.y) * 0xC2B2AE3D27D4EB4FULL + (h << 6) + (h >> 2);
            h ^= static_cast<std::uint64_t>(key.z) * 0x165667B19E3779F9ULL + (h << 6) + (h >> 2);
            return static_cast<std::size_t>(h);
        }
    };
    struct CellRange {
        std::int64_t min[3];
        std::int64_t max[3];
        std::uint64_t Count() const {
            std::uint64_t count = 1;
            for (int a = 0; a < 3; ++a) count *= static_cast<std::uint64_t>(max[a] - min[a] + 1);
            return count;
        }
    };

    // Ids placed in the cells their boxes meet, those meeting too many listed apart.
    struct Cells {
        std::unordered_map<CellKey, std::vector<std::uint64_t>, CellHash> cells;
        std::vector<std::uint64_t> large;
    };

    template <typename Fn>
    void ForEachNear(const Cells& grid, const cgmath::BBox3<double>& box, Fn&& fn) const {
        for (const std::uint64_t id : grid.large) fn(id);
        const CellRange range = RangeOf(box);
        if (range.Count() > kMaxCellsPerQuery) {
            for (const auto& [key, ids] : grid.cells) {
                for (const std::uint64_t id : ids) fn(id);
            }
            return;
        }
        for (std::int64_t x = range.min[0]; x <= range.max[0]; ++x) {
            for (std::int64_t y = range.min[1]; y <= range.max[1]; ++y) {
                for (std::int64_t z = range.min[2]; z <= range.max[2]; ++z) {
                    const auto it = grid.cells.find(CellKey{x, y, z});
                    if (it == grid.cells.end()) continue;
                    for (const std::uint64_t id : it->second) fn(id);
                }
            }
        }
    }

    template <typename Fn>
    void ForEachNearAny(const Cells& grid, std::span<const cgmath::BBox3<double>> boxes, Fn&& fn) const {
        for (const std::uint64_t id : grid.large) fn(id);
        std::vector<CellKey> keys;
        for (const cgmath::BBox3<double>& box : boxes) {
            const CellRange range = RangeOf(box);
            if (range.Count() > kMaxCellsPerQuery) {
                for (const auto& [key, ids] : grid.cells)
                    for (const std::uint64_t id : ids) fn(id);
                return;
            }
            AppendKeys(range, keys);
        }
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        for (const CellKey& key : keys) {
            const auto it = grid.cells.find(key);
            if (it == grid.cells.end()) continue;
            for (const std::uint64_t id : it->second) fn(id);
        }
    }

    CellRange RangeOf(const cgmath::BBox3<double>& box) const;
    static void AppendKeys(const CellRange& range, std::vector<CellKey>& keys);
    // With `prune`, the entries of deleted or missing slots in the lists the id joins go
    // (an undo or redo that brings one back notes it, which places it again).
    // Without it (building afresh, each id placed once) the id joins the cells unsearched.
    void Place(Cells& grid, std::uint64_t id, const cgmath::BBox3<double>& box, const ModelState* prune = nullptr);
    void Link(std::uint64_t target, std::uint64_t referrer, const ModelState* prune = nullptr);
    void LinkSlot(const EntitySlot& slot, std::uint64_t id, const ModelState* prune = nullptr);
    // Faces and edges already placed during one Update: the state does not
    // change meanwhile, so placing one again would only repeat the work.
    struct Placed {
        std::unordered_set<std::uint64_t> faces;
        std::unordered_set<std::uint64_t> edges;
    };
    void TakeIn(const ModelState& state, std::uint64_t id, Placed& placed);
    void PlaceFace(const ModelState& state, std::uint64_t face, Placed* placed = nullptr);
    void PlaceEdge(const ModelState& state, std::uint64_t edge, Placed* placed = nullptr);
    void PlaceFacesOfEdge(const ModelState& state, std::uint64_t edge, Placed& placed);
    // Adds to edges_holding_vertex_ the edges near the live vertex that it lies inside,
    // or the live edge when some vertex near it lies inside it.
    void NoteVertexOnEdges(const ModelState& state, std::uint64_t vertex);
    // Queues the edge for the search along it that SettleEdgesHoldingVertex makes.
    void NoteEdgeHoldingVertex(std::uint64_t edge);
    // Adds to edges_holding_vertex_ the queued edges that hold a vertex now.
    void SettleEdgesHoldingVertex(const ModelState& state) const;
    // The live edge has a live vertex near it lying inside it, or is too long to search along.
    bool HoldsVertex(const ModelState& state, std::uint64_t edge) const;

    bool built_ = false;
    double cell_size_ = 1.0;
    // The link lists of the ids that have any (vertices and edges), and for
    // every id the number of its list: a face, loop or edge use costs four
    // bytes here rather than an empty list.
    static constexpr std::uint32_t kNoLinks = ~std::uint32_t{0};
    std::vector<std::uint32_t> link_list_of_;
    std::vector<std::vector<std::uint64_t>> link_lists_;
    Cells faces_;
    Cells elements_;  // vertices and edges
    // Both filled lazily by the const reader above (push/pull reads on the edit's thread).
    mutable std::vector<std::uint64_t> edges_holding_vertex_;
    // Edges placed since the list was last settled; repeats and erased edges allowed.
    mutable std::vector<std::uint64_t> unchecked_edges_;
    // Its size when last cleared of erased edges and repeats.
    std::size_t unchecked_kept_ = 0;
    // Its size when last cleared of deleted slots and repeats.
    std::size_t holding_kept_ = 0;
    std::optional<cgmath::BBox3<double>> extent_;
    std::vector<std::uint64_t> pending_;
    // The noted slots being taken in (see Update).
    std::vector<std::uint64_t> taking_;
    // Placements made when last built, and placements and deletions taken in since.
    std::size_t placed_at_build_ = 0;
    std::size_t churn_ = 0;
};

// The box of a face's outer ring as its vertices now stand; empty for a face
// without a ring.
std::optional<cgmath::BBox3<double>> OuterRingBox(const ModelState& state, std::uint64_t face);

}  // namespace model::detail
