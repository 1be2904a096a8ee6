// The derived bounding boxes of a model state: one box per entity and a total
// and an own box per drawing context, recomputed only where stale. Hidden
// flags play no part; guides, definitions and materials have no entity box.
#include <algorithm>
#include <vector>

#include "model/ChangeFlags.h"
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
    return std::get_if<PlacementData>(&slot->payload);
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

}  // namespace

struct ModelState::BoundsPass {
    std::vector<std::uint8_t> visited;
    std::vector<std::uint8_t> updated;
};

void ModelState::RefreshBounds() {
    context_bounds.resize(contexts.size());
    bool any_stale = false;
    for (const ContextBoundsCache& cache : context_bounds) any_stale = any_stale || cache.total_stale != 0;
    if (!any_stale) return;
    entity_bounds.resize(entities.size());
    BoundsPass pass{std::vector<std::uint8_t>(contexts.size(), 0), std::vector<std::uint8_t>(contexts.size(), 0)};
    for (std::uint64_t i = 0; i < contexts.size(); ++i) UpdateContextBounds(pass, i);
}

bool ModelState::UpdateContextBounds(BoundsPass& pass, std::uint64_t i) {
    if (pass.visited[i] != 0) return pass.updated[i] != 0;
    pass.visited[i] = 1;
    ContextBoundsCache& cache = context_bounds[i];
    const DrawingContextData& context = contexts[i];
    if (!context.live) {
        cache = ContextBoundsCache{std::nullopt, std::nullopt, 0, 0};
        pass.updated[i] = 1;
        return true;
    }

    bool stale = cache.total_stale != 0;
    ForEachContainerId(context, [&](std::uint64_t id) {
        const PlacementData* placement = LivePlacement(*this, id);
        if (placement == nullptr) return;
        if (auto nested = DefinitionContext(*this, placement->definition)) {
            if (UpdateContextBounds(pass, *nested)) stale = true;
        }
    });
    if (!stale) return false;

    if (cache.own_stale != 0) RecomputeOwnBounds(i);
    Box total = cache.own;
    std::vector<std::uint64_t> path{i};
    std::uint64_t budget = kExactNestedWalkBudget;
    ForEachContainerId(context, [&](std::uint64_t id) {
        if (id >= entity_bounds.size()) return;
        entity_bounds[id].reset();
        const PlacementData* placement = LivePlacement(*this, id);
        if (placement == nullptr) return;
        const auto nested = DefinitionContext(*this, placement->definition);
        if (!nested) return;
        if (const Box& nested_total = context_bounds[*nested].total) {
            entity_bounds[id] = nested_total->Transformed(placement->transform);
        }
        AddNestedBounds(total, *nested, placement->transform, path, budget);
    });
    cache.total = total;
    cache.total_stale = 0;
    cache.own_stale = 0;
    pass.updated[i] = 1;
    return true;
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

void ModelState::RecomputeOwnBounds(std::uint64_t i) {
    const DrawingContextData& context = contexts[i];
    // The live slot of `id` when it is in the table and its box can be stored.
    auto live_slot = [&](std::uint64_t id) -> const EntitySlot* {
        if (id >= entity_bounds.size()) return nullptr;
        const EntitySlot* slot = entities[id].get();
        return slot != nullptr && slot->deleted == 0 ? slot : nullptr;
    };
    auto cached = [&](EntityId id) -> Box {
        const EntitySlot* slot = id.IsValid() ? live_slot(id.value) : nullptr;
        return slot != nullptr ? entity_bounds[id.value] : std::nullopt;
    };
    auto union_of = [&](const std::vector<EntityId>& ids) {
        Box box;
        for (EntityId id : ids) cgmath::ExtendBox(box, cached(id));
        return box;
    };
    // Recomputes one list: each live entry's box from `compute`, erased entries empty.
    auto each = [&](EntityList list, auto&& compute) {
        for (std::uint64_t id : context.List(list)) {
            if (id >= entity_bounds.size()) continue;
            const EntitySlot* slot = live_slot(id);
            entity_bounds[id] = slot != nullptr ? compute(*slot) : std::nullopt;
        }
    };

    each(EntityList::Vertices, [](const EntitySlot& slot) -> Box {
        if (const auto* v = std::get_if<VertexData>(&slot.payload)) return cgmath::BBox3<double>::FromPoint(v->position);
        return std::nullopt;
    });
    each(EntityList::Edges, [&](const EntitySlot& slot) -> Box {
        const auto* e = std::get_if<EdgeData>(&slot.payload);
        if (e == nullptr) return std::nullopt;
        Box box;
        for (EntityId end : {e->start, e->end}) {
            const EntitySlot* v = end.IsValid() ? live_slot(end.value) : nullptr;
            if (v == nullptr) continue;
            if (const auto* vertex = std::get_if<VertexData>(&v->payload)) cgmath::ExtendBox(box, vertex->position);
        }
        return box;
    });
    each(EntityList::EdgeUses, [&](const EntitySlot& slot) -> Box {
        const auto* use = std::get_if<EdgeUseData>(&slot.payload);
        return use != nullptr ? cached(use->edge) : std::nullopt;
    });
    each(EntityList::Loops, [&](const EntitySlot& slot) -> Box {
        const auto* loop = std::get_if<LoopData>(&slot.payload);
        return loop != nullptr ? union_of(loop->edge_uses) : std::nullopt;
    });
    each(EntityList::Faces, [&](const EntitySlot& slot) -> Box {
        const auto* face = std::get_if<FaceData>(&slot.payload);
        return face != nullptr ? union_of(face->loops) : std::nullopt;
    });
    each(EntityList::Curves, [&](const EntitySlot& slot) -> Box {
        if (const auto* curve = std::get_if<CurveData>(&slot.payload)) return union_of(curve->edges);
        if (const auto* arc = std::get_if<ArcCurveData>(&slot.payload)) return union_of(arc->edges);
        return std::nullopt;
    });

    Box own;
    for (std::uint64_t id : context.List(EntityList::Vertices)) {
        if (live_slot(id) != nullptr) cgmath::ExtendBox(own, entity_bounds[id]);
    }
    context_bounds[i].own = own;
}

void ModelState::MarkBoundsStale(std::uint64_t context, std::uint8_t flags) {
    context_bounds.resize(contexts.size());
    if (context >= context_bounds.size() || (flags & ChangeFlags::BoundsStale) == 0) return;
    ContextBoundsCache& cache = context_bounds[context];
    cache.total_stale = 1;
    if ((flags & ChangeFlags::Geometry) != 0 || (flags & ChangeFlags::Placement) == 0) cache.own_stale = 1;
}

void ModelState::MarkContextBoundsStale(std::uint64_t context) {
    context_bounds.resize(contexts.size());
    if (context >= context_bounds.size()) return;
    context_bounds[context].total_stale = 1;
    context_bounds[context].own_stale = 1;
}

void ModelState::MarkBoundsStaleForEntity(std::uint64_t id) {
    context_bounds.resize(contexts.size());
    for (std::uint64_t i = 0; i < contexts.size(); ++i) {
        ContextBoundsCache& cache = context_bounds[i];
        if (cache.total_stale != 0 && cache.own_stale != 0) continue;  // nothing left to mark
        const DrawingContextData& context = contexts[i];
        if (ListContains(context.List(EntityList::Elements), id) || ListContains(context.List(EntityList::Vertices), id)) {
            cache.total_stale = 1;
            cache.own_stale = 1;
        }
    }
}

}  // namespace model::detail
