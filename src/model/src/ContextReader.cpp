// Direct reads of one drawing context's faces and edges. Each read resolves
// the entities it passes through exactly as the handle accessors do (live slot
// of the expected kind, else the fatal check), so a face reads the same rings
// here as through Face and FaceLoopPoints.
#include "model/ContextReader.h"

#include "model/src/Resolve.h"
#include "model/src/SeenVertices.h"

namespace model::detail {
namespace {

// The payload of live slot `id` of kind `kind`; the fatal check otherwise.
template <typename T>
const T& Get(const ModelState& state, EntityId id, EntityKind kind) {
    const EntitySlot* slot = state.FindLiveSlot(id);
    const T* payload = slot != nullptr && slot->kind == KindValue(kind) ? std::get_if<T>(&slot->payload) : nullptr;
    if (payload == nullptr) CheckResolves(false, id);  // the call only where it stops
    return *payload;
}

std::optional<Color> MaterialColor(const ModelState& state, const std::optional<EntityId>& material) {
    if (!material) return std::nullopt;
    return Get<MaterialData>(state, *material, EntityKind::Material).color;
}

}  // namespace

ContextReader::ContextReader(const Entities& entities) : seen_(std::make_unique<SeenVertices>()) {
    std::shared_ptr<const ModelState> state = entities.GetModelState().lock();
    const std::uint64_t index = entities.GetIndex();
    if (!state || index >= state->contexts.size() || !state->contexts[index].live) return;
    context_ = &state->contexts[index];
    state_ = std::move(state);
}

ContextReader::~ContextReader() = default;

std::size_t ContextReader::FaceEntryCount() const {
    return context_ == nullptr ? 0 : context_->List(EntityList::Faces).size();
}

std::size_t ContextReader::EdgeEntryCount() const {
    return context_ == nullptr ? 0 : context_->List(EntityList::Edges).size();
}

std::span<const std::uint64_t> ContextReader::FaceIds() const {
    if (context_ == nullptr) return {};
    return context_->List(EntityList::Faces);
}

std::span<const std::uint64_t> ContextReader::EdgeIds() const {
    if (context_ == nullptr) return {};
    return context_->List(EntityList::Edges);
}

std::span<const std::uint64_t> ContextReader::GuideIds() const {
    if (context_ == nullptr) return {};
    return context_->List(EntityList::Guides);
}

bool ContextReader::ReadFace(std::size_t entry, FaceRead& face) const {
    const EntityId id{context_->List(EntityList::Faces)[entry]};
    const EntitySlot* slot = state_->FindLiveSlot(id);
    if (slot == nullptr) return false;
    const ModelState& state = *state_;
    const FaceData& data = Get<FaceData>(state, id, EntityKind::Face);
    face.id = id;
    face.points.clear();
    face.ring_sizes.clear();
    SeenVertices& seen = *seen_;
    for (const EntityId loop_id : data.loops) {
        const LoopData& loop = Get<LoopData>(state, loop_id, EntityKind::Loop);
        seen.Reset(loop.edge_uses.size());
        std::uint32_t size = 0;
        for (const EntityId use_id : loop.edge_uses) {
            const EdgeUseData& use = Get<EdgeUseData>(state, use_id, EntityKind::EdgeUse);
            const EdgeData& edge = Get<EdgeData>(state, use.edge, EntityKind::Edge);
            const EntityId vertex = use.reversed != 0 ? edge.end : edge.start;
            if (!seen.Insert(vertex)) continue;
            face.points.push_back(Get<VertexData>(state, vertex, EntityKind::Vertex).position);
            ++size;
        }
        face.ring_sizes.push_back(size);
    }
    face.hidden = data.hidden != 0;
    face.front_color = MaterialColor(state, data.front_material);
    face.back_color = MaterialColor(state, data.back_material);
    return true;
}

std::optional<EdgeRead> ContextReader::ReadEdge(std::size_t entry) const {
    const EntityId id{context_->List(EntityList::Edges)[entry]};
    if (state_->FindLiveSlot(id) == nullptr) return std::nullopt;
    const ModelState& state = *state_;
    const EdgeData& edge = Get<EdgeData>(state, id, EntityKind::Edge);
    EdgeRead read;
    read.start = Get<VertexData>(state, edge.start, EntityKind::Vertex).position;
    read.end = Get<VertexData>(state, edge.end, EntityKind::Vertex).position;
    read.soft_or_hidden = edge.soft != 0 || edge.hidden != 0;
    read.color = MaterialColor(state, edge.material);
    return read;
}

}  // namespace model::detail
