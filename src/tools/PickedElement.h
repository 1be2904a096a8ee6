// What a click on a picked element means in the edited context: a hit inside
// a group or component instance of the context stands for that container as a
// whole, however deeply it is nested; a hit directly in the context stands for
// its own edge or face.
#pragma once

#include <optional>

#include "model/Entity.h"
#include "model/InstancePath.h"

namespace tools {

// `hit` is a picked path (containers, then the edge or face as leaf) and
// `active` the leafless editing path it was picked in. When `hit` has more
// containers than `active`, the container at the first level below the active
// context; otherwise the leaf as a live drawing element; empty for a missing
// or erased leaf.
std::optional<model::DrawingElement> ElementInContext(const model::InstancePath& hit,
                                                      const model::InstancePath& active);

// `hit` reaches below the active context, so it picks a container of it.
bool HitsNestedContainer(const model::InstancePath& hit, const model::InstancePath& active);

}  // namespace tools
