/*
 * Builds the errors and responses that tools return for an event.
 */
#include "tools/ToolResponse.h"

#include <utility>

#include "viewport/ViewportError.h"

namespace tools {

// The text is copied into the error, so the caller's buffer may go away afterwards.
ToolError ToolError::InvalidInput(std::string_view text) { return ToolError{kInvalidInput, std::string(text)}; }

ToolError ToolError::InvalidInput(const viewport::ViewportError& error) {
    return ToolError{kInvalidInput, error.message};
}

ToolError ToolError::FromModelError(const model::ModelError& error) { return ToolError{kModelError, error.message}; }

// The follow-up tool is no argument here; it has to be set on the finished response.
ToolResponse::ToolResponse(bool is_handled, std::optional<model::ModelChangeSet> change_set,
                           std::optional<PointReport> point_report)
    : handled(is_handled), changes(std::move(change_set)), point(std::move(point_report)) {}

ToolResult Handled(bool handled) { return ToolResponse(handled); }

}  // namespace tools
