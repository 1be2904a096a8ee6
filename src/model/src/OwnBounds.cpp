// The own boxes of a drawing context: the box of every vertex, edge, edge use,
// loop, face and curve it lists, and the own box over its live vertices.
// Recomputed whole when the context is small or the change was not logged;
// otherwise only the entities the change logs name are revisited, with those
// whose boxes read theirs, and the own box grows by added vertices and is
// rescanned only when a vertex leaves one of its faces.
#include <algorithm>
#include <array>
#include <vector>

#include "model/src/ChangeLog.h"
#include "model/src/ModelState.h"

namespace model::detail {
namespace {

using Box = std::optional<cgmath::BBox3<double>>;
using P3 = cgmath::Point3<double>;

// A context with at most this many list entries of own geometry is recomputed
// whole on any change: cheaper than finding what the change reaches.
constexpr std::size_t kWholeRecomputeSize = 512;
// ... and so is one where the logs name one entity per this many entries.
constexpr std::size_t kWholeRecomputeShare = 8;

// Reads boxes as the refresh leaves them: an entity counts when it is live and
// its box is in the cache.
struct BoxReader {
    const ModelState& state;
    const std::vector<Box>& boxes;

    const EntitySlot* LiveSlot(std::uint64_t id) const {
        if (id >= boxes.size()) return nullptr;
        const EntitySlot* slot = state.entities[id].get();
        return slot != nullptr && slot->deleted == 0 ? slot : nullptr;
    }
    Box Cached(EntityId id) const {
        const EntitySlot* slot = id.IsValid() ? LiveSlot(id.value) : nullptr;
        return slot != nullptr ? boxes[id.value] : std::nullopt;
    }
    Box UnionOf(const std::vector<EntityId>& ids) const {
        Box box;
        for (EntityId id : ids) cgmath::ExtendBox(box, Cached(id));
        return box;
    }
};

Box VertexBox(const BoxReader&, const EntitySlot& slot) {
    if (const auto* v = std::get_if<VertexData>(&slot.payload)) return cgmath::BBox3<double>::FromPoint(v->position);
    return std::nullopt;
}
Box EdgeBox(const BoxReader& reader, const EntitySlot& slot) {
    const auto* e = std::get_if<EdgeData>(&slot.payload);
    if (e == nullptr) return std::nullopt;
    Box box;
    for (EntityId end : {e->start, e->end}) {
        const EntitySlot* v = end.IsValid() ? reader.LiveSlot(end.value) : nullptr;
        if (v == nullptr) continue;
        if (const auto* vertex = std::get_if<VertexData>(&v->payload)) cgmath::ExtendBox(box, vertex->position);
    }
    return box;
}
Box EdgeUseBox(const BoxReader& reader, const EntitySlot& slot) {
    const auto* use = std::get_if<EdgeUseData>(&slot.payload);
    return use != nullptr ? reader.Cached(use->edge) : std::nullopt;
}
Box LoopBox(const BoxReader& reader, const EntitySlot& slot) {
    const auto* loop = std::get_if<LoopData>(&slot.payload);
    return loop != nullptr ? reader.UnionOf(loop->edge_uses) : std::nullopt;
}
Box FaceBox(const BoxReader& reader, const EntitySlot& slot) {
    const auto* face = std::get_if<FaceData>(&slot.payload);
    return face != nullptr ? reader.UnionOf(face->loops) : std::nullopt;
}
Box CurveBox(const BoxReader& reader, const EntitySlot& slot) {
    if (const auto* curve = std::get_if<CurveData>(&slot.payload)) return reader.UnionOf(curve->edges);
    if (const auto* arc = std::get_if<ArcCurveData>(&slot.payload)) return reader.UnionOf(arc->edges);
    return std::nullopt;
}

// The lists holding own geometry, in the order their boxes are computed: each
// reads only boxes of the lists before it.
struct GeometryList {
    EntityList list;
    Box (*box)(const BoxReader&, const EntitySlot&);
};
constexpr std::size_t kGeometryListCount = 6;
constexpr std::array<GeometryList, kGeometryListCount> kGeometryLists{{
    {EntityList::Vertices, VertexBox},
    {EntityList::Edges, EdgeBox},
    {EntityList::EdgeUses, EdgeUseBox},
    {EntityList::Loops, LoopBox},
    {EntityList::Faces, FaceBox},
    {EntityList::Curves, CurveBox},
}};
constexpr std::size_t kVertexLevel = 0;
constexpr std::size_t kEdgeLevel = 1;
constexpr std::size_t kEdgeUseLevel = 2;
constexpr std::size_t kLoopLevel = 3;
constexpr std::size_t kFaceLevel = 4;
constexpr std::size_t kCurveLevel = 5;

// The level of the geometry list that holds entities of `kind`, if any.
std::optional<std::size_t> GeometryLevel(std::uint32_t kind) {
    switch (static_cast<EntityKind>(kind)) {
        case EntityKind::Vertex: return kVertexLevel;
        case EntityKind::Edge: return kEdgeLevel;
        case EntityKind::EdgeUse: return kEdgeUseLevel;
        case EntityKind::Loop: return kLoopLevel;
        case EntityKind::Face: return kFaceLevel;
        case EntityKind::Curve:
        case EntityKind::ArcCurve: return kCurveLevel;
        default: return std::nullopt;
    }
}

double& Axis(P3& p, std::size_t axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }
double Axis(const P3& p, std::size_t axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

// Adds a counted vertex at `p` to the own box, as the box's union would.
void CountIn(ContextBoundsCache& cache, const P3& p) {
    if (!cache.own) {
        cache.own = cgmath::BBox3<double>::FromPoint(p);
        cache.own_at_min = {1, 1, 1};
        cache.own_at_max = {1, 1, 1};
        return;
    }
    for (std::size_t a = 0; a < 3; ++a) {
        const double v = Axis(p, a);
        double& low = Axis(cache.own->min, a);
        double& high = Axis(cache.own->max, a);
        if (v < low) {
            low = v;
            cache.own_at_min[a] = 1;
        } else if (v == low) {
            ++cache.own_at_min[a];
        }
        if (high < v) {
            high = v;
            cache.own_at_max[a] = 1;
        } else if (v == high) {
            ++cache.own_at_max[a];
        }
    }
}

// Takes a counted vertex at `p` out; false when the box must be rescanned
// (it was the last vertex on a face of the box, or the counts are off).
bool CountOut(ContextBoundsCache& cache, const P3& p) {
    if (!cache.own) return false;
    for (std::size_t a = 0; a < 3; ++a) {
        const double v = Axis(p, a);
        if (v == Axis(cache.own->min, a)) {
            if (cache.own_at_min[a] <= 1) return false;
            --cache.own_at_min[a];
        }
        if (v == Axis(cache.own->max, a)) {
            if (cache.own_at_max[a] <= 1) return false;
            --cache.own_at_max[a];
        }
    }
    return true;
}

void SortUnique(std::vector<std::uint64_t>& ids) {
    std::ranges::sort(ids);
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

}  // namespace

void ModelState::RecomputeOwnBounds(std::uint64_t i) {
    const DrawingContextData& context = contexts[i];
    const BoxReader reader{*this, entity_bounds};
    for (const GeometryList& geometry : kGeometryLists) {
        for (std::uint64_t id : context.List(geometry.list)) {
            if (id >= entity_bounds.size()) continue;
            const EntitySlot* slot = reader.LiveSlot(id);
            entity_bounds[id] = slot != nullptr ? geometry.box(reader, *slot) : std::nullopt;
        }
    }
    context_bounds[i].referrers.Drop();
    RescanOwnBox(i);
}

void ModelState::RescanOwnBox(std::uint64_t i) {
    ContextBoundsCache& cache = context_bounds[i];
    const BoxReader reader{*this, entity_bounds};
    cache.own.reset();
    cache.own_at_min = {};
    cache.own_at_max = {};
    for (std::uint64_t id : contexts[i].List(EntityList::Vertices)) {
        if (reader.LiveSlot(id) == nullptr) continue;
        if (const Box& box = entity_bounds[id]) CountIn(cache, box->min);
    }
}

void ModelState::UpdateOwnBounds(std::uint64_t i, const LoggedChanges& changes) {
    const DrawingContextData& context = contexts[i];
    ContextBoundsCache& cache = context_bounds[i];
    const std::span<const MembershipKey> memberships = changes.MembershipsOf(i);
    std::size_t size = 0;
    for (const GeometryList& geometry : kGeometryLists) size += context.List(geometry.list).size();
    const std::size_t named = changes.slots.size() + memberships.size();
    if (size <= kWholeRecomputeSize || named * kWholeRecomputeShare >= size) {
        RecomputeOwnBounds(i);
        return;
    }

    // Per geometry list, the ids to revisit: the logged ones it lists, the
    // ones that joined or left it, and those found to read a changed box.
    std::array<std::vector<std::uint64_t>, kGeometryListCount> work;
    // A logged entity is looked for in the list of its kind only (each level
    // checks its list before recomputing).
    for (const std::uint64_t id : changes.slots) {
        const EntitySlot* slot = FindSlot(EntityId{id});
        if (slot == nullptr) continue;
        if (const std::optional<std::size_t> level = GeometryLevel(slot->kind)) work[*level].push_back(id);
    }
    for (const MembershipKey& key : memberships) {
        for (std::size_t level = 0; level < kGeometryListCount; ++level) {
            if (key.list == static_cast<std::int32_t>(kGeometryLists[level].list)) work[level].push_back(key.id);
        }
    }

    const BoxReader reader{*this, entity_bounds};
    BoundsReferrers& referrers = cache.referrers;
    // Entities outside the logs that read the box of `id`, unless the logs
    // created `id` (then all its readers are logged too).
    const auto collect_readers = [&](std::uint64_t id, std::vector<std::uint64_t>& out) {
        if (changes.IsCreated(id)) return;
        if (!referrers.IsBuilt()) referrers.Build(*this, i);
        referrers.Collect(id, out);
    };
    // Stores the new box of a listed `id` and reports whether it changed.
    const auto restore = [&](std::size_t level, std::uint64_t id, const EntitySlot* slot, Box& old) {
        old = entity_bounds[id];
        entity_bounds[id] = slot != nullptr ? kGeometryLists[level].box(reader, *slot) : std::nullopt;
        return entity_bounds[id] != old;
    };
    const auto listed = [&](std::size_t level, std::uint64_t id) {
        return id < entity_bounds.size() && ListContains(context.List(kGeometryLists[level].list), id);
    };

    bool rescan = false;
    Box old;
    SortUnique(work[kVertexLevel]);
    for (const std::uint64_t id : work[kVertexLevel]) {
        if (id >= entity_bounds.size()) continue;
        // A vertex that left the list leaves the own box; its box is cleared so
        // that the cache always holds exactly what the own box counts.
        const EntitySlot* slot = listed(kVertexLevel, id) ? reader.LiveSlot(id) : nullptr;
        if (!restore(kVertexLevel, id, slot, old)) continue;
        if (!rescan) {
            if (const Box& now = entity_bounds[id]) CountIn(cache, now->min);
            if (old && !CountOut(cache, old->min)) rescan = true;
        }
        collect_readers(id, work[kEdgeLevel]);
    }

    SortUnique(work[kEdgeLevel]);
    for (const std::uint64_t id : work[kEdgeLevel]) {
        if (!listed(kEdgeLevel, id)) continue;
        const EntitySlot* any = FindSlot(EntityId{id});
        const auto* edge = any != nullptr ? std::get_if<EdgeData>(&any->payload) : nullptr;
        if (edge != nullptr) {
            referrers.Add(edge->start.value, id);
            referrers.Add(edge->end.value, id);
        }
        if (!restore(kEdgeLevel, id, reader.LiveSlot(id), old)) continue;
        collect_readers(id, work[kEdgeUseLevel]);
        if (edge != nullptr && edge->curve) work[kCurveLevel].push_back(edge->curve->value);
    }

    SortUnique(work[kEdgeUseLevel]);
    for (const std::uint64_t id : work[kEdgeUseLevel]) {
        if (!listed(kEdgeUseLevel, id)) continue;
        const EntitySlot* any = FindSlot(EntityId{id});
        const auto* use = any != nullptr ? std::get_if<EdgeUseData>(&any->payload) : nullptr;
        if (use != nullptr) referrers.Add(use->edge.value, id);
        if (restore(kEdgeUseLevel, id, reader.LiveSlot(id), old) && use != nullptr && use->loop.IsValid()) {
            work[kLoopLevel].push_back(use->loop.value);
        }
    }

    SortUnique(work[kLoopLevel]);
    for (const std::uint64_t id : work[kLoopLevel]) {
        if (!listed(kLoopLevel, id)) continue;
        const EntitySlot* any = FindSlot(EntityId{id});
        const auto* loop = any != nullptr ? std::get_if<LoopData>(&any->payload) : nullptr;
        if (restore(kLoopLevel, id, reader.LiveSlot(id), old) && loop != nullptr && loop->face.IsValid()) {
            work[kFaceLevel].push_back(loop->face.value);
        }
    }

    for (const std::size_t level : {kFaceLevel, kCurveLevel}) {
        SortUnique(work[level]);
        for (const std::uint64_t id : work[level]) {
            if (listed(level, id)) restore(level, id, reader.LiveSlot(id), old);
        }
    }

    if (rescan) RescanOwnBox(i);
}

}  // namespace model::detail
