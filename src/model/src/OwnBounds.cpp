// The own boxes of a drawing context: the box of every edge and face it lists,
// and the own box over its live vertices. Recomputed whole when the context is
// small or the change was not logged; otherwise only the entities the change
// logs name are revisited, with the edges and faces whose boxes read theirs,
// and the own box grows by added vertices and is rescanned only when the last
// vertex on one of its faces leaves it. Vertex, edge-use and loop boxes are
// read from the geometry as faces need them.
#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "model/src/ChangeLog.h"
#include "model/src/AscendingListLookup.h"
#include "model/src/ModelState.h"
#include "model/src/ParallelChunks.h"

namespace model::detail {
namespace {

using Box = std::optional<cgmath::BBox3<double>>;
using P3 = cgmath::Point3<double>;

// A context with at most this many list entries of own geometry is recomputed
// whole on any change: cheaper than finding what the change reaches.
constexpr std::size_t kWholeRecomputeSize = 512;
// ... and so is one where the logs name one entity per this many entries.
constexpr std::size_t kWholeRecomputeShare = 8;

// Reads boxes as the refresh leaves them: an entity counts when it is live;
// edges have their box stored, edge uses and loops are unions read through.
struct BoxReader {
    const ModelState& state;
    const EntityBoxes& boxes;

    const EntitySlot* LiveSlot(EntityId id) const {
        if (!id.IsValid() || id.value >= boxes.size()) return nullptr;
        const EntitySlot* slot = state.entities[id.value].get();
        return slot != nullptr && slot->deleted == 0 ? slot : nullptr;
    }
    Box StoredBox(EntityId id) const { return LiveSlot(id) != nullptr ? boxes.Get(id.value) : std::nullopt; }
    Box EdgeUseBox(EntityId id) const {
        const EntitySlot* slot = LiveSlot(id);
        const auto* use = slot != nullptr ? std::get_if<EdgeUseData>(&slot->payload) : nullptr;
        return use != nullptr ? StoredBox(use->edge) : std::nullopt;
    }
    Box LoopBox(EntityId id) const {
        const EntitySlot* slot = LiveSlot(id);
        const auto* loop = slot != nullptr ? std::get_if<LoopData>(&slot->payload) : nullptr;
        if (loop == nullptr) return std::nullopt;
        Box box;
        for (const EntityId use : loop->edge_uses) cgmath::ExtendBox(box, EdgeUseBox(use));
        return box;
    }
};

Box EdgeBox(const BoxReader& reader, const EntitySlot& slot) {
    const auto* e = std::get_if<EdgeData>(&slot.payload);
    if (e == nullptr) return std::nullopt;
    Box box;
    for (EntityId end : {e->start, e->end}) {
        const EntitySlot* v = reader.LiveSlot(end);
        if (v == nullptr) continue;
        if (const auto* vertex = std::get_if<VertexData>(&v->payload)) cgmath::ExtendBox(box, vertex->position);
    }
    return box;
}
Box FaceBox(const BoxReader& reader, const EntitySlot& slot) {
    const auto* face = std::get_if<FaceData>(&slot.payload);
    if (face == nullptr) return std::nullopt;
    Box box;
    for (const EntityId loop : face->loops) cgmath::ExtendBox(box, reader.LoopBox(loop));
    return box;
}

// The stored kinds of own geometry, edges before the faces that read them.
struct StoredList {
    EntityList list;
    Box (*box)(const BoxReader&, const EntitySlot&);
};
constexpr std::array<StoredList, 2> kStoredLists{{{EntityList::Edges, EdgeBox}, {EntityList::Faces, FaceBox}}};

// The levels a change travels up through: a vertex reaches the edges ending
// at it, an edge its edge uses, a use its loop, a loop its face.
constexpr std::size_t kVertexLevel = 0;
constexpr std::size_t kEdgeLevel = 1;
constexpr std::size_t kEdgeUseLevel = 2;
constexpr std::size_t kLoopLevel = 3;
constexpr std::size_t kFaceLevel = 4;
constexpr std::size_t kLevelCount = 5;
constexpr std::array<EntityList, kLevelCount> kLevelLists{EntityList::Vertices, EntityList::Edges,
                                                          EntityList::EdgeUses, EntityList::Loops,
                                                          EntityList::Faces};

// The level of entities of `kind`, if they have one.
std::optional<std::size_t> LevelOf(std::uint32_t kind) {
    switch (static_cast<EntityKind>(kind)) {
        case EntityKind::Vertex: return kVertexLevel;
        case EntityKind::Edge: return kEdgeLevel;
        case EntityKind::EdgeUse: return kEdgeUseLevel;
        case EntityKind::Loop: return kLoopLevel;
        case EntityKind::Face: return kFaceLevel;
        default: return std::nullopt;
    }
}

double& Axis(P3& p, std::size_t axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }
double Axis(const P3& p, std::size_t axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }
constexpr std::uint8_t MinSide(std::size_t axis) { return static_cast<std::uint8_t>(1u << (2 * axis)); }
constexpr std::uint8_t MaxSide(std::size_t axis) { return static_cast<std::uint8_t>(2u << (2 * axis)); }
constexpr std::uint8_t kAllSides = 0x3F;

// Counts a vertex at `p` into the own box, as the box's union would grow:
// returns the sides it lies on; `replaced` gains the sides it moved outward
// (the vertices counted on those before no longer are).
std::uint8_t CountIn(ContextBoundsCache& cache, const P3& p, std::uint8_t& replaced) {
    if (!cache.own) {
        cache.own = cgmath::BBox3<double>::FromPoint(p);
        cache.own_at_min = {1, 1, 1};
        cache.own_at_max = {1, 1, 1};
        replaced = kAllSides;
        return kAllSides;
    }
    std::uint8_t sides = 0;
    for (std::size_t a = 0; a < 3; ++a) {
        const double v = Axis(p, a);
        double& low = Axis(cache.own->min, a);
        double& high = Axis(cache.own->max, a);
        if (v < low) {
            low = v;
            cache.own_at_min[a] = 1;
            replaced |= MinSide(a);
            sides |= MinSide(a);
        } else if (v == low) {
            ++cache.own_at_min[a];
            sides |= MinSide(a);
        }
        if (high < v) {
            high = v;
            cache.own_at_max[a] = 1;
            replaced |= MaxSide(a);
            sides |= MaxSide(a);
        } else if (v == high) {
            ++cache.own_at_max[a];
            sides |= MaxSide(a);
        }
    }
    return sides;
}

// Takes a vertex counted on `sides` out, except on the `replaced` sides;
// false when a side loses its last vertex and the box must be rescanned.
bool CountOut(ContextBoundsCache& cache, std::uint8_t sides, std::uint8_t replaced) {
    for (std::size_t a = 0; a < 3; ++a) {
        for (auto [side, count] : {std::pair{MinSide(a), &cache.own_at_min[a]}, std::pair{MaxSide(a), &cache.own_at_max[a]}}) {
            if ((sides & side) == 0 || (replaced & side) != 0) continue;
            if (*count <= 1) return false;
            --*count;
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
    for (const StoredList& stored : kStoredLists) {
        const std::vector<std::uint64_t>& ids = context.List(stored.list);
        // Storage first, in list order, so that the chunks below write only their own entries.
        if (ids.size() >= kParallelEntries) {
            for (std::uint64_t id : ids) {
                if (id < entity_bounds.size()) entity_bounds.Place(id);
            }
        }
        RunInChunks(ids.size(), [&](std::size_t begin, std::size_t end) {
            for (std::size_t at = begin; at < end; ++at) {
                const std::uint64_t id = ids[at];
                if (id >= entity_bounds.size()) continue;
                const EntitySlot* slot = reader.LiveSlot(EntityId{id});
                entity_bounds[id] = slot != nullptr ? stored.box(reader, *slot) : std::nullopt;
            }
        });
    }
    context_bounds[i].referrers.Drop();
    RescanOwnBox(i);
}

void ModelState::RescanOwnBox(std::uint64_t i) {
    ContextBoundsCache& cache = context_bounds[i];
    const BoxReader reader{*this, entity_bounds};
    const auto& vertices = contexts[i].List(EntityList::Vertices);
    const auto position = [&](std::uint64_t id) -> const P3* {
        const EntitySlot* slot = reader.LiveSlot(EntityId{id});
        const auto* vertex = slot != nullptr ? std::get_if<VertexData>(&slot->payload) : nullptr;
        return vertex != nullptr ? &vertex->position : nullptr;
    };
    // First the box, then each vertex's sides against the final box.
    cache.own.reset();
    for (std::uint64_t id : vertices) {
        if (const P3* p = position(id)) cgmath::ExtendBox(cache.own, *p);
    }
    cache.own_at_min = {};
    cache.own_at_max = {};
    for (std::uint64_t id : vertices) {
        if (id >= own_box_sides.size()) continue;
        std::uint8_t sides = 0;
        if (const P3* p = position(id)) {
            for (std::size_t a = 0; a < 3; ++a) {
                if (Axis(*p, a) == Axis(cache.own->min, a)) {
                    sides |= MinSide(a);
                    ++cache.own_at_min[a];
                }
                if (Axis(*p, a) == Axis(cache.own->max, a)) {
                    sides |= MaxSide(a);
                    ++cache.own_at_max[a];
                }
            }
        }
        own_box_sides[id] = sides;
    }
}

void ModelState::UpdateOwnBounds(std::uint64_t i, const LoggedChanges& changes) {
    const DrawingContextData& context = contexts[i];
    ContextBoundsCache& cache = context_bounds[i];
    const std::span<const MembershipKey> memberships = changes.MembershipsOf(i);
    std::size_t size = 0;
    for (const EntityList list : kLevelLists) size += context.List(list).size();
    const std::size_t named = changes.slots.size() + memberships.size();
    if (size <= kWholeRecomputeSize || named * kWholeRecomputeShare >= size) {
        RecomputeOwnBounds(i);
        return;
    }

    // Per level, the ids to revisit: the logged ones (looked for in the list
    // of their kind only), the ones that joined or left a list, and those
    // found to read a changed box. Each level checks its list before use.
    std::array<std::vector<std::uint64_t>, kLevelCount> work;
    {
        std::array<std::size_t, kLevelCount> counts{};
        for (const std::uint64_t id : changes.slots) {
            const EntitySlot* slot = FindSlot(EntityId{id});
            if (slot == nullptr) continue;
            if (const std::optional<std::size_t> level = LevelOf(slot->kind)) ++counts[*level];
        }
        for (const MembershipKey& key : memberships) {
            for (std::size_t level = 0; level < kLevelCount; ++level) {
                if (key.list == static_cast<std::int32_t>(kLevelLists[level])) ++counts[level];
            }
        }
        for (std::size_t level = 0; level < kLevelCount; ++level) work[level].reserve(counts[level]);
    }
    for (const std::uint64_t id : changes.slots) {
        const EntitySlot* slot = FindSlot(EntityId{id});
        if (slot == nullptr) continue;
        if (const std::optional<std::size_t> level = LevelOf(slot->kind)) work[*level].push_back(id);
    }
    for (const MembershipKey& key : memberships) {
        for (std::size_t level = 0; level < kLevelCount; ++level) {
            if (key.list == static_cast<std::int32_t>(kLevelLists[level])) work[level].push_back(key.id);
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
    // Each level is walked in ascending order, so its list is searched onwards.
    std::optional<AscendingListLookup> lookup;
    std::size_t lookup_level = kLevelCount;
    const auto listed = [&](std::size_t level, std::uint64_t id) {
        if (lookup_level != level) {
            lookup.emplace(context.List(kLevelLists[level]));
            lookup_level = level;
        }
        return id < entity_bounds.size() && lookup->Contains(id);
    };
    const auto payload = [&]<typename T>(std::uint64_t id) -> const T* {
        const EntitySlot* slot = FindSlot(EntityId{id});
        return slot != nullptr ? std::get_if<T>(&slot->payload) : nullptr;
    };

    bool rescan = false;
    SortUnique(work[kVertexLevel]);
    for (const std::uint64_t id : work[kVertexLevel]) {
        if (id >= own_box_sides.size()) continue;
        // A vertex that left the list or was erased leaves the own box.
        const EntitySlot* slot = listed(kVertexLevel, id) ? reader.LiveSlot(EntityId{id}) : nullptr;
        const auto* vertex = slot != nullptr ? std::get_if<VertexData>(&slot->payload) : nullptr;
        if (changes.IsMovedVertex(id)) {
            // Its recorded sides may be another context's: leave them to the
            // rescan of the context that lists it.
            rescan = true;
        } else if (!rescan) {
            std::uint8_t replaced = 0;
            const std::uint8_t sides = vertex != nullptr ? CountIn(cache, vertex->position, replaced) : 0;
            if (!CountOut(cache, own_box_sides[id], replaced)) rescan = true;
            own_box_sides[id] = sides;
        }
        collect_readers(id, work[kEdgeLevel]);
    }

    SortUnique(work[kEdgeLevel]);
    for (const std::uint64_t id : work[kEdgeLevel]) {
        if (!listed(kEdgeLevel, id)) continue;
        const auto* edge = payload.template operator()<EdgeData>(id);
        if (edge != nullptr) {
            referrers.Add(edge->start.value, id);
            referrers.Add(edge->end.value, id);
        }
        const EntitySlot* slot = reader.LiveSlot(EntityId{id});
        auto stored = entity_bounds[id];
        const Box now = slot != nullptr ? EdgeBox(reader, *slot) : std::nullopt;
        if (stored == now) continue;
        stored = now;
        collect_readers(id, work[kEdgeUseLevel]);
    }

    SortUnique(work[kEdgeUseLevel]);
    for (const std::uint64_t id : work[kEdgeUseLevel]) {
        if (!listed(kEdgeUseLevel, id)) continue;
        const auto* use = payload.template operator()<EdgeUseData>(id);
        if (use == nullptr) continue;
        referrers.Add(use->edge.value, id);
        if (use->loop.IsValid()) work[kLoopLevel].push_back(use->loop.value);
    }

    SortUnique(work[kLoopLevel]);
    for (const std::uint64_t id : work[kLoopLevel]) {
        if (!listed(kLoopLevel, id)) continue;
        const auto* loop = payload.template operator()<LoopData>(id);
        if (loop != nullptr && loop->face.IsValid()) work[kFaceLevel].push_back(loop->face.value);
    }

    SortUnique(work[kFaceLevel]);
    for (const std::uint64_t id : work[kFaceLevel]) {
        if (!listed(kFaceLevel, id)) continue;
        const EntitySlot* slot = reader.LiveSlot(EntityId{id});
        entity_bounds[id] = slot != nullptr ? FaceBox(reader, *slot) : std::nullopt;
    }

    if (rescan) RescanOwnBox(i);
}

}  // namespace model::detail
