// The argument rules of every tool: one table of arguments and whether the call is
// accepted, with the record's fields where they matter.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "mcp/ToolCall.h"

namespace {

using nlohmann::json;
using mcp::ToolCall;

// One row of the table. The name goes into the failure trace, so it should stay distinct from
// those of the other rows.
struct Case {
    const char* name;
    const char* tool;
    // Kept as text because the spelling of a number matters: the JSON parser stores 300 as an
    // integer but 300.0 and 3e2 as floating point, and duration_ms accepts only the integer.
    const char* arguments;  // JSON text
    bool accepted;
    // Runs only for accepted calls. Rows with nothing more to check leave it empty.
    std::function<void(const ToolCall&)> check = {};
};

TEST(ParseToolCall, ArgumentRules) {
    // Several rows sit right at a limit. 3.402823466385289e38 is the next double above the largest
    // float and would round back to it, so the range has to be checked before narrowing. In the
    // same way 4294967396 is 2^32 + 100 and would become a valid 100 if cut to 32 bits first.
    // Negative zero passes because it does not compare less than zero. Names of members, buttons,
    // states and modifiers are matched with their case.
    const Case cases[] = {
        {"screenshot without arguments", "screenshot", "{}", true, [](const ToolCall& c) { EXPECT_TRUE(c.capture); }},
        {"screenshot with capture", "screenshot", R"({"capture":false})", false},
        {"quit", "quit", "{}", true,
         [](const ToolCall& c) {
             // quit takes no capture argument and does not ask for a picture, unlike screenshot,
             // which always does.
             EXPECT_FALSE(c.capture);
             EXPECT_EQ(c.kind, mcp::ToolKind::kQuit);
         }},
        {"move by integers", "mouse_move", R"({"x":10,"y":2})", true,
         [](const ToolCall& c) {
             // JSON integers are accepted as coordinates and converted. Small whole numbers are
             // exact in a float, so plain equality is enough.
             EXPECT_EQ(c.x, 10.0f);
             EXPECT_EQ(c.y, 2.0f);
             // Leaving capture out means true. An explicit null is not the same as leaving it out
             // and is refused.
             EXPECT_TRUE(c.capture);
         }},
        {"move to negative zero", "mouse_move", R"({"x":-0.0,"y":0})", true},
        {"move to the largest float", "mouse_move", R"({"x":3.4028234663852886e38,"y":0})", true,
         [](const ToolCall& c) { EXPECT_EQ(c.x, std::numeric_limits<float>::max()); }},
        {"move beyond the largest float", "mouse_move", R"({"x":3.402823466385289e38,"y":0})", false},
        {"move to -1", "mouse_move", R"({"x":-1,"y":0})", false},
        {"move to 1e39", "mouse_move", R"({"x":1e39,"y":0})", false},
        {"move to a string", "mouse_move", R"({"x":"10","y":0})", false},
        {"move to true", "mouse_move", R"({"x":true,"y":0})", false},
        {"move to an unsigned integer", "mouse_move", R"({"x":18446744073709551615,"y":0})", true},
        {"move with capital X", "mouse_move", R"({"X":1,"y":0})", false},
        {"move without y", "mouse_move", R"({"x":1})", false},
        {"move without capture", "mouse_move", R"({"x":1,"y":1,"capture":false})", true,
         [](const ToolCall& c) { EXPECT_FALSE(c.capture); }},
        {"move with capture null", "mouse_move", R"({"x":1,"y":1,"capture":null})", false},
        {"click without button", "mouse_click", R"({"x":1,"y":1})", true,
         [](const ToolCall& c) { EXPECT_EQ(c.button, mcp::MouseButton::kLeft); }},
        {"click with LEFT", "mouse_click", R"({"x":1,"y":1,"button":"LEFT"})", false},
        {"click with middle", "mouse_click", R"({"x":1,"y":1,"button":"middle"})", true,
         [](const ToolCall& c) { EXPECT_EQ(c.button, mcp::MouseButton::kMiddle); }},
        {"button without state", "mouse_button", R"({"x":1,"y":1,"button":"left"})", false},
        {"button with state press", "mouse_button", R"({"x":1,"y":1,"button":"left","state":"press"})", false},
        {"button without button", "mouse_button", R"({"x":1,"y":1,"state":"down"})", false},
        {"button up", "mouse_button", R"({"x":1,"y":1,"button":"right","state":"up"})", true,
         [](const ToolCall& c) {
             // Right and up are chosen because neither is the usual first choice, so a parser that
             // ignored the arguments would be noticed.
             EXPECT_EQ(c.button, mcp::MouseButton::kRight);
             EXPECT_EQ(c.button_state, mcp::ButtonState::kUp);
         }},
        {"drag without duration", "mouse_drag", R"({"from_x":1,"from_y":2,"to_x":3,"to_y":4})", true,
         [](const ToolCall& c) {
             // 300 ms is used when the member is missing. A given 0 is kept as 0 and not replaced
             // by this default.
             EXPECT_EQ(c.duration_ms, 300);
             // The start of a drag goes into the same x and y that the other pointer tools use;
             // only the end has fields of its own.
             EXPECT_EQ(c.x, 1.0f);
             EXPECT_EQ(c.y, 2.0f);
             EXPECT_EQ(c.to_x, 3.0f);
             EXPECT_EQ(c.to_y, 4.0f);
         }},
        {"drag of 0 ms", "mouse_drag", R"({"from_x":1,"from_y":2,"to_x":3,"to_y":4,"duration_ms":0})", true,
         [](const ToolCall& c) { EXPECT_EQ(c.duration_ms, 0); }},
        {"drag of 60000 ms", "mouse_drag", R"({"from_x":1,"from_y":2,"to_x":3,"to_y":4,"duration_ms":60000})", true,
         [](const ToolCall& c) { EXPECT_EQ(c.duration_ms, 60000); }},
        {"drag of 60001 ms", "mouse_drag", R"({"from_x":1,"from_y":2,"to_x":3,"to_y":4,"duration_ms":60001})", false},
        {"drag of -1 ms", "mouse_drag", R"({"from_x":1,"from_y":2,"to_x":3,"to_y":4,"duration_ms":-1})", false},
        {"drag of 300.0 ms", "mouse_drag", R"({"from_x":1,"from_y":2,"to_x":3,"to_y":4,"duration_ms":300.0})", false},
        {"drag of 3e2 ms", "mouse_drag", R"({"from_x":1,"from_y":2,"to_x":3,"to_y":4,"duration_ms":3e2})", false},
        {"drag of 2^32+100 ms", "mouse_drag", R"({"from_x":1,"from_y":2,"to_x":3,"to_y":4,"duration_ms":4294967396})",
         false},
        {"drag without to_y", "mouse_drag", R"({"from_x":1,"from_y":2,"to_x":3})", false},
        {"key empty", "key", R"({"key":""})", false},
        {"key with modifiers out of order", "key", R"({"key":"a","modifiers":["super","alt"]})", true,
         [](const ToolCall& c) { EXPECT_EQ(c.modifiers, (std::vector<std::string>{"alt", "super"})); }},
        {"key with no modifiers", "key", R"({"key":"a","modifiers":[]})", true,
         [](const ToolCall& c) { EXPECT_TRUE(c.modifiers.empty()); }},
        {"key with shift twice", "key", R"({"key":"a","modifiers":["shift","shift"]})", false},
        {"key with a modifier string", "key", R"({"key":"a","modifiers":"shift"})", false},
        {"key with Shift", "key", R"({"key":"a","modifiers":["Shift"]})", false},
        {"key with a number modifier", "key", R"({"key":"a","modifiers":[1]})", false},
        {"key with state DOWN", "key", R"({"key":"a","state":"DOWN"})", false},
        {"key without state", "key", R"({"key":"Escape"})", true,
         [](const ToolCall& c) {
             // A key without a state is pressed and released. mouse_button differs: it has no
             // default state and refuses the call.
             EXPECT_EQ(c.key_state, mcp::KeyState::kPress);
             // The key name is stored as written, capital included.
             EXPECT_EQ(c.key, "Escape");
         }},
        {"key down", "key", R"({"key":"a","state":"down"})", true,
         [](const ToolCall& c) { EXPECT_EQ(c.key_state, mcp::KeyState::kDown); }},
        {"key that is a number", "key", R"({"key":5})", false},
        {"empty text", "type_text", R"({"text":""})", true, [](const ToolCall& c) { EXPECT_EQ(c.text, ""); }},
        {"no text", "type_text", "{}", false},
        {"text 5", "type_text", R"({"text":5})", false},
        {"text with an unknown member", "type_text", R"({"text":"a","speed":1})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // json::parse throws on malformed text, so the arguments of every row must be valid JSON,
        // even in rows that expect a refusal.
        const auto call = mcp::ParseToolCall(c.tool, json::parse(c.arguments));
        // A mismatch ends the whole test, so the rows after it do not run. This also protects the
        // dereferences below.
        ASSERT_EQ(call.has_value(), c.accepted);
        if (!call) continue;
        // Parsing does not number the calls; the sequence stays 0 in each accepted record.
        EXPECT_EQ(call->sequence, 0u);
        // Turns the kind back into its name, so a tool parsed as the wrong kind fails even in a
        // row without a check.
        EXPECT_EQ(mcp::ToolName(call->kind), c.tool);
        // Calling an empty std::function would throw, hence the test first.
        if (c.check) c.check(*call);
    }
}

// Crosses each tool with each kind of JSON value that is not an object. It matters most for
// screenshot and quit: they need no arguments, yet null or an empty array must not count as an
// empty object.
TEST(ParseToolCall, ArgumentsThatAreNoObjectAreRefusedByEveryTool) {
    for (const char* tool : {"screenshot", "mouse_move", "mouse_click", "mouse_button", "mouse_drag", "key",
                             "type_text", "quit"}) {
        for (const char* arguments : {"null", "[]", R"("x")", "5", "true"}) {
            SCOPED_TRACE(std::string(tool) + " " + arguments);
            EXPECT_FALSE(mcp::ParseToolCall(tool, json::parse(arguments)));
        }
    }
    // An empty object is valid for screenshot, so only the capital S can cause this refusal.
    EXPECT_FALSE(mcp::ParseToolCall("Screenshot", json::object()));
}

TEST(HasOnlyKeys, ObjectsAndOtherValues) {
    // The list says which keys are allowed, not which are required, so an empty object passes with
    // any list.
    EXPECT_TRUE(mcp::HasOnlyKeys(json::object(), {"a"}));
    EXPECT_TRUE(mcp::HasOnlyKeys(json::object(), {}));
    EXPECT_FALSE(mcp::HasOnlyKeys(json{{"a", 1}}, {}));
    // The order of the allowed keys does not matter, nor do allowed keys that the object lacks.
    EXPECT_TRUE(mcp::HasOnlyKeys(json{{"a", 1}}, {"b", "a"}));
    EXPECT_FALSE(mcp::HasOnlyKeys(json{{"A", 1}}, {"a"}));
    // An empty array has no foreign key either, but a value that is not an object is refused
    // whatever the list says.
    EXPECT_FALSE(mcp::HasOnlyKeys(json::array(), {"a"}));
    EXPECT_FALSE(mcp::HasOnlyKeys(json(nullptr), {}));
}

TEST(ReadCoordinate, ARefusalLeavesTheValueAlone) {
    // An arbitrary start value that no input here contains, so any write during a refusal would
    // show.
    float x = 7.0f;
    EXPECT_FALSE(mcp::ReadCoordinate(json{{"x", -1}}, "x", x));
    EXPECT_EQ(x, 7.0f);
    // A missing member is a refusal as well, not a coordinate of 0.
    EXPECT_FALSE(mcp::ReadCoordinate(json::object(), "x", x));
    EXPECT_TRUE(mcp::ReadCoordinate(json{{"x", 0.1}}, "x", x));
    // The double 0.1 is narrowed to the nearest float, which is what the literal 0.1f holds, so
    // exact equality is right.
    EXPECT_EQ(x, 0.1f);
}

}  // namespace
