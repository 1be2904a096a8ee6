// Drawing-context collections: per-kind lists, bounds, membership and the
// container iterator, all read from the context's sorted id lists.
#include "model/Entities.h"

#include "model/Component.h"
#include "model/Geometry.h"
#include "model/src/ModelState.h"

namespace model {
namespace {

// The live context `index` of a locked state, or null.
const detail::DrawingContextData* LiveContext(const std::shared_ptr<detail::ModelState>& state, std::uint64_t index) {
    // The range test must come before the indexing. An expired model, an index past the end and a
    // context no longer live all give null, so callers handle the three alike.
    if (!state || index >= state->contexts.size() || !state->contexts[index].live) return nullptr;
    return &state->contexts[index];
}

// Handles of the live entries of one list, in list order.
template <typename Handle, typename Make>
std::vector<Handle> ListHandles(const std::weak_ptr<detail::ModelState>& model, std::uint64_t index,
                                detail::EntityList list, Make make) {
    std::vector<Handle> result;
    // This shared pointer must outlive the loop: `context`, `ids` and each slot point into the
    // state it holds.
    const std::shared_ptr<detail::ModelState> state = model.lock();
    const detail::DrawingContextData* context = LiveContext(state, index);
    if (context == nullptr) return result;
    const std::vector<std::uint64_t>& ids = context->List(list);
    // An upper bound, since ids of deleted entities can still stand in the list: five ids with one
    // deleted reserve room for five and return four handles.
    result.reserve(ids.size());
    for (std::uint64_t id : ids) {
        const detail::EntitySlot* slot = state->FindLiveSlot(EntityId{id});
        if (slot != nullptr) result.push_back(make(EntityId{id}, *slot));
    }
    return result;
}

// For lists of a single kind. The handle type is fixed by the caller's choice of list and the slot
// is ignored, so `Handle` and `list` must match.
template <typename Handle>
std::vector<Handle> TypedList(const std::weak_ptr<detail::ModelState>& model, std::uint64_t index,
                              detail::EntityList list) {
    return ListHandles<Handle>(model, index, list,
                               [&](EntityId id, const detail::EntitySlot&) { return Handle(model, id); });
}

}  // namespace

// Nothing is checked here. A collection made for a missing context is still usable: its lists come
// back empty and IsValid returns false.
Entities::Entities(std::weak_ptr<detail::ModelState> model, std::uint64_t context_index)
    : model_(std::move(model)), index_(context_index) {}

bool Entities::IsValid() const { return LiveContext(model_.lock(), index_) != nullptr; }

std::vector<DrawingElement> Entities::GetElements() const {
    return ListHandles<DrawingElement>(model_, index_, detail::EntityList::Elements,
                                       [&](EntityId id, const detail::EntitySlot& slot) {
                                           // The elements list mixes kinds, so each handle takes
                                           // its kind from the slot instead of from the list.
                                           return DrawingElement(model_, id, static_cast<EntityKind>(slot.kind));
                                       });
}

std::vector<Vertex> Entities::GetVertices() const { return TypedList<Vertex>(model_, index_, detail::EntityList::Vertices); }
std::vector<Guide> Entities::GetGuides() const { return TypedList<Guide>(model_, index_, detail::EntityList::Guides); }
std::vector<Edge> Entities::GetEdges() const { return TypedList<Edge>(model_, index_, detail::EntityList::Edges); }
std::vector<Loop> Entities::GetLoops() const { return TypedList<Loop>(model_, index_, detail::EntityList::Loops); }
std::vector<Face> Entities::GetFaces() const { return TypedList<Face>(model_, index_, detail::EntityList::Faces); }
std::vector<ComponentInstance> Entities::GetComponentInstances() const {
    return TypedList<ComponentInstance>(model_, index_, detail::EntityList::ComponentInstances);
}
std::vector<Group> Entities::GetGroups() const { return TypedList<Group>(model_, index_, detail::EntityList::Groups); }

std::optional<cgmath::BBox3<double>> Entities::GetBounds() const {
    const std::shared_ptr<detail::ModelState> state = model_.lock();
    // Bounds sit in a vector of their own, parallel to the contexts, so the index needs a second
    // range test even when the context is live.
    if (LiveContext(state, index_) == nullptr || index_ >= state->context_bounds.size()) return std::nullopt;
    return state->context_bounds[index_].total;
}

bool Entities::Contains(const Entity& entity) const {
    const std::shared_ptr<detail::ModelState> state = model_.lock();
    // Ids have meaning only within one state. Without the comparison of states, an entity of
    // another model with the same id number could pass as a member.
    if (!state || entity.GetModelState().lock() != state || !entity.IsValid()) return false;
    const detail::DrawingContextData* context = LiveContext(state, index_);
    if (context == nullptr) return false;
    return detail::ContextListsHold(*context, entity.GetKind(), entity.GetId().value);
}

Entities::ContainerIterator Entities::BeginContainers() const { return ContainerIterator(model_, index_); }

Entities::ContainerIterator::ContainerIterator(std::weak_ptr<detail::ModelState> model, std::uint64_t context_index)
    : model_(std::move(model)), index_(context_index) {
    // Steps onto the first container at once, so a new iterator can be read straight away, or is
    // already at its end when there is none.
    Advance();
}

Entities::ContainerIterator& Entities::ContainerIterator::operator++() {
    Advance();
    return *this;
}

// Also true when the current container has stopped being valid since the last step, not just when
// both lists are used up.
bool Entities::ContainerIterator::AtEnd() const { return !current_ || !current_->IsValid(); }

// Merges the instance and group lists into one ascending run of ids, which relies on both being
// sorted. With instances 3 and 8 and group 5, successive calls give 3 (3 < 5), then 5 (8 is not
// less), then 8 because the groups are used up. The two positions are kept between calls while the
// lists are read anew, so the lists must stay unchanged during a walk for each container to come
// up once.
void Entities::ContainerIterator::Advance() {
    // Cleared first so that every early return below leaves the iterator at its end.
    current_.reset();
    const std::shared_ptr<detail::ModelState> state = model_.lock();
    if (!state || index_ >= state->contexts.size()) return;
    const detail::DrawingContextData& context = state->contexts[index_];
    const std::vector<std::uint64_t>& instances = context.List(detail::EntityList::ComponentInstances);
    const std::vector<std::uint64_t>& groups = context.List(detail::EntityList::Groups);
    while (true) {
        std::uint64_t id = 0;
        if (instance_pos_ >= instances.size()) {
            // Both lists are used up, and `current_` stays empty.
            if (group_pos_ >= groups.size()) return;
            id = groups[group_pos_++];
        } else if (group_pos_ >= groups.size() || instances[instance_pos_] < groups[group_pos_]) {
            id = instances[instance_pos_++];
        } else {
            id = groups[group_pos_++];
        }
        const detail::EntitySlot* slot = state->FindLiveSlot(EntityId{id});
        // The position was already moved past this id when it was taken, so continuing goes on to
        // the next candidate and the loop ends.
        if (slot == nullptr) continue;
        current_ = DrawingElement(model_, EntityId{id}, static_cast<EntityKind>(slot->kind));
        return;
    }
}

}  // namespace model
