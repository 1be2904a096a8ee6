/*
 * Ends model operations on behalf of tools and translates model errors into tool errors. A first
 * run commits normally, while a revising run calls RestoreIfRevising before its edits and
 * CommitOrAmend after them, both with the same revision.
 */
#include "tools/ToolOperation.h"

#include <utility>

namespace tools {

ToolResult CommitIfChanged(model::ModelOperation& operation) {
    // An operation without changes is aborted and not committed, yet the event still counts as
    // handled.
    if (!operation.HasChanges()) {
        operation.Abort();
        return Handled(true);
    }
    return CommitChanges(operation);
}

ToolResult CommitChanges(model::ModelOperation& operation) {
    auto changes = operation.Commit();
    if (!changes) return std::unexpected(ToolError::FromModelError(changes.error()));
    return ToolResponse(true, std::move(*changes));
}

std::expected<void, ToolError> RestoreIfRevising(model::ModelOperation& operation, bool revise,
                                                 std::uint64_t revision) {
    // A first run has nothing to restore and succeeds at once.
    if (!revise) return {};
    if (auto restored = operation.RestoreLast(revision); !restored) {
        return std::unexpected(ToolError::FromModelError(restored.error()));
    }
    return {};
}

std::expected<model::ModelChangeSet, ToolError> CommitOrAmend(model::ModelOperation& operation, bool revise,
                                                              std::uint64_t revision) {
    auto changes = revise ? operation.CommitAmend(revision) : operation.Commit();
    if (!changes) return std::unexpected(ToolError::FromModelError(changes.error()));
    return std::move(*changes);
}

}  // namespace tools
