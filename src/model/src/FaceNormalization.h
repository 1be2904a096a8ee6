// Whole-model face normalisation: repairs faces whose holes overlap or nest by
// replacing their holes with the boundaries of the holes' union, built from the
// face's own hole edges. Runs on a model while it is being built.
#pragma once

#include <cstddef>
#include <expected>

#include "model/ModelError.h"

namespace model::detail {

class ModelState;

// The number of faces changed, or the first error; on an error the state is as
// before. Runs the non-strict validation first and the strict one last (their
// errors are returned unchanged). Leaves no undo entry and marks every
// context's bounds stale. Refuses with code 4 "face normalization cannot run
// during a model operation" while an operation is open, which it must not
// disturb.
std::expected<std::size_t, ModelError> NormalizeAllFaces(ModelState& state);

}  // namespace model::detail
