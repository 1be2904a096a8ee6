// The end of a tool's model operation: commit what it recorded as one undo
// step and hand the change set to the session, or abort an operation that
// recorded nothing, so that no empty step enters the history.
#pragma once

#include <cstdint>
#include <expected>

#include "model/ModelOperation.h"
#include "tools/ToolResponse.h"

namespace tools {

// No change recorded: aborts and answers handled without change set.
// Otherwise commits and answers handled with the commit's change set; a
// refused commit answers code 6 with the model's text.
ToolResult CommitIfChanged(model::ModelOperation& operation);

// Commits and answers handled with the change set, or code 6 with the model's text.
ToolResult CommitChanges(model::ModelOperation& operation);

// For a tool that revises its own last commit (a typed value after a click):
// when `revise`, puts the state before that commit (made at `revision`) back
// inside `operation`, so the new edit replaces it; otherwise does nothing.
std::expected<void, ToolError> RestoreIfRevising(model::ModelOperation& operation, bool revise,
                                                 std::uint64_t revision);
// When `revise`, folds the operation into the commit made at `revision`;
// otherwise commits it as a new undo step.
std::expected<model::ModelChangeSet, ToolError> CommitOrAmend(model::ModelOperation& operation, bool revise,
                                                              std::uint64_t revision);

}  // namespace tools
