// Face normalisation: repairs faces whose holes overlap or nest by replacing
// their holes with the boundaries of the holes' union, built from the face's
// own hole edges (split where other holes cross them) so that vertex and edge
// identities survive. Runs on a model while it is being built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>

#include "model/Geometry.h"
#include "model/ModelError.h"

namespace model::detail {

class ModelState;
class MutationWriter;

// Every live face of every context (index order; a context's faces as listed
// when its turn begins): the number of faces changed, or the first error, the
// state then as before. A state that passes the strict validation is left as
// it is (0 changed, nothing walked). Otherwise runs the non-strict validation,
// the walk and the strict validation last (their errors returned unchanged);
// success therefore always means the state passed the strict validation. Works
// under a scratch operation:
// leaves no undo entry and changes no counter; marks every context's bounds
// stale whatever the outcome. Refuses with code 4 "face normalization cannot
// run during a model operation" while an operation is open (it must not
// disturb it).
std::expected<std::size_t, ModelError> NormalizeAllFaces(const std::shared_ptr<ModelState>& state);

// One face of context `context`, through `writer`: false (untouched) when its
// holes pass the strict hole check; true when its holes were replaced by the
// union's boundaries. The outer loop and its edges never change; hole edges
// that end up inside the union stay in the context bounding no face. Errors
// (code 1 unless passed through from the polygon checks):
//   "hole normalization requires a planar face" [F];
//   "hole normalization would create unsupported islands" [F];
//   "hole normalization cannot split shared or curved source edges" [F, edge], related [context];
//   "normalized hole boundary cannot preserve its source vertex identities" [F];
//   the strict hole check's error when the repaired face still fails it.
std::expected<bool, ModelError> NormalizeFace(ModelState& state, const Face& face, std::uint64_t context,
                                              MutationWriter& writer);

}  // namespace model::detail
