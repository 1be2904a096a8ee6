// Occurrence traversal: one drawing context shows up wherever groups and
// component instances place it; each such appearance (an occurrence) is visited
// with its path, world transform and inherited material colour. Scene and
// query builders are written as visitors.
#pragma once

#include <expected>
#include <functional>
#include <optional>

#include "cgmath/Affine3.h"
#include "model/Color.h"
#include "model/Component.h"
#include "model/Entities.h"
#include "model/InstancePath.h"
#include "model/ModelError.h"

namespace model {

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
