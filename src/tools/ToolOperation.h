// The end of a tool's model operation: commit what it recorded as one undo
// step and hand the change set to the session, or abort an operation that
// recorded nothing, so that no empty step enters the history.
#pragma once

#include "model/ModelOperation.h"
#include "tools/ToolResponse.h"

namespace tools {

// No change recorded: aborts and answers handled without change set.
// Otherwise commits and answers handled with the commit's change set; a
// refused commit answers code 6 with the model's text.
ToolResult CommitIfChanged(model::ModelOperation& operation);

// Commits and answers handled with the change set, or code 6 with the model's text.
ToolResult CommitChanges(model::ModelOperation& operation);

}  // namespace tools
