// Face merge after edge erasure: erases edges of one drawing context and
// rebuilds, plane by plane, every face that used one of them from the edges
// that remain in its plane. The counterpart of the face rebuild after insertion.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>

#include "model/Id.h"
#include "model/ModelError.h"
#include "model/src/ModelState.h"

namespace model::detail {

// Erases `edges` (distinct live edges listed in the live context `context`;
// the caller checked them) together with every edge of a curve one of them
// belongs to, and the curves. For each plane of a face that used an erased
// edge, the closed regions of the remaining coplanar edges connected to those
// faces become new faces with the attributes of the largest old face they
// cover (smaller id on a tie within 1e-9), facing the same way; the old faces
// go. A region no old face covers (a hole, an untouched neighbour) is left
// alone. Vertices stay. Records Geometry | Bounds for the context under
// `token`. An empty span succeeds at once and records nothing.
// Runs in a mutation scope of its own: on failure nothing of the call stays.
// A region whose outline touches itself at a vertex is rebuilt like any
// other, the pinched-off part a hole touching the outline there.
// Code 1 "affected coplanar faces have overlapping interiors" (ids: the first
// two covering faces, related: the context index) when a region lies in two
// old faces; that is the only refusal.
std::expected<void, ModelError> MergeFacesAfterEdgeErasure(const std::shared_ptr<ModelState>& state,
                                                           std::uint64_t context, std::uint64_t token,
                                                           std::span<const EntityId> edges);

}  // namespace model::detail
