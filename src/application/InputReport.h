// What the last viewport input event came to (handled, committed, the inference
// kinds of the point the tool used and that point), for the agent that drives the
// program; and the selection a secondary click gives the context menu.
#pragma once

#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "application/AgentServer.h"
#include "cgmath/Point.h"
#include "document/DocumentError.h"
#include "model/InstancePath.h"
#include "model/Selection.h"
#include "tools/ToolResponse.h"

namespace application {

struct InputReport {
    bool handled = false;
    bool committed = false;
    std::vector<std::string_view> inferences;  // names of the point's non-zero inference kinds
    cgmath::Point3<double> model_point;
    bool has_point = false;
};

// The name of an inference kind 1 to 31; "none" above; empty for 0.
std::string_view InferenceKindName(std::uint32_t kind);

InputReport MakeInputReport(const tools::ToolResponse& response);

// Adds what one input or command came to into an agent call's result: the flags are
// or-ed, and a reported point replaces the one before with its inference names.
void AddInputReport(AgentInputResult& result, const InputReport& report);

// The selection the context menu acts on: the existing one when it holds what was
// clicked (the outermost container below the context for a nested hit), else what
// was clicked with the rest of its curve, else nothing.
std::expected<model::Selection, document::DocumentError> SelectForContextMenu(
    const model::InstancePath& editing_path, const model::Selection& selection,
    const std::optional<model::InstancePath>& picked);

}  // namespace application
