/*
 * Sets up the state of one model and answers which lists hold an entity. Id lists are selected by
 * context and list number, with the two model-wide ones kept apart. Finding the context that lists
 * an id goes through an index built on first use, so code that changes a list must report the
 * change for the index to stay correct.
 */
#include "model/src/ModelState.h"

#include <algorithm>
#include <atomic>

#include "model/src/OperationHistory.h"

namespace model::detail {
namespace {

// Process-wide: states are also built on loader threads.
std::atomic<std::uint64_t> g_next_serial{1};

}  // namespace

bool ListContains(const std::vector<std::uint64_t>& list, std::uint64_t id) {
    return std::binary_search(list.begin(), list.end(), id);
}

bool ContextListsHold(const DrawingContextData& context, EntityKind kind, std::uint64_t id) {
    auto in = [&](EntityList list) { return ListContains(context.List(list), id); };
    switch (kind) {
        case EntityKind::Group: return in(EntityList::Groups);
        case EntityKind::ComponentInstance: return in(EntityList::ComponentInstances);
        case EntityKind::Guide: return in(EntityList::Guides);
        case EntityKind::ComponentDefinition:
        case EntityKind::Material: return false;
        default:
            return in(EntityList::Elements) || in(EntityList::Vertices) || in(EntityList::Curves) ||
                   in(EntityList::EdgeUses) || in(EntityList::Loops);
    }
}

// Relaxed order is enough for the serial: it only has to be unique, and no other data is published
// through it.
ModelState::ModelState()
    : contexts(1), serial(g_next_serial.fetch_add(1, std::memory_order_relaxed)),
      history(std::make_unique<OperationHistory>()) {}

// Defined here because the header only declares OperationHistory, and destroying the unique
// pointer needs the complete type.
ModelState::~ModelState() = default;

std::vector<std::uint64_t>& ModelState::GetList(std::uint64_t context, EntityList list) {
    switch (list) {
        case EntityList::ComponentDefinitions: return definition_list;
        case EntityList::Materials: return material_list;
        default: return contexts[context].List(list);
    }
}

const std::vector<std::uint64_t>& ModelState::GetList(std::uint64_t context, EntityList list) const {
    // The cast is sound because the other overload only selects a list and writes nothing.
    return const_cast<ModelState*>(this)->GetList(context, list);
}

std::optional<std::uint64_t> ModelState::ListingContext(std::uint64_t id) {
    if (!list_owners.IsBuilt()) list_owners.Build(contexts);
    if (list_owners.IsBuilt()) return list_owners.Find(id);
    // Reached only if the index is still not built after the attempt above. Searches every list
    // and returns the lowest context index holding the id.
    for (std::uint64_t c = 0; c < contexts.size(); ++c) {
        for (const std::vector<std::uint64_t>& list : contexts[c].lists) {
            if (ListContains(list, id)) return c;
        }
    }
    return std::nullopt;
}

void ModelState::NoteListMembership(std::uint64_t context, EntityList list, std::uint64_t id, bool member) {
    if (static_cast<std::size_t>(list) >= kContextListCount) return;
    if (member) {
        list_owners.NoteAdded(id, context);
    } else {
        list_owners.NoteRemoved(contexts, id, context);
    }
}

}  // namespace model::detail
