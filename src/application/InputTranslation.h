// From window and agent events to viewport input: the keyboard-layout remap of character
// keys, the key and button tables, the agent's numbering, and the merging of pointer
// moves so that at most one reaches the tools per frame.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "application/AgentServer.h"
#include "application/ViewportInputEvent.h"
#include "cgmath/Point.h"
#include "window/Event.h"

namespace application {

// The window event's kind, key, button, position, scroll, modifiers (low four bits) and
// repeat flag as an input event; nothing for events the viewport ignores (touch, resize,
// focus gained, quit requests, clipboard, dropped files). Unfocused and suspended become
// FocusLost.
std::optional<InputEvent> TranslateWindowEvent(const window::Event& event);

// An agent's synthetic event in the window's numbering, stamped with the frame count and
// the framebuffer size. Unknown types, buttons and keys become invalid ones.
window::Event AgentEventToWindowEvent(const AgentInputEvent& event, std::uint64_t frame_count,
                                      cgmath::Size<int> framebuffer);

// Which key a layout's character stands for: letters by their upper-case key, the ten
// punctuation keys by their own code, "+" and "=" the "=" key; a non-ASCII character on a
// letter key keeps that letter; any other character disables the key (0). Character 0
// keeps the key.
int NormalizeLayoutKey(int key_code, std::uint32_t character);

// Key presses and releases of the 37 letter and punctuation keys get the key code that
// the current layout's character for that physical key stands for; every other event is
// returned unchanged. `layout_character` gives the unshifted character of a physical key
// (named by its US-layout key code), 0 when none.
window::Event RemapKeyToLayout(const window::Event& event, const std::function<std::uint32_t(int)>& layout_character);

// The pointer move held back until the next other event or frame: a newer move replaces
// it and carries the summed movement.
class PendingPointerMove {
public:
    void Merge(const window::Event& move);
    std::optional<window::Event> Take();

private:
    std::optional<window::Event> pending_;
};

}  // namespace application
