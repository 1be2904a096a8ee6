// Occurrence traversal: one drawing context shows up wherever groups and
// component instances place it; each such appearance (an occurrence) is visited
// with its path, world transform and inherited material colour. Scene and
// query builders are written as visitors.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "cgmath/Affine3.h"
#include "model/Color.h"
#include "model/Component.h"
#include "model/Entities.h"
#include "model/InstancePath.h"
#include "model/ModelError.h"

namespace model {

// ==== how many occurrences a model may make ====
// Most occurrences that a model's placements may make: the root's placements,
// the placements inside what they place, and so on (seven levels of ten
// placements each make 10 + 100 + ... + 10^7 = 11,111,110, past the bound).
// Each occurrence costs the scenes about a kilobyte (copies of one context share
// their query records and trees), so a file of a few kilobytes could otherwise
// ask for more memory than the machine has; at this bound the scenes stay near
// 5 GB. Raise it when an occurrence costs less. Model validation refuses a
// model past it (code 2, PlacedCopiesMessage, no ids), and so do the project
// reader before it builds anything, paste and copy.
inline constexpr std::uint64_t kMaxPlacedCopies = 5'000'000;

// `total` + 1 + `nested`: one more placement of a context whose own placements
// make `nested` occurrences. Saturates at the largest value.
constexpr void AddPlacedCopies(std::uint64_t& total, std::uint64_t nested) {
    const std::uint64_t added = nested == UINT64_MAX ? nested : nested + 1;
    total = added > UINT64_MAX - total ? UINT64_MAX : total + added;
}

// "The model places <copies> copies of its geometry; at most <kMaxPlacedCopies>
// can be shown." (plain decimal numbers).
std::string PlacedCopiesMessage(std::uint64_t copies);
// ==== end of how many occurrences a model may make ====

// One visit; exists only during the visitor call (copy what you keep).
struct ContextOccurrence {
    InstancePath path;      // leafless, from the model root
    Entities entities;      // the occurrence's drawing context
    cgmath::Affine3<double> transform;  // context to world; equals the path's transform
    // The definition whose context this is (a group's contents too); empty for the root.
    std::optional<ComponentDefinition> definition;
    // Colour of the innermost container on the path that has a material.
    std::optional<Color> inherited_color;
};

using OccurrenceVisitor = std::function<void(const ContextOccurrence&)>;

// Visits the path's context, then depth first every occurrence nested in it:
// each context before its children, the subtrees of its live component
// instances (ascending id) before those of its live groups. Hidden containers
// are visited too. Code 0 "occurrence traversal requires a valid drawing
// context" (visitor never called) for an invalid path or one with a leaf.
// Walks with an explicit stack, so the nesting depth costs no call stack.
std::expected<void, ModelError> TraverseOccurrences(const InstancePath& path, const OccurrenceVisitor& visitor);

}  // namespace model
