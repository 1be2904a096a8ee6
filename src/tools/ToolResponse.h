// What a tool answers to one input event: a response (handled flag, the change
// set of a committed model operation, the committed input point, a request to
// the session and the tool to switch to), or an error with a code and the text
// shown to the user. Responses are moved, never copied, on their way to the
// session.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cgmath/Point.h"
#include "model/Component.h"
#include "model/Entity.h"
#include "model/ModelChangeSet.h"
#include "model/ModelError.h"
#include "tools/ToolId.h"

namespace viewport {
struct ViewportError;
}

namespace tools {

// Codes and texts:
//  0 "tool ID must be valid"            registering ToolId 0
//  1 "tool ID is already registered"    registering an id that is present
//  2 "tool instance must not be null"   registering without a tool
//  3 "tool is not registered"           activating or pushing an unknown id
//                                       (also "Paste is not the registered placement tool")
//  4 "no temporary tool is active"      popping an empty temporary stack
//  5 the tool's refusal text            a typed value, pick or query the tool refuses
//  6 the model error's message          a model operation of the tool failed
struct ToolError {
    enum Code : int {
        kInvalidId = 0,
        kAlreadyRegistered = 1,
        kNullTool = 2,
        kNotRegistered = 3,
        kNoTemporaryTool = 4,
        kInvalidInput = 5,
        kModelError = 6,
    };

    int code = kInvalidId;
    std::string message;

    static ToolError InvalidInput(std::string_view text);
    // A refused pick, pick ray or entity pick: code 5 with the viewport's message.
    static ToolError InvalidInput(const viewport::ViewportError& error);
    // Keeps only the message; the code becomes 6 whatever the model error's was.
    static ToolError FromModelError(const model::ModelError& error);

    friend bool operator==(const ToolError&, const ToolError&) = default;
};

// The input point a tool committed at, for the session's input report.
struct PointReport {
    std::vector<std::uint32_t> inferences;  // inference kinds in the engine's order; 0 is none
    cgmath::Point3<double> model_point;     // model coordinates
};

// A plain click of the Select tool, for the session's click navigation.
struct ClickedElement {
    std::optional<model::DrawingElement> element;  // empty when the click hit nothing
    cgmath::Point2<float> position;                // logical pixels
};

// The material a pick found; the session makes it the paint material (an empty
// one clears the chosen material).
struct PickedMaterial {
    std::optional<model::Material> material;
};

// Index 0 is no request.
using ToolAction = std::variant<std::monostate, ClickedElement, PickedMaterial>;

struct ToolResponse {
    bool handled = false;
    std::optional<model::ModelChangeSet> changes;  // set when the event committed a model operation
    std::optional<PointReport> point;
    ToolAction action;
    std::optional<ToolId> next_tool;  // activated by the manager right after the event

    // The empty response: not handled, everything else empty.
    ToolResponse() = default;
    explicit ToolResponse(bool is_handled, std::optional<model::ModelChangeSet> change_set = std::nullopt,
                          std::optional<PointReport> point_report = std::nullopt);

    ToolResponse(ToolResponse&&) = default;
    ToolResponse& operator=(ToolResponse&&) = default;
    ToolResponse(const ToolResponse&) = delete;
    ToolResponse& operator=(const ToolResponse&) = delete;
};

// The result of every event slot.
using ToolResult = std::expected<ToolResponse, ToolError>;

// A bare response with only the handled flag, as a result.
ToolResult Handled(bool handled);

}  // namespace tools
