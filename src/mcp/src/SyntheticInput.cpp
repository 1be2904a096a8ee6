// From a started tool call to synthetic events: the checks against the framebuffer, key
// names and UTF-8; the event sequences of clicks, drags, keys with modifiers and text; and
// the bookkeeping of held buttons and keys as events are handed out.
#include <array>
#include <cstdint>

#include "mcp/SyntheticInput.h"
#include "text/Utf8.h"

namespace mcp {
namespace {

constexpr const char* kOutsideFramebuffer = "coordinates are outside the framebuffer";
constexpr const char* kInvalidText = "text is not valid UTF-8";

// A drag moves in steps of one 16 ms frame, at most this many.
constexpr std::int32_t kDragStepMs = 16;
// 3750 steps of 16 ms make 60,000 ms, so drags longer than one minute are shortened to it.
constexpr std::int32_t kMostDragSteps = 3750;

ModifierBits ButtonBit(MouseButton button) {
    switch (button) {
        case MouseButton::kLeft: return modifier::kLeftButton;
        case MouseButton::kMiddle: return modifier::kMiddleButton;
        case MouseButton::kRight: return modifier::kRightButton;
    }
    return 0;
}

struct ModifierKey {
    const char* name;
    KeyCode key;
    ModifierBits bit;
};
// In release order after the buttons.
constexpr std::array kModifierKeys = {
    ModifierKey{"shift", KeyCode::kShift, modifier::kShift},
    ModifierKey{"control", KeyCode::kControl, modifier::kControl},
    ModifierKey{"alt", KeyCode::kAlt, modifier::kAlt},
    ModifierKey{"super", KeyCode::kSuper, modifier::kSuper},
};

// Zero for any key that is not a modifier. Such keys leave no trace in held, so QueueReleases does
// not lift them.
ModifierBits KeyBit(KeyCode key) {
    for (const ModifierKey& row : kModifierKeys) {
        if (row.key == key) return row.bit;
    }
    return 0;
}

// Returns null for an unknown name; Translate then skips that modifier.
const ModifierKey* FindModifier(const std::string& name) {
    for (const ModifierKey& row : kModifierKeys) {
        if (name == row.name) return &row;
    }
    return nullptr;
}

// The far edges are outside: at width 800, x = 799.5 passes and x = 800 does not. NaN fails every
// comparison and is refused as well.
bool Inside(float x, float y, std::int32_t width, std::int32_t height) {
    return x >= 0.0f && y >= 0.0f && x < static_cast<float>(width) && y < static_cast<float>(height);
}

// Rounds up to whole steps: 16 ms gives 1, 17 ms gives 2 and 100 ms gives 115 / 16 = 7. The upper
// limit is tested first, so the addition cannot overflow.
std::int32_t DragSteps(std::int32_t duration_ms) {
    if (duration_ms <= 0) return 1;
    if (duration_ms > kMostDragSteps * kDragStepMs) return kMostDragSteps;
    return (duration_ms + kDragStepMs - 1) / kDragStepMs;
}

void QueuePointerMove(std::deque<InputEvent>& queue, cgmath::Point2<float> position) {
    InputEvent event;
    event.type = InputEventType::kPointerMove;
    event.position = position;
    queue.push_back(event);
}

void QueueButton(std::deque<InputEvent>& queue, MouseButton button, bool down, cgmath::Point2<float> position) {
    InputEvent event;
    event.type = down ? InputEventType::kButtonDown : InputEventType::kButtonUp;
    event.position = position;
    event.button = button;
    queue.push_back(event);
}

void QueueKey(std::deque<InputEvent>& queue, bool down, KeyCode key, cgmath::Point2<float> position) {
    InputEvent event;
    event.type = down ? InputEventType::kKeyDown : InputEventType::kKeyUp;
    event.position = position;
    event.key = key;
    queue.push_back(event);
}

}  // namespace

// ---- releases ---------------------------------------------------------------------------

void SyntheticInput::QueueReleases() {
    // Only queues the events, at the current pointer position; the bits in held fall when HandOut
    // passes them on. Buttons go first so that a drag ends with its modifiers still down.
    for (const MouseButton button : {MouseButton::kLeft, MouseButton::kMiddle, MouseButton::kRight}) {
        if ((held & ButtonBit(button)) != 0) QueueButton(queue, button, false, pointer);
    }
    for (const ModifierKey& row : kModifierKeys) {
        if ((held & row.bit) != 0) QueueKey(queue, false, row.key, pointer);
    }
}

// ---- translating a call -------------------------------------------------------------------

std::optional<std::string> SyntheticInput::Translate(const ToolCall& call, std::int32_t width, std::int32_t height) {
    // Each case checks its input before queuing anything, so a returned error leaves the queue as
    // it was. An empty return means success, even if no event was queued.
    const cgmath::Point2<float> at{call.x, call.y};
    switch (call.kind) {
        case ToolKind::kScreenshot:
        case ToolKind::kQuit:
            return std::nullopt;
        case ToolKind::kMouseMove:
            if (!Inside(call.x, call.y, width, height)) return kOutsideFramebuffer;
            QueuePointerMove(queue, at);
            return std::nullopt;
        case ToolKind::kMouseClick:
            if (!Inside(call.x, call.y, width, height)) return kOutsideFramebuffer;
            // The move comes first so that the pointer is already there when the button goes down,
            // which gives the button events a delta of zero.
            QueuePointerMove(queue, at);
            QueueButton(queue, call.button, true, at);
            QueueButton(queue, call.button, false, at);
            return std::nullopt;
        case ToolKind::kMouseButton:
            if (!Inside(call.x, call.y, width, height)) return kOutsideFramebuffer;
            QueuePointerMove(queue, at);
            // A press without its release stays in held after the call has ended, until a later
            // release or QueueReleases.
            QueueButton(queue, call.button, call.button_state == ButtonState::kDown, at);
            return std::nullopt;
        case ToolKind::kMouseDrag: {
            // Both ends are checked before the first event; the points between them lie on a
            // straight line inside the same rectangle.
            if (!Inside(call.x, call.y, width, height) || !Inside(call.to_x, call.to_y, width, height)) {
                return kOutsideFramebuffer;
            }
            const cgmath::Point2<float> to{call.to_x, call.to_y};
            QueuePointerMove(queue, at);
            QueueButton(queue, call.button, true, at);
            const std::int32_t steps = DragSteps(call.duration_ms);
            // Queues the points between the ends. A 48 ms drag from x = 100 to x = 400 has 3
            // steps: this loop adds 200 and 300, and the move after it adds 400. With a single
            // step the loop is skipped.
            for (std::int32_t i = 1; i < steps; ++i) {
                const float t = static_cast<float>(i) / static_cast<float>(steps);
                QueuePointerMove(queue, {at.x + t * (to.x - at.x), at.y + t * (to.y - at.y)});
            }
            QueuePointerMove(queue, to);  // the last step lands on the end point exactly
            QueueButton(queue, call.button, false, to);
            return std::nullopt;
        }
        case ToolKind::kKey: {
            const KeyCode key = KeyCodeFromName(call.key);
            if (key == KeyCode::kNone) return "unsupported key: " + call.key;
            std::vector<KeyCode> pressed;
            for (const std::string& name : call.modifiers) {
                const ModifierKey* row = FindModifier(name);
                // A modifier that is already held is neither pressed again nor noted in pressed,
                // so this call does not release what an earlier one is holding.
                if (row == nullptr || (held & row->bit) != 0) continue;
                QueueKey(queue, true, row->key, pointer);
                pressed.push_back(row->key);
            }
            // kUp sends only the release, kDown only the press, and any other state sends both.
            // The modifiers are pressed and released around it in each case.
            if (call.key_state != KeyState::kUp) QueueKey(queue, true, key, pointer);
            if (call.key_state != KeyState::kDown) QueueKey(queue, false, key, pointer);
            // Released in reverse: shift then control down means control then shift up.
            for (auto it = pressed.rbegin(); it != pressed.rend(); ++it) QueueKey(queue, false, *it, pointer);
            return std::nullopt;
        }
        case ToolKind::kTypeText: {
            // The whole text is decoded before the first event is queued, so invalid UTF-8 types
            // nothing at all instead of a part.
            const auto code_points = text::DecodeUtf8(call.text);
            if (!code_points) return kInvalidText;
            // One event per code point, not per byte: a two-byte letter such as é gives one event.
            for (const std::uint32_t code_point : *code_points) {
                InputEvent event;
                event.type = InputEventType::kCharacter;
                event.position = pointer;
                event.character = code_point;
                queue.push_back(event);
            }
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// ---- handing out --------------------------------------------------------------------------

InputEvent SyntheticInput::HandOut() {
    // Copied before pop_front destroys the queued one.
    InputEvent event = queue.front();
    queue.pop_front();
    // held changes here and not when events are queued, so it reflects only what was really handed
    // out. Events cleared from the queue need no correction.
    switch (event.type) {
        case InputEventType::kButtonDown: held |= ButtonBit(event.button); break;
        case InputEventType::kButtonUp: held &= ~ButtonBit(event.button); break;
        case InputEventType::kKeyDown: held |= KeyBit(event.key); break;
        case InputEventType::kKeyUp: held &= ~KeyBit(event.key); break;
        case InputEventType::kPointerMove:
        case InputEventType::kCharacter: break;
    }
    // The delta needs the old pointer, so it is taken before the update: from (10, 10) to (15, 12)
    // it is (5, 2). In the other order it would be zero each time.
    event.delta = event.position - pointer;
    pointer = event.position;
    // Other events carry a position too, but it may be just the stored pointer, so they do not
    // make it known.
    if (event.type == InputEventType::kPointerMove) pointer_known = true;
    // Set after the switch, so a shift press already carries the shift bit and its release no
    // longer does.
    event.modifiers = held;
    return event;
}

}  // namespace mcp
