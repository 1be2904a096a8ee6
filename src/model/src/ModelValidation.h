// The consistency check every loaded model passes and every whole-structure
// edit re-runs: membership, references, topology, placements, definition
// cycles and nesting depth, in a fixed order, reporting the first violation.
// It never changes the state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "model/Id.h"
#include "model/ModelError.h"

namespace model::detail {

class ModelState;

// Longest chain of component definitions, each placing the next, that a model
// may hold. Deeper models (untrusted files) are refused so that no walk over
// the nesting can run off the stack.
inline constexpr std::size_t kMaxDefinitionNesting = 256;

// "entity " followed by the id in unsigned decimal (the invalid id prints as
// 18446744073709551615).
std::string EntityLabel(EntityId id);

// Nothing when `state` is a consistent model, else its first error:
//   code 0 membership and references, code 1 geometry and topology (face
//   holes included), code 2 a non-finite or singular placement, nesting
//   deeper than kMaxDefinitionNesting or more than kMaxPlacedCopies placed
//   copies (PlacedCopiesMessage of model/Occurrences.h, no ids), code 3 a definition cycle.
// `strict` also refuses faces whose holes overlap or nest. Passes: 1 list
// membership, 2 references and topology, 3 definitions (list, shared contexts,
// cycles, depth, placed copies); contexts in index order, lists in a fixed order.
std::optional<ModelError> ValidateModel(const ModelState& state, bool strict);

// The same answer as ValidateModel for a model that passed it when the
// innermost open mutation scope began, at a cost that follows what the scope
// changed: only the entities its log names and those whose checks read them
// are checked (ValidationScope.h), then the whole definition pass. Brings the
// topology index up to date.
std::optional<ModelError> ValidateChanges(ModelState& state, bool strict);

// Per thread, for the tests that hold the two answers side by side: when set,
// ValidateChanges also runs ValidateModel and hands both answers to it
// (scoped first), then returns the scoped one.
using ValidationWitness =
    std::function<void(const std::optional<ModelError>& scoped, const std::optional<ModelError>& whole)>;
ValidationWitness& ValidationWitnessOfThread();

}  // namespace model::detail
