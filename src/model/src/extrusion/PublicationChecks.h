// The last checks of a push/pull publication and its cleanup: no touched edge may end with
// more than two faces (except two flat pairs crossing along it), plans made by trimming a
// closed shell must keep every touched edge used twice in opposite directions, and edges and
// vertices that the erased faces left unused are removed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <set>
#include <vector>

#include "model/Id.h"
#include "model/ModelError.h"

namespace model::detail {

class MutationWriter;
namespace extrusion {
class ContextReach;
}

// How the context's live edge uses (list order) use the checked edges; an edge without
// entry has no use.
struct EdgeCensus {
    std::map<EntityId, int> use_count;
    // +1 per use along the edge's direction, -1 per reversed use.
    std::map<EntityId, int> balance;
    std::map<EntityId, std::vector<EntityId>> uses;
};

// Checks the candidate edges and the edges of uses created after `initial_use_count` (the
// edge-use list's length when the publication started); `reach` must have taken in the
// publication's writes. Code 1 "extrusion would create a
// nonmanifold boundary" (checked over all first), then with `requires_closed_shell` code 1
// "extrusion publication would break closed oriented connectivity".
std::expected<EdgeCensus, ModelError> CheckPublishedEdges(MutationWriter& writer, const extrusion::ContextReach& reach,
                                                          const std::set<EntityId>& candidate_edges,
                                                          std::size_t initial_use_count, bool requires_closed_shell);

// Erases the candidate edges without uses (dissolving their curves: the curve's other edges
// become plain) and then their vertices that no live edge of the context uses.
void RemoveOrphanedBoundary(MutationWriter& writer, const extrusion::ContextReach& reach,
                            const std::set<EntityId>& candidate_edges, const EdgeCensus& census);
// The same for a writer whose changes no reach has taken in yet.
void RemoveOrphanedBoundary(MutationWriter& writer, std::uint64_t context, const std::set<EntityId>& candidate_edges,
                            const EdgeCensus& census);

}  // namespace model::detail
