// Direct reads of one drawing context's faces and edges. Each read resolves
// the entities it passes through exactly as the handle accessors do (live slot
// of the expected kind, else the fatal check), so a face reads the same rings
// here as through Face and FaceLoopPoints.
#include "model/ContextReader.h"

#include <algorithm>
#include <array>

#include "model/src/Resolve.h"
#include "model/src/SeenVertices.h"

namespace model::detail {
namespace {

// The payload of live slot `id` of kind `kind`; the fatal check otherwise.
// Inlined into every walk: a face read takes a dozen of them.
template <typename T>
[[gnu::always_inline]] inline const T& Get(const ModelState& state, EntityId id, EntityKind kind) {
    const EntitySlot* slot = state.FindLiveSlot(id);
    const T* payload = slot != nullptr && slot->kind == KindValue(kind) ? std::get_if<T>(&slot->payload) : nullptr;
    if (payload == nullptr) [[unlikely]] {
        CheckResolves(false, id);  // the call only where it stops
    }
    return *payload;
}

std::optional<Color> MaterialColor(const ModelState& state, const std::optional<EntityId>& material) {
    if (!material) return std::nullopt;
    return Get<MaterialData>(state, *material, EntityKind::Material).color;
}

// Rings of at most this many edge uses find a vertex passed twice by a scan.
constexpr std::size_t kShortRing = 16;

// How many list entries ahead of the one being read the batch reads ask for slots.
constexpr std::size_t kFetchAhead = 16;

// Asks the memory system ahead of time for the cache lines of `bytes`
// (`size` bytes) that a read of it touches first and last.
void Prefetch(const void* bytes, std::size_t size) {
    if (size == 0) return;
    const char* first = static_cast<const char*>(bytes);
    __builtin_prefetch(first);
    __builtin_prefetch(first + size - 1);
}

// The slot of `id`: the payload at its front, kind and deleted flag at its back.
void PrefetchSlot(const ModelState& state, EntityId id) {
    if (const EntitySlot* slot = state.FindSlot(id)) Prefetch(slot, sizeof(EntitySlot));
}

}  // namespace

// Scratch of the single-face read.
struct ContextReader::BatchScratch {
    FaceBatch one_face;  // what ReadFace reads
};

ContextReader::ContextReader(const Entities& entities)
    : seen_(std::make_unique<SeenVertices>()), batch_(std::make_unique<BatchScratch>()) {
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
    FaceBatch& one = batch_->one_face;
    ReadFaces(entry, entry + 1, one);
    if (one.Count() == 0) return false;
    face.id = one.ids.front();
    face.points.assign(one.points.begin(), one.points.end());
    face.ring_sizes.assign(one.ring_sizes.begin(), one.ring_sizes.end());
    face.hidden = one.hidden.front() != 0;
    face.front_color = one.front_colors.front();
    face.back_color = one.back_colors.front();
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

void ContextReader::ReadFaces(std::size_t begin, std::size_t end, FaceBatch& batch) const {
    batch.ids.clear();
    batch.points.clear();
    batch.ring_sizes.clear();
    batch.hidden.clear();
    batch.front_colors.clear();
    batch.back_colors.clear();
    batch.first_point.assign(1, 0);
    batch.first_ring.assign(1, 0);
    if (context_ == nullptr || begin >= end) return;
    const ModelState& state = *state_;
    const std::vector<std::uint64_t>& list = context_->List(EntityList::Faces);
    SeenVertices& seen = *seen_;

    // Face after face, each walked through its loops, edge uses, edges and
    // vertices. A face's own records were made together and sit side by side,
    // so the walk reads them in storage order; only the face slots further
    // down the list are asked for ahead. (Asking ahead for the deeper levels
    // as well costs more in lookups than it saves.)
    for (std::size_t i = begin; i < end; ++i) {
        if (i + kFetchAhead < end) PrefetchSlot(state, EntityId{list[i + kFetchAhead]});
        const EntityId id{list[i]};
        if (state.FindLiveSlot(id) == nullptr) continue;
        const FaceData& face = Get<FaceData>(state, id, EntityKind::Face);
        batch.ids.push_back(id);
        batch.hidden.push_back(face.hidden != 0 ? 1 : 0);
        batch.front_colors.push_back(MaterialColor(state, face.front_material));
        batch.back_colors.push_back(MaterialColor(state, face.back_material));
        for (const EntityId loop_id : face.loops) {
            const LoopData& loop = Get<LoopData>(state, loop_id, EntityKind::Loop);
            // A short ring (the usual one) remembers its vertices on the stack.
            const bool short_ring = loop.edge_uses.size() <= kShortRing;
            if (!short_ring) seen.Reset(loop.edge_uses.size());
            std::array<EntityId, kShortRing> taken;
            std::uint32_t size = 0;
            for (const EntityId use_id : loop.edge_uses) {
                const EdgeUseData& use = Get<EdgeUseData>(state, use_id, EntityKind::EdgeUse);
                const EdgeData& edge = Get<EdgeData>(state, use.edge, EntityKind::Edge);
                const EntityId vertex = use.reversed != 0 ? edge.end : edge.start;
                if (short_ring) {
                    if (std::find(taken.begin(), taken.begin() + size, vertex) != taken.begin() + size) continue;
                    taken[size] = vertex;
                } else if (!seen.Insert(vertex)) {
                    continue;
                }
                batch.points.push_back(Get<VertexData>(state, vertex, EntityKind::Vertex).position);
                ++size;
            }
            batch.ring_sizes.push_back(size);
        }
        batch.first_ring.push_back(static_cast<std::uint32_t>(batch.ring_sizes.size()));
        batch.first_point.push_back(static_cast<std::uint32_t>(batch.points.size()));
    }
}

void ContextReader::ReadEdges(std::size_t begin, std::size_t end, std::vector<EdgeRead>& edges) const {
    edges.clear();
    if (context_ == nullptr || begin >= end) return;
    const ModelState& state = *state_;
    const std::vector<std::uint64_t>& list = context_->List(EntityList::Edges);
    for (std::size_t i = begin; i < end; ++i) {
        if (i + kFetchAhead < end) PrefetchSlot(state, EntityId{list[i + kFetchAhead]});
        const EntityId id{list[i]};
        if (state.FindLiveSlot(id) == nullptr) continue;
        const EdgeData& edge = Get<EdgeData>(state, id, EntityKind::Edge);
        EdgeRead& read = edges.emplace_back();
        read.start = Get<VertexData>(state, edge.start, EntityKind::Vertex).position;
        read.end = Get<VertexData>(state, edge.end, EntityKind::Vertex).position;
        read.soft_or_hidden = edge.soft != 0 || edge.hidden != 0;
        read.color = MaterialColor(state, edge.material);
    }
}

}  // namespace model::detail
