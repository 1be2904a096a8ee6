// The sweep's shared pieces: error value, polygon check, side faces, context lookup,
// edge-use census and the commit's vertex pool.
#include "model/src/sweep/SweepParts.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

#include "model/Entity.h"
#include "model/src/ModelState.h"
#include "model/src/MutationWriter.h"
#include "model/src/geometry/PolygonGeometry.h"

namespace model::detail {
namespace {

using P3 = cgmath::Point3<double>;

// Corners closer than this are one corner.
constexpr double kSweepPointTolerance = 1e-8;
// A degenerate side face whose corners lie this close to one line is merely collapsed.
constexpr double kCollinearTolerance = 1e-9;

// The cross product's length is the area of the parallelogram on p - a and b - a, so dividing by
// the base length leaves its height. For a = (0,0,0), b = (2,0,0), p = (0,3,0) that is 6 / 2 = 3.
// The points a and b must differ, or the division is by zero.
double DistanceToLine(const P3& p, const P3& a, const P3& b) {
    const P3 direction = b - a;
    return cgmath::Length(cgmath::Cross(p - a, direction)) / cgmath::Length(direction);
}

}  // namespace

ModelError MakeSweepError(std::string message) { return ModelError{ModelError::kGeometry, std::move(message)}; }

// Only the message of a failed check survives; it is wrapped anew as a sweep error. A text that
// doesn't begin with the lower-case word passes through unchanged.
std::expected<void, ModelError> ValidateSweepPolygon(const SweepPolygon& polygon) {
    auto checked = extrusion::ValidatePolygon(polygon);
    if (checked) return {};
    std::string message = std::move(checked.error().message);
    constexpr std::string_view kOwnWord = "extrusion";
    if (message.starts_with(kOwnWord)) message.replace(0, kOwnWord.size(), "Sweep");
    return std::unexpected(MakeSweepError(std::move(message)));
}

// `to` must have at least the rings and corners of `from`, since its indices are not checked. On
// an error, faces appended before it stay in `out`.
std::expected<void, ModelError> AppendSweepSideFaces(const SweepPolygon& from, const SweepPolygon& to,
                                                     std::vector<SweepPolygon>& out) {
    for (std::size_t r = 0; r < from.size(); ++r) {
        const auto& a = from[r];
        const auto& b = to[r];
        for (std::size_t i = 0; i < a.size(); ++i) {
            // The modulo closes the ring: with 4 corners, i = 3 pairs with j = 0.
            const std::size_t j = (i + 1) % a.size();
            std::vector<P3> corners;
            for (const P3& p : {a[i], a[j], b[j], b[i]})
                if (corners.empty() || cgmath::Distance(p, corners.back()) >= kSweepPointTolerance)
                    corners.push_back(p);
            // The loop above compares only neighbours in sequence, so the last corner must still
            // be compared with the first. When a[i] and b[i] coincide, this drops the repeated
            // corner and leaves a triangle.
            if (corners.size() > 1 && cgmath::Distance(corners.back(), corners.front()) < kSweepPointTolerance)
                corners.pop_back();
            // Two corners remain when, for example, both ends of the edge stay in place between
            // the ring sets.
            if (corners.size() < 3) continue;
            // Without a normal, a face is either flat on a line, which is skipped, or has corners
            // off that line, which fails the sweep.
            if (!PolygonNormal(corners)) {
                bool collinear = true;
                // Corners 0 and 1 are at least 1e-8 apart after the filtering above, so they
                // define a usable line.
                for (const P3& p : corners)
                    collinear = collinear && DistanceToLine(p, corners[0], corners[1]) < kCollinearTolerance;
                if (collinear) continue;
                return std::unexpected(MakeSweepError("Sweep would produce a folded side face."));
            }
            SweepPolygon face{std::move(corners)};
            if (auto valid = ValidateSweepPolygon(face); !valid) return std::unexpected(valid.error());
            out.push_back(std::move(face));
        }
    }
    return {};
}

// The result is the context's index. A 0 can mean either that context 0 lists the face or that no
// live context does.
std::uint64_t FindFaceContext(const ModelState& state, std::uint64_t face_id) {
    for (std::uint64_t c = 0; c < state.contexts.size(); ++c)
        if (state.contexts[c].live && ListContains(state.contexts[c].List(EntityList::Faces), face_id)) return c;
    return 0;
}

// Ids in the list without a live slot are skipped, so deleted uses don't count.
EdgeUseCounts CountEdgeUses(const ModelState& state, std::uint64_t context) {
    const std::vector<std::uint64_t>& uses = state.contexts[context].List(EntityList::EdgeUses);
    EdgeUseCounts counts;
    counts.reserve(uses.size());
    for (const std::uint64_t id : uses) {
        const EntitySlot* slot = state.FindLiveSlot(EntityId{id});
        if (slot != nullptr) ++counts[std::get<EdgeUseData>(slot->payload).edge.value];
    }
    return counts;
}

// Grid cells are this wide (metres): far wider than the 1e-8 m tolerance, so a lookup
// meets at most two cells per axis, and narrow enough that 1e15 m coordinates still fit
// the cell numbers.
constexpr double kPoolCell = 1e-3;
// Stays below the int64 limit of about 9.2e18, so the cast is defined and the `++x` loops in
// FindOrCreate can step past the last cell without overflow.
constexpr double kLargestCellNumber = 4e18;

// Works in unsigned arithmetic, where overflow wraps instead of being undefined; the shifts of h
// make the order of the coordinates matter.
std::size_t SweepVertexPool::CellHash::operator()(const Cell& cell) const {
    std::uint64_t h = static_cast<std::uint64_t>(cell.x) * 0x9E3779B97F4A7C15ULL;
    h ^= static_cast<std::uint64_t>(cell.y) * 0xC2B2AE3D27D4EB4FULL + (h << 6) + (h >> 2);
    h ^= static_cast<std::uint64_t>(cell.z) * 0x165667B19E3779F9ULL + (h << 6) + (h >> 2);
    return static_cast<std::size_t>(h);
}

SweepVertexPool::Cell SweepVertexPool::CellOf(const P3& point) {
    // Monotonic in each coordinate (a NaN goes to cell 0), so points within the tolerance
    // of a point land in the cells between those of its shifted corners.
    auto number = [](double v) {
        // Rounds down rather than towards zero: 0.0025 gives cell 2 and -0.0005 gives cell -1.
        const double cell = std::floor(v / kPoolCell);
        return std::isnan(cell) ? std::int64_t{0}
                                : static_cast<std::int64_t>(std::clamp(cell, -kLargestCellNumber, kLargestCellNumber));
    };
    return {number(point.x), number(point.y), number(point.z)};
}

SweepVertexPool::SweepVertexPool(MutationWriter& writer, std::uint64_t context, std::size_t expected)
    : writer_(writer), context_(context) {
    const std::vector<std::uint64_t>& vertices = writer_.GetState().contexts[context_].List(EntityList::Vertices);
    cells_.Reserve(vertices.size() + expected);
    for (const std::uint64_t id : vertices) {
        const EntitySlot& slot = writer_.GetSlot(id);
        if (slot.deleted == 0) Place(id, std::get<VertexData>(slot.payload).position);
    }
}

void SweepVertexPool::Place(std::uint64_t id, const P3& point) { cells_.Add(CellOf(point), id); }

// A point near a cell border may match a vertex in the next cell. For x = 0.001 the reach runs
// from cell 0 to cell 1, so both are searched, at most 8 cells over three axes.
std::uint64_t SweepVertexPool::FindOrCreate(const P3& point) {
    const P3 reach{kSweepPointTolerance, kSweepPointTolerance, kSweepPointTolerance};
    const Cell low = CellOf(point - reach);
    const Cell high = CellOf(point + reach);
    std::optional<std::uint64_t> first;
    for (std::int64_t x = low.x; x <= high.x; ++x) {
        for (std::int64_t y = low.y; y <= high.y; ++y) {
            for (std::int64_t z = low.z; z <= high.z; ++z) {
                cells_.ForEach(Cell{x, y, z}, [&](std::uint64_t id) {
                    // Ids ascend within a cell, so once one exceeds the best match from an earlier
                    // cell, the rest of this cell can't win either.
                    if (first && id > *first) return false;
                    const EntitySlot& slot = writer_.GetSlot(id);
                    // Deletion is tested at lookup because the grid keeps ids placed earlier. The
                    // distance test is needed too, as a cell is far wider than the tolerance.
                    if (slot.deleted == 0 &&
                        cgmath::Distance(std::get<VertexData>(slot.payload).position, point) < kSweepPointTolerance) {
                        first = id;
                        return false;
                    }
                    return true;
                });
            }
        }
    }
    if (first) return *first;
    const std::uint64_t id = writer_.CreateEntity(KindValue(EntityKind::Vertex), VertexData{point});
    writer_.AddToContext(context_, id);
    // Without this, a later request for the same corner would create a second vertex.
    Place(id, point);
    return id;
}

SweepEdgeFinder::SweepEdgeFinder(const MutationWriter& writer, std::uint64_t context, std::size_t expected)
    : writer_(writer) {
    const std::vector<std::uint64_t>& edges = writer_.GetState().contexts[context].List(EntityList::Edges);
    by_ends_.Reserve(edges.size() + expected);
    for (const std::uint64_t id : edges) {
        const EntitySlot& slot = writer_.GetSlot(id);
        const auto* edge = std::get_if<EdgeData>(&slot.payload);
        if (slot.deleted == 0 && edge != nullptr) by_ends_.Add(Key(edge->start.value, edge->end.value), id);
    }
}

// Call this for each edge made after construction, in ascending id order, or Find will miss it or
// not return the first one.
void SweepEdgeFinder::Add(std::uint64_t id, std::uint64_t start, std::uint64_t end) {
    by_ends_.Add(Key(start, end), id);
}

std::optional<std::pair<EntityId, bool>> SweepEdgeFinder::Find(std::uint64_t from, std::uint64_t to) const {
    std::optional<std::pair<EntityId, bool>> found;
    // Key ignores direction, so one lookup covers both; the ends are then compared to set the
    // flag. For an edge from 3 to 7, Find(3, 7) gives false and Find(7, 3) gives true.
    by_ends_.ForEach(Key(from, to), [&](std::uint64_t id) {
        const EntitySlot& slot = writer_.GetSlot(id);
        if (slot.deleted != 0) return true;
        const auto& edge = std::get<EdgeData>(slot.payload);
        if (edge.start.value == from && edge.end.value == to) {
            found = std::pair{EntityId{id}, false};
        } else if (edge.start.value == to && edge.end.value == from) {
            found = std::pair{EntityId{id}, true};
        }
        // Stops at the first live match, which has the lowest id.
        return !found;
    });
    return found;
}

}  // namespace model::detail
