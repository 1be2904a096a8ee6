// Which faces, edges and guides of each touched drawing context a change
// reaches, worked out from what the change logs name as a change set is made,
// so that scene and query builders can redo just those.
#pragma once

#include "model/ModelChangeSet.h"

namespace model::detail {

class ModelState;
struct LoggedChanges;

// Names, on `changes`, the entities each of its touched contexts holds that
// `logged` reaches in the state as it now stands (after the change was made or
// replayed). A context is left without a list when the logs name an existing
// material (its colour may show anywhere), or when the list would hold an
// eighth or more of the context's faces, edges and guides. Costs what the logs name:
// ids are looked up in the touched contexts' lists, and existing vertices and
// edges reach their edges and edge uses through the bounds refresh's referrer
// index of the context.
void NameChangedEntities(ModelState& state, const LoggedChanges& logged, ModelChangeSet& changes);

}  // namespace model::detail
