// The pieces the sweep is made of: its error value, the polygon check every ring set and
// side face passes, the side faces between two ring sets, the profile's drawing context
// and the vertex pool the commit shares corners through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>
#include <string>
#include <vector>

#include "model/Id.h"
#include "model/ModelError.h"
#include "model/Sweep.h"
#include "model/src/KeyedIdChains.h"

namespace model::detail {

class ModelState;
class MutationWriter;

// Code 1 with `message` and no ids.
ModelError MakeSweepError(std::string message);

// The polygon check of extrusions, its messages starting with "Sweep" instead.
std::expected<void, ModelError> ValidateSweepPolygon(const SweepPolygon& polygon);

// Appends the faces joining every ring edge of `from` to the same edge of `to` (sets of
// equal shape), dropping coinciding corners and faces collapsed to a point or a line.
std::expected<void, ModelError> AppendSweepSideFaces(const SweepPolygon& from, const SweepPolygon& to,
                                                     std::vector<SweepPolygon>& out);

// The first live context listing the face, else the root.
std::uint64_t FindFaceContext(const ModelState& state, std::uint64_t face_id);

// How many live edge uses of the context run along each edge (edge id -> count, edges
// without a use absent). One pass over the context's edge-use list.
using EdgeUseCounts = std::unordered_map<std::uint64_t, int>;
EdgeUseCounts CountEdgeUses(const ModelState& state, std::uint64_t context);

// Finds a live vertex of one context at a point (first in list order within 1e-8 m) or
// creates it there; vertices made earlier are found again. The context's vertices are
// placed once in a grid of small cells, so a lookup costs what lies in the few cells
// around the point, not the whole vertex list. `expected` is how many vertices the caller
// may create (room is made for them up front).
class SweepVertexPool {
public:
    SweepVertexPool(MutationWriter& writer, std::uint64_t context, std::size_t expected);
    std::uint64_t FindOrCreate(const cgmath::Point3<double>& point);

private:
    struct Cell {
        std::int64_t x = 0, y = 0, z = 0;
        friend bool operator==(const Cell&, const Cell&) = default;
    };
    struct CellHash {
        std::size_t operator()(const Cell& cell) const;
    };
    static Cell CellOf(const cgmath::Point3<double>& point);
    void Place(std::uint64_t id, const cgmath::Point3<double>& point);

    MutationWriter& writer_;
    std::uint64_t context_;
    // Vertex ids by cell, ascending within a cell (ids grow, and the list is ascending).
    KeyedIdChains<Cell, CellHash> cells_;
};

// Finds the live edge of one context joining two vertices (the first in list order), as
// its id and whether it runs from `to` to `from`. Edges are grouped by their ends once;
// those made later (at most `expected` of them, room made up front) are added with Add.
class SweepEdgeFinder {
public:
    SweepEdgeFinder(const MutationWriter& writer, std::uint64_t context, std::size_t expected);
    std::optional<std::pair<EntityId, bool>> Find(std::uint64_t from, std::uint64_t to) const;
    void Add(std::uint64_t id, std::uint64_t start, std::uint64_t end);

private:
    static std::pair<std::uint64_t, std::uint64_t> Key(std::uint64_t a, std::uint64_t b) {
        return a < b ? std::pair{a, b} : std::pair{b, a};
    }
    struct KeyHash {
        std::size_t operator()(const std::pair<std::uint64_t, std::uint64_t>& key) const {
            return static_cast<std::size_t>(key.first * 0x9E3779B97F4A7C15ULL ^ key.second);
        }
    };

    const MutationWriter& writer_;
    // Edge ids by their two ends (smaller id first), ascending.
    KeyedIdChains<std::pair<std::uint64_t, std::uint64_t>, KeyHash> by_ends_;
};

}  // namespace model::detail
