// What the Outliner shares with the document session: the name shown for a
// group or component instance (rows, the Outliner header, the editing-context
// breadcrumb) and the selection a click on an Outliner row makes.
#pragma once

#include <expected>
#include <string>

#include "application/UiCommand.h"
#include "model/Entity.h"
#include "model/Model.h"
#include "model/ModelError.h"
#include "model/Selection.h"

namespace application {

// A live group: its name, "Group" when empty. A live component instance: its own
// name, else its definition's, else "Component". Anything else (other kinds,
// deleted or foreign handles): "".
std::string ContainerDisplayName(const model::Entity& entity);

// The selection after a click on the Outliner row of `target.path` (a leafless
// path ending in a group or component instance): the row's parent becomes the
// selection's context. Within the current context the mode applies (replace,
// add, toggle, remove); in another context the row replaces the selection.
// Errors: the model's own for a model without state; code 0 "Outliner target is
// not a valid container occurrence" for an invalid path, one with a leaf or one
// without containers; then the first failing step of rebuilding the path from
// the root, unchanged. `current` is never changed: the caller installs the result.
std::expected<model::Selection, model::ModelError> SelectOutlinerTarget(const model::Model& model,
                                                                        const model::Selection& current,
                                                                        const SelectPathCommand& target);

}  // namespace application
