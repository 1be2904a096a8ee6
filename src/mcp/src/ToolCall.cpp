/*
 * Turns a tool name and its JSON arguments into a checked ToolCall, or into nothing when any part
 * is refused. ParseToolCall finds the kind by name and stores it in the call, and ReadArguments
 * then chooses the checks by that kind. The readers fill the same ToolCall one after another and
 * return false at the first bad member. An absent duration, key state, modifier list or capture
 * flag leaves the field as ToolCall initialised it. A refusal can leave the call half filled, so
 * ParseToolCall drops it then.
 */
#include "mcp/ToolCall.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

namespace mcp {
namespace {

using nlohmann::json;

// Searched in both directions, by ToolKindFromName and by ToolName. The size must equal the number
// of rows: a larger one would leave entries with an empty name, which an empty tool name would
// then match.
constexpr std::array<std::pair<std::string_view, ToolKind>, 8> kToolNames{{
    {"screenshot", ToolKind::kScreenshot},
    {"mouse_move", ToolKind::kMouseMove},
    {"mouse_click", ToolKind::kMouseClick},
    {"mouse_button", ToolKind::kMouseButton},
    {"mouse_drag", ToolKind::kMouseDrag},
    {"key", ToolKind::kKey},
    {"type_text", ToolKind::kTypeText},
    {"quit", ToolKind::kQuit},
}};

constexpr std::array<std::pair<std::string_view, MouseButton>, 3> kButtons{{
    {"left", MouseButton::kLeft},
    {"middle", MouseButton::kMiddle},
    {"right", MouseButton::kRight},
}};

constexpr std::array<std::pair<std::string_view, ButtonState>, 2> kButtonStates{{
    {"down", ButtonState::kDown},
    {"up", ButtonState::kUp},
}};

constexpr std::array<std::pair<std::string_view, KeyState>, 3> kKeyStates{{
    {"press", KeyState::kPress},
    {"down", KeyState::kDown},
    {"up", KeyState::kUp},
}};

// Kept as plain names because the call stores modifiers as strings; the catalogue's modifiers enum
// must list the same four.
constexpr std::array<std::string_view, 4> kModifierNames = {"shift", "control", "alt", "super"};

constexpr std::int64_t kLongestDrag = 60000;  // milliseconds

// The value of a string member found in a name table.
template <typename T, std::size_t N>
std::optional<T> Lookup(const json& value, const std::array<std::pair<std::string_view, T>, N>& table) {
    // get_ref throws on a value of another type, so a number or null has to be turned away first.
    if (!value.is_string()) return std::nullopt;
    const auto& text = value.get_ref<const std::string&>();
    for (const auto& [name, entry] : table) {
        if (name == text) return entry;
    }
    return std::nullopt;
}

// Stops at x when x is bad; when only y is bad, x has already been written.
bool ReadPoint(const json& arguments, const char* x_name, const char* y_name, float& x, float& y) {
    return ReadCoordinate(arguments, x_name, x) && ReadCoordinate(arguments, y_name, y);
}

bool ReadDuration(const json& arguments, ToolCall& call) {
    const auto found = arguments.find("duration_ms");
    if (found == arguments.end()) return true;
    // Tested before is_number_integer, which is true for unsigned numbers as well. The limit is
    // checked before narrowing: 4294967297 would otherwise become 1 in 32 bits.
    if (found->is_number_unsigned()) {
        const auto value = found->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(kLongestDrag)) return false;
        call.duration_ms = static_cast<std::int32_t>(value);
        return true;
    }
    // Reached by integers stored as signed, such as -1, which the lower bound refuses.
    if (found->is_number_integer()) {
        const auto value = found->get<std::int64_t>();
        if (value < 0 || value > kLongestDrag) return false;
        call.duration_ms = static_cast<std::int32_t>(value);
        return true;
    }
    return false;  // a fraction or an exponent makes a floating-point number
}

bool ReadModifiers(const json& arguments, ToolCall& call) {
    const auto found = arguments.find("modifiers");
    if (found == arguments.end()) return true;
    if (!found->is_array()) return false;
    for (const json& element : *found) {
        if (!element.is_string()) return false;
        const auto& name = element.get_ref<const std::string&>();
        if (std::find(kModifierNames.begin(), kModifierNames.end(), name) == kModifierNames.end()) return false;
        // Names are stored while later elements are still unchecked, so a bad element leaves the
        // earlier ones in the call.
        call.modifiers.push_back(name);
    }
    // Sorting brings repeats together so that adjacent_find sees them: shift, control, shift
    // becomes control, shift, shift and is refused. The call therefore holds the modifiers in
    // alphabetical order, not in the caller's.
    std::sort(call.modifiers.begin(), call.modifiers.end());
    return std::adjacent_find(call.modifiers.begin(), call.modifiers.end()) == call.modifiers.end();
}

bool ReadKey(const json& arguments, ToolCall& call) {
    const auto key = arguments.find("key");
    // Only the type and a non-empty value are checked here; the key name is not compared with a
    // list.
    if (key == arguments.end() || !key->is_string() || key->get_ref<const std::string&>().empty()) return false;
    call.key = key->get<std::string>();
    if (const auto state = arguments.find("state"); state != arguments.end()) {
        const auto key_state = Lookup(*state, kKeyStates);
        if (!key_state) return false;
        call.key_state = *key_state;
    }
    return ReadModifiers(arguments, call) && ReadCapture(arguments, call);
}

bool ReadText(const json& arguments, ToolCall& call) {
    const auto text = arguments.find("text");
    // Unlike a key name, an empty text is accepted.
    if (text == arguments.end() || !text->is_string()) return false;
    call.text = text->get<std::string>();
    return ReadCapture(arguments, call);
}

// Needs call.kind set beforehand. The member names are checked before values are read, so a
// misspelled optional member such as "buton" refuses the call instead of silently selecting the
// default.
bool ReadArguments(const json& arguments, ToolCall& call) {
    switch (call.kind) {
        case ToolKind::kScreenshot:
            return HasOnlyKeys(arguments, {});
        case ToolKind::kQuit:
            // Quit accepts no capture member, so the flag is cleared here rather than left at its
            // initial value.
            call.capture = false;
            return HasOnlyKeys(arguments, {});
        case ToolKind::kMouseMove:
            return HasOnlyKeys(arguments, {"x", "y", "capture"}) && ReadPoint(arguments, "x", "y", call.x, call.y) &&
                   ReadCapture(arguments, call);
        case ToolKind::kMouseClick: {
            if (!HasOnlyKeys(arguments, {"x", "y", "button", "capture"})) return false;
            const auto button = ReadButton(arguments, false);
            if (!button) return false;
            call.button = *button;
            return ReadPoint(arguments, "x", "y", call.x, call.y) && ReadCapture(arguments, call);
        }
        case ToolKind::kMouseButton: {
            if (!HasOnlyKeys(arguments, {"x", "y", "button", "state", "capture"})) return false;
            // Here the button must be named, while a click or drag without one uses the left
            // button.
            const auto button = ReadButton(arguments, true);
            if (!button) return false;
            call.button = *button;
            const auto state = arguments.find("state");
            if (state == arguments.end()) return false;
            const auto button_state = Lookup(*state, kButtonStates);
            if (!button_state) return false;
            call.button_state = *button_state;
            return ReadPoint(arguments, "x", "y", call.x, call.y) && ReadCapture(arguments, call);
        }
        case ToolKind::kMouseDrag: {
            if (!HasOnlyKeys(arguments, {"from_x", "from_y", "to_x", "to_y", "button", "duration_ms", "capture"})) {
                return false;
            }
            const auto button = ReadButton(arguments, false);
            if (!button) return false;
            call.button = *button;
            // The start of the drag goes into x and y, the fields the other mouse tools use for
            // their single point; only the end has fields of its own.
            return ReadPoint(arguments, "from_x", "from_y", call.x, call.y) &&
                   ReadPoint(arguments, "to_x", "to_y", call.to_x, call.to_y) && ReadDuration(arguments, call) &&
                   ReadCapture(arguments, call);
        }
        case ToolKind::kKey:
            return HasOnlyKeys(arguments, {"key", "state", "modifiers", "capture"}) && ReadKey(arguments, call);
        case ToolKind::kTypeText:
            return HasOnlyKeys(arguments, {"text", "capture"}) && ReadText(arguments, call);
    }
    return false;
}

}  // namespace

// The view points at a string literal in the table, so it stays valid for the whole run. A kind
// without a row gives an empty view.
std::string_view ToolName(ToolKind kind) {
    for (const auto& [name, entry] : kToolNames) {
        if (entry == kind) return name;
    }
    return {};
}

// The comparison is exact and case-sensitive: "key" is found, "Key" is not.
std::optional<ToolKind> ToolKindFromName(std::string_view name) {
    for (const auto& [entry_name, kind] : kToolNames) {
        if (entry_name == name) return kind;
    }
    return std::nullopt;
}

// Checks for unexpected members only. A missing required member passes here and is caught by the
// reader of that member.
bool HasOnlyKeys(const json& value, std::initializer_list<std::string_view> allowed) {
    if (!value.is_object()) return false;
    for (const auto& member : value.items()) {
        if (std::find(allowed.begin(), allowed.end(), member.key()) == allowed.end()) return false;
    }
    return true;
}

bool ReadCoordinate(const json& arguments, const char* name, float& out) {
    const auto found = arguments.find(name);
    if (found == arguments.end() || !found->is_number()) return false;
    const double value = found->get<double>();
    // NaN needs the isfinite test because both comparisons are false for it. The upper bound comes
    // before the cast, since converting a double beyond float's range, such as 1e39, is undefined.
    // Zero is allowed, and no framebuffer size is consulted.
    if (!std::isfinite(value) || value < 0.0 || value > static_cast<double>(std::numeric_limits<float>::max())) {
        return false;
    }
    out = static_cast<float>(value);
    return true;
}

bool ReadCapture(const json& arguments, ToolCall& call) {
    const auto found = arguments.find("capture");
    if (found == arguments.end()) return true;
    if (!found->is_boolean()) return false;
    call.capture = found->get<bool>();
    return true;
}

std::optional<MouseButton> ReadButton(const json& arguments, bool required) {
    const auto found = arguments.find("button");
    // Only an absent member gets the default; a present but unknown or non-string button is
    // refused even when optional.
    if (found == arguments.end()) return required ? std::nullopt : std::optional(MouseButton::kLeft);
    return Lookup(*found, kButtons);
}

std::optional<ToolCall> ParseToolCall(std::string_view name, const json& arguments) {
    const auto kind = ToolKindFromName(name);
    // Null arguments are refused too, so a tool without parameters still needs an empty object.
    if (!kind || !arguments.is_object()) return std::nullopt;
    ToolCall call;
    call.kind = *kind;
    if (!ReadArguments(arguments, call)) return std::nullopt;
    return call;
}

}  // namespace mcp
