// Adjacency inside one drawing context read through the topology index: the
// edges at some vertices and the faces on some edges, found from the links
// the index keeps instead of scanning the context's lists. Each lookup checks
// what the index names against the entity table (live, really linked, listed
// in the context), so it answers exactly what a scan of the lists would.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "model/Id.h"

namespace model::detail {

class ModelState;

// The live edges listed in `context` that start or end at one of `vertices`,
// ascending (the order of the context's edge list).
std::vector<EntityId> ContextEdgesAt(ModelState& state, std::uint64_t context, std::span<const EntityId> vertices);

// The live faces listed in `context` that a live edge use of one of `edges`
// names (as its face or its loop's face), ascending. Every face whose loops use
// one of the edges is among them; callers check the faces' rings themselves.
std::vector<EntityId> ContextFacesOn(ModelState& state, std::uint64_t context, std::span<const EntityId> edges);

}  // namespace model::detail
