/*
 * Translates input between three forms: the agent's numbered events, window events and the
 * application's own input events. Agent input is first turned into a window event, the same form
 * real window input has, so one translation to input events can serve both. Key events can also be
 * remapped so that letters and punctuation follow the keyboard layout; this has to happen before
 * translation, which looks up the key code. Pointer moves can be merged and then taken as one.
 */
#include "application/InputTranslation.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace application {
namespace {

namespace key = window::key;

struct KeyRow {
    int key_code;
    InputKey input_key;
};

// Several window keys may share one input key: keypad plus counts as equal, and left and right
// modifiers become one. InputKeyFor takes the first matching row and reports kNone for keys not
// listed here.
constexpr std::array kKeyTable = {
    KeyRow{key::kEqual, InputKey::kEqual},        KeyRow{key::kKpAdd, InputKey::kEqual},
    KeyRow{key::kMinus, InputKey::kMinus},        KeyRow{key::kKpSubtract, InputKey::kMinus},
    KeyRow{key::kEscape, InputKey::kEscape},      KeyRow{key::kDelete, InputKey::kDelete},
    KeyRow{key::kBackspace, InputKey::kBackspace}, KeyRow{'B', InputKey::kB},
    KeyRow{'A', InputKey::kA},                    KeyRow{'C', InputKey::kC},
    KeyRow{'E', InputKey::kE},                    KeyRow{'F', InputKey::kF},
    KeyRow{'H', InputKey::kH},                    KeyRow{'L', InputKey::kL},
    KeyRow{'M', InputKey::kM},                    KeyRow{'O', InputKey::kO},
    KeyRow{'P', InputKey::kP},                    KeyRow{'Q', InputKey::kQ},
    KeyRow{'R', InputKey::kR},                    KeyRow{'S', InputKey::kS},
    KeyRow{'T', InputKey::kT},                    KeyRow{'Y', InputKey::kY},
    KeyRow{'Z', InputKey::kZ},                    KeyRow{'X', InputKey::kX},
    KeyRow{'V', InputKey::kV},                    KeyRow{'G', InputKey::kG},
    KeyRow{key::kSpace, InputKey::kSpace},        KeyRow{key::kLeftShift, InputKey::kShift},
    KeyRow{key::kRightShift, InputKey::kShift},   KeyRow{key::kLeftControl, InputKey::kControl},
    KeyRow{key::kRightControl, InputKey::kControl}, KeyRow{key::kLeftAlt, InputKey::kAlt},
    KeyRow{key::kRightAlt, InputKey::kAlt},       KeyRow{key::kLeftSuper, InputKey::kSuper},
    KeyRow{key::kRightSuper, InputKey::kSuper},   KeyRow{key::kDown, InputKey::kDown},
    KeyRow{key::kLeft, InputKey::kLeft},          KeyRow{key::kRight, InputKey::kRight},
    KeyRow{key::kUp, InputKey::kUp},              KeyRow{key::kEnter, InputKey::kEnter},
};

// The keys whose meaning follows the keyboard layout: the letters and the eleven
// punctuation keys, named by their US-layout codes.
constexpr std::string_view kLayoutPunctuation = "-=[]\\;'`,./";

// The range check must come before the cast to char. Without it a larger code would be cut to its
// low byte: 301 would turn into 45 and pass for the minus key.
bool IsLayoutKey(int key_code) {
    return (key_code >= key::kA && key_code <= key::kZ) ||
           (key_code > 0 && key_code < 128 && kLayoutPunctuation.find(static_cast<char>(key_code)) != std::string_view::npos);
}

// Punctuation characters that name their own key.
constexpr std::string_view kSelfNamingPunctuation = "',-./;[\\]`";

// An agent type number outside this table matches nothing, and the window event then keeps its
// default type.
constexpr std::array<std::pair<std::uint32_t, window::EventType>, 6> kAgentEventTypes{{
    {0, window::EventType::MouseMove},
    {1, window::EventType::MouseDown},
    {2, window::EventType::MouseUp},
    {3, window::EventType::KeyDown},
    {4, window::EventType::KeyUp},
    {5, window::EventType::Char},
}};

constexpr std::array<std::pair<std::uint32_t, window::MouseButton>, 3> kAgentButtons{{
    {0, window::MouseButton::Left},
    {1, window::MouseButton::Middle},
    {2, window::MouseButton::Right},
}};

// The agent's key codes: single keys, then runs that map onto runs of window keys.
constexpr std::array<std::pair<std::uint32_t, int>, 29> kAgentKeys{{
    {1, key::kSpace},        {2, key::kApostrophe},   {3, key::kComma},       {4, key::kMinus},
    {5, key::kPeriod},       {6, key::kSlash},        {7, key::kSemicolon},   {8, key::kEqual},
    {9, key::kLeftBracket},  {10, key::kBackslash},   {11, key::kRightBracket}, {12, key::kGraveAccent},
    {60, key::kEscape},      {61, key::kEnter},       {62, key::kTab},        {63, key::kBackspace},
    {64, key::kInsert},      {65, key::kDelete},      {66, key::kRight},      {67, key::kLeft},
    {68, key::kDown},        {69, key::kUp},          {70, key::kPageUp},     {71, key::kPageDown},
    {72, key::kHome},        {73, key::kEnd},         {100, key::kLeftShift}, {101, key::kLeftControl},
    {102, key::kLeftAlt},
}};
// Both ends are inclusive, and the window codes starting at first_key_code must be consecutive for
// as long as the run lasts.
struct AgentKeyRun {
    std::uint32_t first;
    std::uint32_t last;
    int first_key_code;
};
constexpr std::array kAgentKeyRuns = {
    AgentKeyRun{20, 29, key::k0},          // digits
    AgentKeyRun{30, 55, key::kA},          // letters
    AgentKeyRun{80, 91, key::kF1},         // F1-F12
    AgentKeyRun{103, 103, key::kLeftSuper},
};

// A key within a run is found by its distance from the start: agent key 32 lies in 30-55, so it
// gives kA + 2, the letter C. Numbers in neither table give kInvalid.
int AgentKeyCode(std::uint32_t agent_key) {
    for (const auto& [code, key_code] : kAgentKeys) {
        if (code == agent_key) return key_code;
    }
    for (const AgentKeyRun& run : kAgentKeyRuns) {
        if (agent_key >= run.first && agent_key <= run.last) return run.first_key_code + static_cast<int>(agent_key - run.first);
    }
    return key::kInvalid;
}

InputKey InputKeyFor(int key_code) {
    for (const KeyRow& row : kKeyTable) {
        if (row.key_code == key_code) return row.input_key;
    }
    return InputKey::kNone;
}

// Losing focus and being suspended are reported as the same kind. Types with no case here yield
// nothing, which makes TranslateWindowEvent drop the event.
std::optional<InputEventKind> KindFor(window::EventType type) {
    using window::EventType;
    switch (type) {
        case EventType::KeyDown: return InputEventKind::kKeyDown;
        case EventType::KeyUp: return InputEventKind::kKeyUp;
        case EventType::Char: return InputEventKind::kText;
        case EventType::MouseDown: return InputEventKind::kButtonDown;
        case EventType::MouseUp: return InputEventKind::kButtonUp;
        case EventType::MouseScroll: return InputEventKind::kWheel;
        case EventType::MouseMove: return InputEventKind::kPointerMove;
        case EventType::MouseEnter: return InputEventKind::kPointerEnter;
        case EventType::MouseLeave: return InputEventKind::kPointerLeave;
        case EventType::Unfocused:
        case EventType::Suspended: return InputEventKind::kFocusLost;
        default: return std::nullopt;
    }
}

InputButton ButtonFor(window::MouseButton button) {
    switch (button) {
        case window::MouseButton::Left: return InputButton::kLeft;
        case window::MouseButton::Middle: return InputButton::kMiddle;
        case window::MouseButton::Right: return InputButton::kRight;
        default: return InputButton::kNone;
    }
}

}  // namespace

// Position, scroll, button and key are filled in for every kind, so a reader must check the kind
// before trusting a field. The character alone is zeroed unless the event is text.
std::optional<InputEvent> TranslateWindowEvent(const window::Event& event) {
    const auto kind = KindFor(event.type);
    if (!kind) return std::nullopt;
    InputEvent input;
    input.kind = *kind;
    input.position = {event.mouse_x, event.mouse_y};
    input.scroll = {event.scroll_x, event.scroll_y};
    input.button = ButtonFor(event.mouse_button);
    input.key = InputKeyFor(event.key_code);
    // Only the four lowest modifier bits pass; the held-button bits that AgentEventToWindowEvent
    // places at 8-10 are removed here.
    input.modifiers = event.modifiers & 0xFu;
    input.repeat = event.key_repeat;
    input.character = *kind == InputEventKind::kText ? event.char_code : 0;
    return input;
}

// The framebuffer size is used for the window size as well, so the agent's coordinates are taken
// as framebuffer pixels with no scaling between the two.
window::Event AgentEventToWindowEvent(const AgentInputEvent& event, std::uint64_t frame_count,
                                      cgmath::Size<int> framebuffer) {
    window::Event result;
    result.frame_count = frame_count;
    result.window_width = result.framebuffer_width = framebuffer.width;
    result.window_height = result.framebuffer_height = framebuffer.height;
    for (const auto& [index, type] : kAgentEventTypes) {
        if (index == event.type) result.type = type;
    }
    result.mouse_x = event.x;
    result.mouse_y = event.y;
    result.mouse_dx = event.dx;
    result.mouse_dy = event.dy;
    for (const auto& [index, button] : kAgentButtons) {
        if (index == event.button) result.mouse_button = button;
    }
    result.key_code = AgentKeyCode(event.key);
    result.char_code = event.character;
    // Held buttons move from bits 4-6 up to bits 8-10.
    result.modifiers = (event.modifiers & 0xFu) | ((event.modifiers & 0x70u) << 4);
    return result;
}

// Turns the character a key types under the current layout into the key code a US layout would
// have for it. On a French layout the key in the US Q position types 'a', so it is reported as A.
// A character of 0 means the layout gave no answer, and the code stays unchanged.
int NormalizeLayoutKey(int key_code, std::uint32_t character) {
    if (character == 0) return key_code;
    if (character >= 'A' && character <= 'Z') character += 'a' - 'A';
    if (character >= 'a' && character <= 'z') return static_cast<int>(character - 'a' + 'A');
    if (character < 128 && kSelfNamingPunctuation.find(static_cast<char>(character)) != std::string_view::npos) {
        return static_cast<int>(character);
    }
    // A key that types plus without Shift counts as the equal key, the same key that yields plus
    // on a US layout.
    if (character == '+' || character == '=') return key::kEqual;
    // Letter keys on a non-Latin layout keep their US position, so a Cyrillic layout still reaches
    // the letter shortcuts. A punctuation key that types such a character falls through to
    // kInvalid and cannot trigger the shortcut of its US position.
    if (character >= 128 && key_code >= key::kA && key_code <= key::kZ) return key_code;
    return key::kInvalid;
}

// Only key presses and releases of layout keys are changed; text events and keys such as arrows
// pass through as they are. An empty layout_character counts as character 0, which keeps the key
// code.
window::Event RemapKeyToLayout(const window::Event& event, const std::function<std::uint32_t(int)>& layout_character) {
    if ((event.type != window::EventType::KeyDown && event.type != window::EventType::KeyUp) || !IsLayoutKey(event.key_code)) {
        return event;
    }
    window::Event remapped = event;
    remapped.key_code = NormalizeLayoutKey(event.key_code, layout_character ? layout_character(event.key_code) : 0);
    return remapped;
}

// The newest move supplies the position and all other fields, while the deltas add up. Moves with
// dx 3 and then 4 leave one move with dx 7 at the second position, so no travel is lost.
void PendingPointerMove::Merge(const window::Event& move) {
    window::Event merged = move;
    if (pending_) {
        merged.mouse_dx += pending_->mouse_dx;
        merged.mouse_dy += pending_->mouse_dy;
    }
    pending_ = merged;
}

// The exchange leaves the optional empty. Merely moving from it would leave it engaged, and the
// next Merge would add the old deltas again.
std::optional<window::Event> PendingPointerMove::Take() { return std::exchange(pending_, std::nullopt); }

}  // namespace application
