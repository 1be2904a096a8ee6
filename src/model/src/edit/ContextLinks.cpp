// Edges at vertices and faces on edges through the topology index.
#include "model/src/edit/ContextLinks.h"

#include <algorithm>

#include "model/src/ModelState.h"

namespace model::detail {
namespace {

// `ids` sorted, each once, those not listed in `list` of `context` dropped.
std::vector<EntityId> ListedInOrder(const ModelState& state, std::uint64_t context, EntityList list,
                                    std::vector<std::uint64_t>& ids) {
    // std::unique drops only adjacent repeats, so the sort has to come first: 9, 4, 9 becomes 4,
    // 9. Repeats are ordinary here, since an edge joining two of the given vertices can be
    // gathered once from each.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    const std::vector<std::uint64_t>& members = state.GetList(context, list);
    std::vector<EntityId> result;
    result.reserve(ids.size());
    for (const std::uint64_t id : ids) {
        // Being live and linked does not make an entity part of this context; its presence in the
        // context's own list decides.
        if (ListContains(members, id)) result.emplace_back(id);
    }
    return result;
}

}  // namespace

std::vector<EntityId> ContextEdgesAt(ModelState& state, std::uint64_t context, std::span<const EntityId> vertices) {
    // Links are read only after this refresh, so they reflect the model's current state.
    state.topology.UpdateLinks(state);
    std::vector<std::uint64_t> ids;
    for (const EntityId vertex : vertices) {
        for (const std::uint64_t id : state.topology.Links(vertex.value)) {
            const EntitySlot* slot = state.FindLiveSlot(EntityId{id});
            const auto* edge = slot != nullptr ? std::get_if<EdgeData>(&slot->payload) : nullptr;
            // A link alone is not enough: the id must hold an edge whose stored start or end is
            // this vertex.
            if (edge != nullptr && (edge->start == vertex || edge->end == vertex)) ids.push_back(id);
        }
    }
    return ListedInOrder(state, context, EntityList::Edges, ids);
}

std::vector<EntityId> ContextFacesOn(ModelState& state, std::uint64_t context, std::span<const EntityId> edges) {
    state.topology.UpdateLinks(state);
    std::vector<std::uint64_t> ids;
    // The ids stored in a use or loop are checked as well, so only a live slot that holds a face
    // is gathered.
    const auto add_face = [&](EntityId face) {
        const EntitySlot* slot = state.FindLiveSlot(face);
        if (slot != nullptr && std::holds_alternative<FaceData>(slot->payload)) ids.push_back(face.value);
    };
    for (const EntityId edge : edges) {
        for (const std::uint64_t id : state.topology.Links(edge.value)) {
            const EntitySlot* slot = state.FindLiveSlot(EntityId{id});
            const auto* use = slot != nullptr ? std::get_if<EdgeUseData>(&slot->payload) : nullptr;
            if (use == nullptr || use->edge != edge) continue;
            add_face(use->face);
            const EntitySlot* loop = state.FindLiveSlot(use->loop);
            // The face is taken both from the use and from its loop; when both name the same one,
            // ListedInOrder keeps it once.
            if (const auto* data = loop != nullptr ? std::get_if<LoopData>(&loop->payload) : nullptr) add_face(data->face);
        }
    }
    return ListedInOrder(state, context, EntityList::Faces, ids);
}

}  // namespace model::detail
