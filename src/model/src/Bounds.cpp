// The derived bounding boxes of a model state: one box per entity and a total
// and an own box per drawing context, recomputed only where stale. Hidden
// flags play no part; guides, definitions and materials have no entity box.
// This file walks the contexts and their nested groups and instances; the own
// boxes are kept in OwnBounds.cpp.
#include <algorithm>
#include <vector>

#include "model/ChangeFlags.h"
#include "model/src/ChangeLog.h"
#include "model/src/HugePages.h"
#include "model/src/ModelState.h"

namespace model::detail {
namespace {

using Box = std::optional<cgmath::BBox3<double>>;

// Vertices and containers one context's exact nested walk may visit. Shared
// definitions nested a few dozen levels deep reach exponentially many
// occurrences; past this many visits the walk adds the mapped total box of a
// nested context instead (a looser box, still containing every vertex).
constexpr std::uint64_t kExactNestedWalkBudget = 1u << 18;

const PlacementData* LivePlacement(const ModelState& state, std::uint64_t id) {
    const EntitySlot* slot = state.FindLiveSlot(EntityId{id});
    if (slot == nullptr) return nullptr;
    return GetPayloadIf<PlacementData>(&slot->payload);
}

// The drawing context of a definition id, when it names a definition with a context in range.
std::optional<std::uint64_t> DefinitionContext(const ModelState& state, EntityId definition) {
    const EntitySlot* slot = state.FindSlot(definition);
    if (slot == nullptr) return std::nullopt;
    const auto* data = std::get_if<ComponentDefinitionData>(&slot->payload);
    if (data == nullptr || data->context >= state.contexts.size()) return std::nullopt;
    return data->context;
}

// Containers in the order every walk uses: component instances, then groups.
template <typename Fn>
void ForEachContainerId(const DrawingContextData& context, Fn&& fn) {
    for (std::uint64_t id : context.List(EntityList::ComponentInstances)) fn(id);
    for (std::uint64_t id : context.List(EntityList::Groups)) fn(id);
}

// Staleness of a change with `flags`; `whole` when no change log describes it.
void MarkCacheStale(ContextBoundsCache& cache, std::uint8_t flags, bool whole) {
    if ((flags & ChangeFlags::BoundsStale) == 0) return;
    cache.total_stale = 1;
    if ((flags & ChangeFlags::Geometry) != 0 || (flags & ChangeFlags::Placement) == 0) {
        cache.own_stale = 1;
        if (whole) cache.own_whole = 1;
    }
    // A logged change reaches the nested box only through a logged group,
    // instance or definition, or a nested context the same refresh updates.
    if (whole) cache.nested_stale = 1;
}

// Whether the sorted list may hold `id`, by its ends, then by binary search.
bool MayListAndLists(const std::vector<std::uint64_t>& list, std::uint64_t id) {
    return !list.empty() && list.front() <= id && id <= list.back() && ListContains(list, id);
}

}  // namespace

struct ModelState::BoundsPass {
    std::vector<std::uint8_t> visited;
    std::vector<std::uint8_t> updated;
    const LoggedChanges* changes = nullptr;
    bool definitions_changed = false;
    // When set, the contexts to visit (the stale ones and every context
    // placing one), found through the context nesting; otherwise all.
    const std::vector<std::uint8_t>* wanted = nullptr;
};

void ModelState::RefreshBounds() { RefreshBounds(nullptr); }

void ModelState::RefreshBounds(const LoggedChanges* changes) {
    context_bounds.resize(contexts.size());
    bool any_stale = false;
    for (const ContextBoundsCache& cache : context_bounds) any_stale = any_stale || cache.total_stale != 0;
    if (changes != nullptr) {
        // A context not revisited below cannot keep its referrers current: it
        // forgets them when the logs touched its edges or edge uses. Only the
        // contexts listing a changed slot can be concerned.
        for (const std::uint64_t id : changes->slots) {
            const std::optional<std::uint64_t> i = ListingContext(id);
            if (!i) continue;
            ContextBoundsCache& cache = context_bounds[*i];
            if (!cache.referrers.IsBuilt() || (cache.own_stale != 0 && cache.own_whole == 0)) continue;
            const DrawingContextData& context = contexts[*i];
            if (MayListAndLists(context.List(EntityList::Edges), id) ||
                MayListAndLists(context.List(EntityList::EdgeUses), id)) {
                cache.referrers.Drop();
            }
        }
    }
    if (!any_stale) return;
    entity_bounds.resize(entities.size());
    if (entities.size() > own_box_sides.capacity()) {
        ReserveOnHugePages(own_box_sides, std::max(entities.size(), 2 * own_box_sides.capacity()));
    }
    own_box_sides.resize(entities.size(), 0);
    BoundsPass pass{std::vector<std::uint8_t>(contexts.size(), 0), std::vector<std::uint8_t>(contexts.size(), 0),
                    changes, false};
    if (changes != nullptr) {
        for (const std::uint64_t id : changes->slots) {
            const EntitySlot* slot = FindSlot(EntityId{id});
            if (slot != nullptr && slot->kind == KindValue(EntityKind::ComponentDefinition)) pass.definitions_changed = true;
        }
    }
    const bool targeted = changes != nullptr && context_nesting.valid &&
                          context_nesting.placed.size() == contexts.size() && !NestingChanged(*changes);
    if (!targeted) {
        for (std::uint64_t i = 0; i < contexts.size(); ++i) UpdateContextBounds(pass, i);
        RebuildContextNesting();
        return;
    }
    std::vector<std::uint8_t> wanted(contexts.size(), 0);
    std::vector<std::uint64_t> order;
    for (std::uint64_t i = 0; i < contexts.size(); ++i) {
        if (context_bounds[i].total_stale != 0) {
            wanted[i] = 1;
            order.push_back(i);
        }
    }
    for (std::size_t k = 0; k < order.size(); ++k) {
        for (const std::uint64_t placer : context_nesting.placers[order[k]]) {
            if (wanted[placer] != 0) continue;
            wanted[placer] = 1;
            order.push_back(placer);
        }
    }
    pass.wanted = &wanted;
    for (const std::uint64_t i : order) UpdateContextBounds(pass, i);
}

bool ModelState::NestingChanged(const LoggedChanges& changes) const {
    for (const MembershipKey& key : changes.memberships) {
        if (key.list == static_cast<std::int32_t>(EntityList::ComponentInstances) ||
            key.list == static_cast<std::int32_t>(EntityList::Groups)) {
            return true;
        }
    }
    for (const std::uint64_t id : changes.slots) {
        const EntitySlot* slot = FindSlot(EntityId{id});
        if (slot == nullptr) continue;
        switch (static_cast<EntityKind>(slot->kind)) {
            case EntityKind::ComponentDefinition:
            case EntityKind::ComponentInstance:
            case EntityKind::Group: return true;
            default: break;
        }
    }
    return false;
}

void ModelState::RebuildContextNesting() {
    ContextNesting& nesting = context_nesting;
    nesting.placed.assign(contexts.size(), {});
    nesting.placers.assign(contexts.size(), {});
    for (std::uint64_t i = 0; i < contexts.size(); ++i) {
        if (!contexts[i].live) continue;
        ForEachContainerId(contexts[i], [&](std::uint64_t id) {
            const PlacementData* placement = LivePlacement(*this, id);
            if (placement == nullptr) return;
            const auto nested = DefinitionContext(*this, placement->definition);
            if (!nested) return;
            auto& placed = nesting.placed[i];
            if (std::find(placed.begin(), placed.end(), *nested) != placed.end()) return;
            placed.push_back(*nested);
            nesting.placers[*nested].push_back(i);
        });
    }
    nesting.valid = true;
}

bool ModelState::UpdateContextBounds(BoundsPass& pass, std::uint64_t i) {
    if (pass.visited[i] != 0) return pass.updated[i] != 0;
    pass.visited[i] = 1;
    ContextBoundsCache& cache = context_bounds[i];
    const DrawingContextData& context = contexts[i];
    if (!context.live) {
        cache.total.reset();
        cache.own.reset();
        cache.nested.reset();
        cache.total_stale = 0;
        cache.own_stale = 0;
        cache.own_whole = 1;
        cache.nested_stale = 1;
        cache.referrers.Drop();
        pass.updated[i] = 1;
        return true;
    }

    bool nested_updated = false;
    if (pass.wanted != nullptr) {
        // A nested context outside the wanted ones is up to date, and so is all it places.
        for (const std::uint64_t nested : context_nesting.placed[i]) {
            if ((*pass.wanted)[nested] != 0 && UpdateContextBounds(pass, nested)) nested_updated = true;
        }
    } else {
        ForEachContainerId(context, [&](std::uint64_t id) {
            const PlacementData* placement = LivePlacement(*this, id);
            if (placement == nullptr) return;
            if (auto nested = DefinitionContext(*this, placement->definition)) {
                if (UpdateContextBounds(pass, *nested)) nested_updated = true;
            }
        });
    }
    if (cache.total_stale == 0 && !nested_updated) return false;

    if (cache.own_stale != 0) {
        if (pass.changes != nullptr && cache.own_whole == 0) {
            UpdateOwnBounds(i, *pass.changes);
        } else {
            RecomputeOwnBounds(i);
        }
    }
    if (nested_updated || cache.nested_stale != 0 || pass.changes == nullptr || pass.definitions_changed ||
        ContainersChanged(i, *pass.changes)) {
        Box nested;
        std::vector<std::uint64_t> path{i};
        std::uint64_t budget = kExactNestedWalkBudget;
        ForEachContainerId(context, [&](std::uint64_t id) {
            if (id >= entity_bounds.size()) return;
            entity_bounds[id].reset();
            const PlacementData* placement = LivePlacement(*this, id);
            if (placement == nullptr) return;
            const auto nested_context = DefinitionContext(*this, placement->definition);
            if (!nested_context) return;
            if (const Box& nested_total = context_bounds[*nested_context].total) {
                entity_bounds[id] = nested_total->Transformed(placement->transform);
            }
            AddNestedBounds(nested, *nested_context, placement->transform, path, budget);
        });
        cache.nested = nested;
    }
    Box total = cache.own;
    cgmath::ExtendBox(total, cache.nested);
    cache.total = total;
    cache.total_stale = 0;
    cache.own_stale = 0;
    cache.own_whole = 0;
    cache.nested_stale = 0;
    pass.updated[i] = 1;
    return true;
}

bool ModelState::ContainersChanged(std::uint64_t context, const LoggedChanges& changes) const {
    const DrawingContextData& data = contexts[context];
    const auto& instances = data.List(EntityList::ComponentInstances);
    const auto& groups = data.List(EntityList::Groups);
    if (instances.empty() && groups.empty() && changes.MembershipsOf(context).empty()) return false;
    for (const MembershipKey& key : changes.MembershipsOf(context)) {
        if (key.list == static_cast<std::int32_t>(EntityList::ComponentInstances) ||
            key.list == static_cast<std::int32_t>(EntityList::Groups)) {
            return true;
        }
    }
    for (const std::uint64_t id : changes.slots) {
        if (MayListAndLists(instances, id) || MayListAndLists(groups, id)) return true;
    }
    return false;
}

// Every vertex of `context` mapped by `transform`, then every live container's
// definition recursively with the composed transform. `path` holds the
// contexts being walked so that a definition cycle (which validation refuses)
// cannot recurse forever. Nested contexts are up to date before their parent
// is walked, so their total boxes can stand in once the budget is spent.
void ModelState::AddNestedBounds(Box& total, std::uint64_t context, const cgmath::Affine3<double>& transform,
                                 std::vector<std::uint64_t>& path, std::uint64_t& budget) const {
    const DrawingContextData& data = contexts[context];
    if (!data.live) return;
    const std::uint64_t visits = data.List(EntityList::Vertices).size() +
                                 data.List(EntityList::ComponentInstances).size() + data.List(EntityList::Groups).size();
    if (visits > budget) {
        budget = 0;
        if (const Box& nested_total = context_bounds[context].total) {
            cgmath::ExtendBox(total, Box{nested_total->Transformed(transform)});
        }
        return;
    }
    budget -= visits;
    for (std::uint64_t id : data.List(EntityList::Vertices)) {
        const EntitySlot* slot = FindSlot(EntityId{id});
        if (slot == nullptr || slot->deleted != 0) continue;
        if (const auto* vertex = std::get_if<VertexData>(&slot->payload)) {
            cgmath::ExtendBox(total, transform.TransformPoint(vertex->position));
        }
    }
    path.push_back(context);
    ForEachContainerId(data, [&](std::uint64_t id) {
        const PlacementData* placement = LivePlacement(*this, id);
        if (placement == nullptr) return;
        const auto nested = DefinitionContext(*this, placement->definition);
        if (!nested || std::find(path.begin(), path.end(), *nested) != path.end()) return;
        AddNestedBounds(total, *nested, transform * placement->transform, path, budget);
    });
    path.pop_back();
}

void ModelState::MarkBoundsStale(std::uint64_t context, std::uint8_t flags) {
    context_nesting.valid = false;
    context_bounds.resize(contexts.size());
    if (context < context_bounds.size()) MarkCacheStale(context_bounds[context], flags, true);
}

void ModelState::MarkLoggedBoundsStale(std::uint64_t context, std::uint8_t flags) {
    context_bounds.resize(contexts.size());
    if (context < context_bounds.size()) MarkCacheStale(context_bounds[context], flags, false);
}

void ModelState::MarkContextBoundsStale(std::uint64_t context) {
    MarkBoundsStale(context, ChangeFlags::Geometry | ChangeFlags::Placement | ChangeFlags::Bounds);
}

void ModelState::MarkBoundsStaleForEntity(std::uint64_t id) {
    context_nesting.valid = false;
    MarkEntityContextsStale(id, true);
}

void ModelState::MarkEntityContextsStale(std::uint64_t id, bool whole) {
    context_bounds.resize(contexts.size());
    const std::optional<std::uint64_t> i = ListingContext(id);
    if (!i) return;
    ContextBoundsCache& cache = context_bounds[*i];
    if (cache.total_stale != 0 && cache.own_stale != 0 &&
        (!whole || (cache.own_whole != 0 && cache.nested_stale != 0))) {
        return;  // nothing left to mark
    }
    const DrawingContextData& context = contexts[*i];
    if (MayListAndLists(context.List(EntityList::Elements), id) ||
        MayListAndLists(context.List(EntityList::Vertices), id)) {
        MarkCacheStale(cache, ChangeFlags::Geometry | ChangeFlags::Bounds, whole);
    }
}

}  // namespace model::detail
