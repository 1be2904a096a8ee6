// What the agent learns about the server's eight tools: for each its name, a one-line
// description and the JSON schemas of its arguments and of its structured result. Built
// anew for every tools/list request; the argument rules themselves live in ToolCall.h.
#pragma once

#include <initializer_list>
#include <utility>

#include <nlohmann/json.hpp>

namespace mcp {

// The array of the eight tool objects, in the order screenshot, mouse_move, mouse_click,
// mouse_button, mouse_drag, key, type_text, quit. The same value on every call.
nlohmann::json BuildToolCatalogue();

// An object schema without further members: the properties in the order given (a name
// given twice keeps the later schema) and "required" only when `required` is not empty.
nlohmann::json ObjectSchema(std::initializer_list<std::pair<const char*, nlohmann::json>> properties,
                            std::initializer_list<const char*> required);

// The schema of every tool's structured result (the input report).
nlohmann::json InputReportSchema();

}  // namespace mcp
