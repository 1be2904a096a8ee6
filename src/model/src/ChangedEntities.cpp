// Naming the entities a change reaches, per touched drawing context: the
// logged faces, edges and guides themselves, the faces of logged edge uses and
// loops, and, for existing vertices and edges the logs name, the edges ending
// at such a vertex and the faces using such an edge.
#include "model/src/ChangedEntities.h"

#include <algorithm>
#include <optional>

#include "model/src/ChangeLog.h"
#include "model/src/ModelState.h"

namespace model::detail {
namespace {

// A context whose list would name one entity per this many of its faces,
// edges and guides gets none: its consumers redo it whole anyway.
constexpr std::size_t kWideShare = 8;

// What the logs name in one context, before the referrers are followed.
struct Gathered {
    std::vector<std::uint64_t> faces;
    std::vector<std::uint64_t> edges;
    std::vector<std::uint64_t> guides;
    std::vector<std::uint64_t> vertices_to_follow;  // existing vertices: the edges ending at them
    std::vector<std::uint64_t> edges_to_follow;     // existing edges: the faces using them

    std::size_t Size() const {
        return faces.size() + edges.size() + guides.size() + vertices_to_follow.size() + edges_to_follow.size();
    }
};

std::optional<EntityList> ListOfKind(std::uint32_t kind) {
    switch (static_cast<EntityKind>(kind)) {
        case EntityKind::Vertex: return EntityList::Vertices;
        case EntityKind::Edge: return EntityList::Edges;
        case EntityKind::EdgeUse: return EntityList::EdgeUses;
        case EntityKind::Loop: return EntityList::Loops;
        case EntityKind::Face: return EntityList::Faces;
        case EntityKind::Guide: return EntityList::Guides;
        default: return std::nullopt;
    }
}

// The face an edge use or loop slot names, if any.
std::optional<std::uint64_t> FaceOf(const EntitySlot& slot) {
    EntityId face;
    if (const auto* use = std::get_if<EdgeUseData>(&slot.payload)) face = use->face;
    if (const auto* loop = std::get_if<LoopData>(&slot.payload)) face = loop->face;
    if (!face.IsValid()) return std::nullopt;
    return face.value;
}

void Take(const LoggedChanges& logged, const EntitySlot& slot, std::uint64_t id, Gathered& out) {
    // Entities the logs created are reached by everything that reads them:
    // whatever does was written after them, so it is logged as well.
    switch (static_cast<EntityKind>(slot.kind)) {
        case EntityKind::Face: out.faces.push_back(id); break;
        case EntityKind::Guide: out.guides.push_back(id); break;
        case EntityKind::Edge:
            out.edges.push_back(id);
            if (!logged.IsCreated(id)) out.edges_to_follow.push_back(id);
            break;
        case EntityKind::Vertex:
            if (!logged.IsCreated(id)) out.vertices_to_follow.push_back(id);
            break;
        case EntityKind::EdgeUse:
        case EntityKind::Loop:
            if (const std::optional<std::uint64_t> face = FaceOf(slot)) out.faces.push_back(*face);
            break;
        default: break;
    }
}

void SortUnique(std::vector<std::uint64_t>& ids) {
    std::ranges::sort(ids);
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

std::vector<EntityId> ToIds(const std::vector<std::uint64_t>& values) {
    std::vector<EntityId> ids;
    ids.reserve(values.size());
    for (const std::uint64_t value : values) ids.emplace_back(value);
    return ids;
}

// Follows the referrers of `context` from the gathered vertices and edges.
void FollowReferrers(ModelState& state, std::uint64_t context, Gathered& gathered) {
    if (gathered.vertices_to_follow.empty() && gathered.edges_to_follow.empty()) return;
    BoundsReferrers& referrers = state.context_bounds[context].referrers;
    if (!referrers.IsBuilt()) referrers.Build(state, context);
    std::vector<std::uint64_t> reached;
    for (const std::uint64_t vertex : gathered.vertices_to_follow) referrers.Collect(vertex, reached);
    gathered.edges.insert(gathered.edges.end(), reached.begin(), reached.end());
    gathered.edges_to_follow.insert(gathered.edges_to_follow.end(), reached.begin(), reached.end());
    SortUnique(gathered.edges_to_follow);
    reached.clear();
    for (const std::uint64_t edge : gathered.edges_to_follow) referrers.Collect(edge, reached);
    for (const std::uint64_t use : reached) {
        const EntitySlot* slot = state.FindSlot(EntityId{use});
        if (slot == nullptr) continue;
        if (const std::optional<std::uint64_t> face = FaceOf(*slot)) gathered.faces.push_back(*face);
    }
}

}  // namespace

void NameChangedEntities(ModelState& state, const LoggedChanges& logged, ModelChangeSet& changes) {
    const std::vector<Entities>& touched = changes.GetTouchedContexts();
    std::vector<Gathered> gathered(touched.size());
    // Every logged edge use and loop names its face: with one context, take
    // room for them all at once.
    if (touched.size() == 1) gathered.front().faces.reserve(logged.slots.size() + logged.memberships.size());
    // With one touched context every logged entity is taken as its own: one
    // of another context would only add an id its consumers do not find.
    const auto in_context = [&](std::size_t k, EntityList list, std::uint64_t id) {
        const std::uint64_t context = touched[k].GetIndex();
        return touched.size() == 1 ||
               (context < state.contexts.size() && ListContains(state.contexts[context].List(list), id));
    };

    for (const std::uint64_t id : logged.slots) {
        const EntitySlot* slot = state.FindSlot(EntityId{id});
        if (slot == nullptr) continue;
        // A changed material's colour may show in any context; a new one shows
        // only on what now names it, which the logs name as well.
        if (slot->kind == KindValue(EntityKind::Material) && !logged.IsCreated(id)) return;
        const std::optional<EntityList> list = ListOfKind(slot->kind);
        if (!list) continue;
        for (std::size_t k = 0; k < touched.size(); ++k) {
            if (in_context(k, *list, id)) Take(logged, *slot, id, gathered[k]);
        }
    }
    for (const MembershipKey& key : logged.memberships) {
        const auto at = std::ranges::lower_bound(touched, key.context, {}, &Entities::GetIndex);
        if (at == touched.end() || at->GetIndex() != key.context) continue;
        if (const EntitySlot* slot = state.FindSlot(EntityId{key.id})) {
            Take(logged, *slot, key.id, gathered[static_cast<std::size_t>(at - touched.begin())]);
        }
    }

    for (std::size_t k = 0; k < touched.size(); ++k) {
        const std::uint64_t context = touched[k].GetIndex();
        if (context >= state.contexts.size() || context >= state.context_bounds.size() ||
            !state.contexts[context].live) {
            continue;
        }
        const DrawingContextData& data = state.contexts[context];
        const std::size_t size = data.List(EntityList::Faces).size() + data.List(EntityList::Edges).size() +
                                 data.List(EntityList::Guides).size();
        Gathered& named = gathered[k];
        if (named.Size() * kWideShare >= size) continue;
        FollowReferrers(state, context, named);
        SortUnique(named.faces);
        SortUnique(named.edges);
        SortUnique(named.guides);
        ContextEntityChanges entities{ToIds(named.faces), ToIds(named.edges), ToIds(named.guides)};
        if (entities.Size() * kWideShare >= size) continue;
        changes.SetEntityChanges(context, std::move(entities));
    }
}

}  // namespace model::detail
