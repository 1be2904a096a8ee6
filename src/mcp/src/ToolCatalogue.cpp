/*
 * Builds the JSON list that describes each tool to a client: name, description, input schema and
 * output schema. BuildToolCatalogue walks the tool rows in order, and InputSchema composes each
 * input schema from small helpers through ObjectSchema. The schemas only announce the rules;
 * ParseToolCall enforces them separately, so names, ranges and defaults have to be changed in both
 * places together.
 */
#include "mcp/ToolCatalogue.h"

#include <array>
#include <string_view>

#include "mcp/ToolCall.h"

namespace mcp {
namespace {

using nlohmann::json;

struct ToolRow {
    ToolKind kind;
    const char* description;
};

// Row order is the order of the published list. A kind without a row is not announced, though
// ParseToolCall would still accept its name.
constexpr std::array kTools = {
    ToolRow{ToolKind::kScreenshot,
            "Capture the complete Zeltrav framebuffer as a PNG image after prior input has rendered."},
    ToolRow{ToolKind::kMouseMove, "Move the pointer, resolve inference, and wait for the resulting frame to render."},
    ToolRow{ToolKind::kMouseClick, "Click at framebuffer pixel coordinates and wait for the resulting frame to render."},
    ToolRow{ToolKind::kMouseButton, "Press or release a mouse button at framebuffer pixel coordinates."},
    ToolRow{ToolKind::kMouseDrag, "Drag a mouse button between framebuffer pixel coordinates."},
    ToolRow{ToolKind::kKey, "Press or release a keyboard key, optionally with temporary modifiers."},
    ToolRow{ToolKind::kTypeText, "Type UTF-8 text into Zeltrav."},
    ToolRow{ToolKind::kQuit, "Close Zeltrav."},
};

// Matches ReadCoordinate, which refuses negative numbers. No maximum is announced, as the
// framebuffer size is not known here.
json Coordinate() { return {{"type", "number"}, {"minimum", 0}}; }
json Capture() { return {{"type", "boolean"}, {"default", true}}; }
// The values must be the same strings as in the parser's name tables, or a client could follow the
// schema and still be refused.
json StringEnum(std::initializer_list<const char*> values) {
    json schema = {{"type", "string"}, {"enum", json::array()}};
    for (const char* value : values) schema["enum"].push_back(value);
    return schema;
}
json Button() { return StringEnum({"left", "middle", "right"}); }
// The announced default is the button ReadButton picks when the member is absent and not required.
json OptionalButton() {
    json schema = Button();
    schema["default"] = "left";
    return schema;
}

// Mirrors ReadArguments kind by kind: the property names are those passed to HasOnlyKeys, and the
// required list holds the members whose absence makes the parser refuse the call.
json InputSchema(ToolKind kind) {
    switch (kind) {
        case ToolKind::kScreenshot:
        case ToolKind::kQuit:
            return ObjectSchema({}, {});
        case ToolKind::kMouseMove:
            return ObjectSchema({{"x", Coordinate()}, {"y", Coordinate()}, {"capture", Capture()}}, {"x", "y"});
        case ToolKind::kMouseClick:
            return ObjectSchema(
                {{"x", Coordinate()}, {"y", Coordinate()}, {"button", OptionalButton()}, {"capture", Capture()}},
                {"x", "y"});
        case ToolKind::kMouseButton:
            return ObjectSchema({{"x", Coordinate()},
                                 {"y", Coordinate()},
                                 {"button", Button()},
                                 {"state", StringEnum({"down", "up"})},
                                 {"capture", Capture()}},
                                {"x", "y", "button", "state"});
        // The duration bounds equal those of ReadDuration, 0 to 60000. An absent duration is not
        // filled in by the parser, so the default of 300 holds only while ToolCall starts
        // duration_ms at that value.
        case ToolKind::kMouseDrag:
            return ObjectSchema({{"from_x", Coordinate()},
                                 {"from_y", Coordinate()},
                                 {"to_x", Coordinate()},
                                 {"to_y", Coordinate()},
                                 {"button", OptionalButton()},
                                 {"duration_ms", {{"type", "integer"}, {"minimum", 0}, {"maximum", 60000}, {"default", 300}}},
                                 {"capture", Capture()}},
                                {"from_x", "from_y", "to_x", "to_y"});
        case ToolKind::kKey: {
            json state = StringEnum({"press", "down", "up"});
            state["default"] = "press";
            // uniqueItems announces the parser's refusal of repeated modifiers; the order of the
            // names does not matter, since the parser sorts them.
            const json modifiers = {{"type", "array"},
                                    {"items", StringEnum({"shift", "control", "alt", "super"})},
                                    {"uniqueItems", true},
                                    {"default", json::array()}};
            // minLength 1 reflects that ReadKey refuses an empty key name.
            return ObjectSchema({{"key", {{"type", "string"}, {"minLength", 1}}},
                                 {"state", state},
                                 {"modifiers", modifiers},
                                 {"capture", Capture()}},
                                {"key"});
        }
        // There is no minLength here because ReadText accepts an empty string.
        case ToolKind::kTypeText:
            return ObjectSchema({{"text", {{"type", "string"}}}, {"capture", Capture()}}, {"text"});
    }
    return ObjectSchema({}, {});
}

}  // namespace

// Sets additionalProperties to false, the schema form of HasOnlyKeys. It is also used for the
// output schema, so a field added to the report must be listed there as well.
json ObjectSchema(std::initializer_list<std::pair<const char*, json>> properties,
                  std::initializer_list<const char*> required) {
    json schema = {{"type", "object"}, {"additionalProperties", false}, {"properties", json::object()}};
    // Assignment by name means that a property given twice keeps the last schema.
    for (const auto& [name, property] : properties) schema["properties"][name] = property;
    // With nothing required the member is left out altogether, as for screenshot and quit, rather
    // than written as an empty array.
    if (required.size() > 0) {
        json names = json::array();
        for (const char* name : required) names.push_back(name);
        schema["required"] = std::move(names);
    }
    return schema;
}

// Describes what InputReportToJson writes. inferences and model_point are not required because
// that function omits them when the list is empty or the point is unset.
json InputReportSchema() {
    return ObjectSchema({{"handled", {{"type", "boolean"}}},
                         {"committed", {{"type", "boolean"}}},
                         {"inferences", {{"type", "array"}, {"items", {{"type", "string"}}}, {"uniqueItems", true}}},
                         {"model_point",
                          {{"type", "array"}, {"items", {{"type", "number"}}}, {"minItems", 3}, {"maxItems", 3}}},
                         {"rendered_frame", {{"type", "integer"}, {"minimum", 0}}}},
                        {"handled", "committed", "rendered_frame"});
}

json BuildToolCatalogue() {
    json tools = json::array();
    for (const ToolRow& row : kTools) {
        // Taking the name from ToolName keeps it equal to the one ToolKindFromName looks up. Every
        // tool gets the same output schema.
        tools.push_back({{"name", ToolName(row.kind)},
                         {"description", row.description},
                         {"inputSchema", InputSchema(row.kind)},
                         {"outputSchema", InputReportSchema()}});
    }
    return tools;
}

}  // namespace mcp
