#include "tools/ToolOperation.h"

#include <utility>

namespace tools {

ToolResult CommitIfChanged(model::ModelOperation& operation) {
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

}  // namespace tools
