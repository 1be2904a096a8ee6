// What a validation after an edit has to look at: the entities the edit's
// change log names and every entity whose checks read one of them (an edge at
// a changed vertex, the uses of a changed edge, the loop and face of a changed
// use, the curve of a changed edge), each at every list where it is listed.
//
// Why that suffices: every check of the validator reads one entity, the
// entities it references and their list memberships. When the model passed
// the validator before the edit, a check none of whose inputs changed passes
// again; so the first refusal of the whole validator is the first refusal
// among the checks collected here, visited in the same order. The referrers
// come from the topology index (edges at a vertex, uses of an edge) and from
// the references the validator itself demands be mirrored (a loop lists its
// uses, a face its loops, a curve its edges, each named back by them), read
// in both the before image and the current slot. Referrers the validator does
// not make mirror (an edge use naming a loop that does not list it) are
// assumed absent: no edit or builder step makes one. The closure starts only
// from entities that existed before the log: whatever reads an entity the log
// created names it, so was written after it and is in the log itself (a model
// that passed the validator names no id that did not exist). Changes to existing
// materials or component definitions, whose referrers nothing lists, ask for
// the whole validation.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "model/src/ModelState.h"

namespace model::detail {

struct ChangeLog;

struct ValidationScope {
    // The changes reach what the scope cannot follow: validate everything.
    bool whole = false;
    // Per context (ascending): per list (EntityList value), the ids to check
    // there, ascending.
    std::map<std::uint64_t, std::array<std::vector<std::uint64_t>, kContextListCount>> entries;
};

// The list of a drawing context that holds entities of `kind` (the curve list
// for both curve kinds); none for kinds no context lists.
std::optional<EntityList> ContextListOf(std::uint32_t kind);

// The scope of `changes` (a log of the open operation whose start state passed
// the validator) in `state`; brings the topology index up to date.
ValidationScope CollectValidationScope(ModelState& state, const ChangeLog& changes);

}  // namespace model::detail
