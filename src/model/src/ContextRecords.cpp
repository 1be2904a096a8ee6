// Reading a context's plain records: each list walked once in list order,
// deleted slots skipped. A record of the wrong kind, or an edge use that does
// not exist, throws (the codecs turn that into their error).
#include "model/ContextRecords.h"

#include <stdexcept>

#include "model/src/ModelState.h"

namespace model {
namespace {

std::optional<EntityId> Optional(const detail::OptionalId& id) {
    if (!id) return std::nullopt;
    return *id;
}

}  // namespace

ContextRecords ReadContextRecords(const Entities& context) {
    ContextRecords out;
    const std::shared_ptr<detail::ModelState> state = context.GetModelState().lock();
    if (!state || context.GetIndex() >= state->contexts.size() || !state->contexts[context.GetIndex()].live) {
        return out;
    }
    const detail::DrawingContextData& data = state->contexts[context.GetIndex()];
    // Each live entry of `list` with its payload T.
    const auto each = [&]<typename T>(detail::EntityList list, auto&& visit) {
        for (const std::uint64_t id : data.List(list)) {
            const detail::EntitySlot* slot = state->FindLiveSlot(EntityId{id});
            if (slot != nullptr) visit(EntityId{id}, std::get<T>(slot->payload));
        }
    };

    const std::size_t vertex_count = data.List(detail::EntityList::Vertices).size();
    out.vertex_ids.reserve(vertex_count);
    out.positions.reserve(vertex_count);
    each.template operator()<detail::VertexData>(detail::EntityList::Vertices,
                                                 [&](EntityId id, const detail::VertexData& vertex) {
                                                     out.vertex_ids.push_back(id);
                                                     out.positions.push_back(vertex.position);
                                                 });

    out.edges.reserve(data.List(detail::EntityList::Edges).size());
    each.template operator()<detail::EdgeData>(detail::EntityList::Edges, [&](EntityId id, const detail::EdgeData& edge) {
        out.edges.push_back({id, edge.start, edge.end, Optional(edge.material), Optional(edge.curve), edge.soft != 0,
                             edge.smooth != 0, edge.hidden != 0});
    });

    out.loops.reserve(data.List(detail::EntityList::Loops).size());
    out.edge_uses.reserve(data.List(detail::EntityList::EdgeUses).size());
    each.template operator()<detail::LoopData>(detail::EntityList::Loops, [&](EntityId id, const detail::LoopData& loop) {
        ContextRecords::Loop& record = out.loops.emplace_back();
        record.id = id;
        record.first_use = static_cast<std::uint32_t>(out.edge_uses.size());
        for (const EntityId use : loop.edge_uses) {
            const detail::EntitySlot* slot = state->FindSlot(use);
            if (slot == nullptr) throw std::out_of_range("a loop names an edge use that does not exist");
            const detail::EdgeUseData& edge_use = std::get<detail::EdgeUseData>(slot->payload);
            out.edge_uses.push_back({edge_use.edge, edge_use.reversed != 0});
        }
        record.use_count = static_cast<std::uint32_t>(out.edge_uses.size()) - record.first_use;
    });

    out.faces.reserve(data.List(detail::EntityList::Faces).size());
    out.face_loops.reserve(data.List(detail::EntityList::Faces).size());
    each.template operator()<detail::FaceData>(detail::EntityList::Faces, [&](EntityId id, const detail::FaceData& face) {
        ContextRecords::Face& record = out.faces.emplace_back();
        record.id = id;
        record.first_loop = static_cast<std::uint32_t>(out.face_loops.size());
        out.face_loops.insert(out.face_loops.end(), face.loops.begin(), face.loops.end());
        record.loop_count = static_cast<std::uint32_t>(out.face_loops.size()) - record.first_loop;
        record.front_material = Optional(face.front_material);
        record.back_material = Optional(face.back_material);
        record.hidden = face.hidden != 0;
    });
    return out;
}

}  // namespace model
