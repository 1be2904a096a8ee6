// What a clipboard snapshot holds: copies of the captured slots keyed by their
// source ids, which captured ids lie in which source drawing context, the
// roots in capture order, and the paste memory. Ordered containers keep every
// walk deterministic.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "model/EntitySnapshot.h"
#include "model/Id.h"
#include "model/src/EntitySlot.h"

namespace model {

struct EntitySnapshot::Data {
    std::uint64_t source_serial = 0;
    std::uint64_t source_context = 0;
    // Every captured slot (kind, deleted flag always clear, payload copy). Each
    // reference in a payload names a key, except an edge's cleared curve.
    std::map<EntityId, detail::EntitySlot> entities;
    // Per source drawing context (the captured one and each captured
    // definition's): the captured entities lying in it. Definitions and
    // materials are model-wide and lie in none.
    std::map<std::uint64_t, std::set<EntityId>> context_members;
    // The elements given to Capture, each once, in the given order.
    std::vector<EntityId> roots;
    // Per destination model serial: source definition (reached through an
    // instance) or material id to the id an earlier successful paste made.
    // The only member that changes after capture.
    std::map<std::uint64_t, std::map<EntityId, EntityId>> paste_memory;
};

}  // namespace model
