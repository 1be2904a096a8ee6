// Direct reads of one drawing context's faces and edges. Each read resolves
// the entities it passes through exactly as the handle accessors do (live slot
// of the expected kind, else the fatal check), so a face reads the same rings
// here as through Face and FaceLoopPoints.
#include "model/ContextReader.h"

#include <algorithm>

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

// How many entities ahead of the one being read the batch reads ask for slots.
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

// Calls visit(i) for i in [0, count) in order, with fetch(i + kFetchAhead)
// called before it, so that memory for later items is on its way.
template <typename Fetch, typename Visit>
void Walk(std::size_t count, const Fetch& fetch, const Visit& visit) {
    for (std::size_t i = 0; i < std::min(count, kFetchAhead); ++i) fetch(i);
    for (std::size_t i = 0; i < count; ++i) {
        if (i + kFetchAhead < count) fetch(i + kFetchAhead);
        visit(i);
    }
}

}  // namespace

// What one level of a batch read hands to the next.
struct ContextReader::BatchScratch {
    std::vector<const FaceData*> faces;
    std::vector<EntityId> loop_ids;  // ring after ring of all faces
    std::vector<const LoopData*> loops;
    std::vector<std::uint32_t> first_use;  // per ring, one more than rings
    std::vector<EntityId> use_ids;         // use after use of all rings
    std::vector<EntityId> edge_ids;        // per use
    std::vector<std::uint8_t> reversed;    // per use
    std::vector<EntityId> vertex_ids;      // per use (ReadFaces), start and end per edge (ReadEdges)
    FaceBatch one_face;                    // what ReadFace reads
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
    BatchScratch& s = *batch_;

    // The faces, and the loop ids of each.
    s.faces.clear();
    Walk(
        end - begin, [&](std::size_t i) { PrefetchSlot(state, EntityId{list[begin + i]}); },
        [&](std::size_t i) {
            const EntityId id{list[begin + i]};
            if (state.FindLiveSlot(id) == nullptr) return;
            const FaceData& data = Get<FaceData>(state, id, EntityKind::Face);
            batch.ids.push_back(id);
            batch.hidden.push_back(data.hidden != 0 ? 1 : 0);
            batch.front_colors.push_back(MaterialColor(state, data.front_material));
            batch.back_colors.push_back(MaterialColor(state, data.back_material));
            s.faces.push_back(&data);
        });
    s.loop_ids.clear();
    Walk(
        s.faces.size(),
        [&](std::size_t f) { Prefetch(s.faces[f]->loops.data(), s.faces[f]->loops.size() * sizeof(EntityId)); },
        [&](std::size_t f) {
            const auto& loops = s.faces[f]->loops;
            for (const EntityId loop : loops) s.loop_ids.push_back(loop);
            batch.first_ring.push_back(static_cast<std::uint32_t>(s.loop_ids.size()));
        });

    // The loops, and the edge-use ids of each.
    s.loops.clear();
    Walk(
        s.loop_ids.size(), [&](std::size_t r) { PrefetchSlot(state, s.loop_ids[r]); },
        [&](std::size_t r) { s.loops.push_back(&Get<LoopData>(state, s.loop_ids[r], EntityKind::Loop)); });
    s.use_ids.clear();
    s.first_use.assign(1, 0);
    Walk(
        s.loops.size(),
        [&](std::size_t r) {
            Prefetch(s.loops[r]->edge_uses.data(), s.loops[r]->edge_uses.size() * sizeof(EntityId));
        },
        [&](std::size_t r) {
            const auto& uses = s.loops[r]->edge_uses;
            for (const EntityId use : uses) s.use_ids.push_back(use);
            s.first_use.push_back(static_cast<std::uint32_t>(s.use_ids.size()));
        });

    // The edge uses, their edges, and the vertex each use starts at.
    const std::size_t uses = s.use_ids.size();
    s.edge_ids.resize(uses);
    s.reversed.resize(uses);
    Walk(
        uses, [&](std::size_t u) { PrefetchSlot(state, s.use_ids[u]); },
        [&](std::size_t u) {
            const EdgeUseData& use = Get<EdgeUseData>(state, s.use_ids[u], EntityKind::EdgeUse);
            s.edge_ids[u] = use.edge;
            s.reversed[u] = use.reversed;
        });
    s.vertex_ids.resize(uses);
    Walk(
        uses, [&](std::size_t u) { PrefetchSlot(state, s.edge_ids[u]); },
        [&](std::size_t u) {
            const EdgeData& edge = Get<EdgeData>(state, s.edge_ids[u], EntityKind::Edge);
            s.vertex_ids[u] = s.reversed[u] != 0 ? edge.end : edge.start;
        });

    // The ring points, a vertex a ring passes twice taken once.
    batch.points.reserve(uses);
    SeenVertices& seen = *seen_;
    std::size_t fetched = 0;
    for (std::size_t f = 0; f < s.faces.size(); ++f) {
        for (std::uint32_t r = batch.first_ring[f]; r < batch.first_ring[f + 1]; ++r) {
            seen.Reset(s.first_use[r + 1] - s.first_use[r]);
            std::uint32_t size = 0;
            for (std::uint32_t u = s.first_use[r]; u < s.first_use[r + 1]; ++u) {
                for (const std::size_t limit = std::min(uses, u + kFetchAhead + 1); fetched < limit; ++fetched) {
                    PrefetchSlot(state, s.vertex_ids[fetched]);
                }
                const EntityId vertex = s.vertex_ids[u];
                if (!seen.Insert(vertex)) continue;
                batch.points.push_back(Get<VertexData>(state, vertex, EntityKind::Vertex).position);
                ++size;
            }
            batch.ring_sizes.push_back(size);
        }
        batch.first_point.push_back(static_cast<std::uint32_t>(batch.points.size()));
    }
}

void ContextReader::ReadEdges(std::size_t begin, std::size_t end, std::vector<EdgeRead>& edges) const {
    edges.clear();
    if (context_ == nullptr || begin >= end) return;
    const ModelState& state = *state_;
    const std::vector<std::uint64_t>& list = context_->List(EntityList::Edges);
    BatchScratch& s = *batch_;

    s.vertex_ids.clear();
    Walk(
        end - begin, [&](std::size_t i) { PrefetchSlot(state, EntityId{list[begin + i]}); },
        [&](std::size_t i) {
            const EntityId id{list[begin + i]};
            if (state.FindLiveSlot(id) == nullptr) return;
            const EdgeData& edge = Get<EdgeData>(state, id, EntityKind::Edge);
            EdgeRead& read = edges.emplace_back();
            read.soft_or_hidden = edge.soft != 0 || edge.hidden != 0;
            read.color = MaterialColor(state, edge.material);
            s.vertex_ids.push_back(edge.start);
            s.vertex_ids.push_back(edge.end);
        });
    Walk(
        s.vertex_ids.size(), [&](std::size_t v) { PrefetchSlot(state, s.vertex_ids[v]); },
        [&](std::size_t v) {
            const cgmath::Point3<double>& position = Get<VertexData>(state, s.vertex_ids[v], EntityKind::Vertex).position;
            EdgeRead& read = edges[v / 2];
            (v % 2 == 0 ? read.start : read.end) = position;
        });
}

}  // namespace model::detail
