// One tools/call request of the agent, checked and turned into a plain record: which of
// the eight tools, its coordinates, button, key, text and whether the answer carries a
// picture. Checks here are those of the tool's input schema plus finite float
// coordinates and whole-integer durations; the framebuffer bounds, key names and UTF-8
// are checked only when the runtime starts the call.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace mcp {

// In catalogue order.
enum class ToolKind : std::uint32_t {
    kScreenshot = 0,
    kMouseMove = 1,
    kMouseClick = 2,
    kMouseButton = 3,
    kMouseDrag = 4,
    kKey = 5,
    kTypeText = 6,
    kQuit = 7,
};

enum class MouseButton : std::uint32_t { kLeft = 0, kMiddle = 1, kRight = 2 };
enum class ButtonState : std::uint32_t { kDown = 0, kUp = 1 };
// Press is a press and a release.
enum class KeyState : std::uint32_t { kPress = 0, kDown = 1, kUp = 2 };

struct ToolCall {
    std::uint64_t sequence = 0;  // set by the protocol when it accepts the call
    ToolKind kind = ToolKind::kScreenshot;
    float x = 0;  // pointer, framebuffer pixels; the start of a drag
    float y = 0;
    float to_x = 0;  // end of a drag
    float to_y = 0;
    MouseButton button = MouseButton::kLeft;
    ButtonState button_state = ButtonState::kDown;
    std::string key;  // as the agent wrote it
    KeyState key_state = KeyState::kPress;
    std::vector<std::string> modifiers;  // sorted, no duplicates: "alt", "control", "shift", "super"
    std::string text;                    // UTF-8 bytes as received
    std::int32_t duration_ms = 300;      // of a drag, 0 to 60000
    bool capture = true;                 // answer with a picture of the window
};

// The tool's wire name ("screenshot", "mouse_move", ...).
std::string_view ToolName(ToolKind kind);
// The tool of a wire name, compared byte for byte; nothing for any other name.
std::optional<ToolKind> ToolKindFromName(std::string_view name);

// The record for a tool name and its "arguments" value (without a sequence number), or
// nothing when the name is none of the eight tools or the arguments break the tool's
// rules (not an object, a member the tool does not know, a missing required member, a
// wrong type or value). Quit gets capture false.
std::optional<ToolCall> ParseToolCall(std::string_view name, const nlohmann::json& arguments);

// --- the rules' building blocks
// True when `value` is an object whose every member name is in `allowed`.
bool HasOnlyKeys(const nlohmann::json& value, std::initializer_list<std::string_view> allowed);
// A present JSON number that is finite, not negative (-0 passes) and no larger than the
// largest float, rounded to float into `out`; false (and `out` untouched) otherwise.
bool ReadCoordinate(const nlohmann::json& arguments, const char* name, float& out);
// "capture" absent (the record keeps its value) or a boolean (stored).
bool ReadCapture(const nlohmann::json& arguments, ToolCall& call);
// "button": absent gives left unless required; "left", "middle" or "right" exactly.
std::optional<MouseButton> ReadButton(const nlohmann::json& arguments, bool required);

}  // namespace mcp
