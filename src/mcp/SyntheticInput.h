// The agent's side of the input devices: the queue of synthetic events not yet handed out,
// the pointer position and the buttons and keys that handed-out events hold. Turns a
// started tool call into its events (after the framebuffer, key-name and UTF-8 checks)
// and applies each event to the held state as it leaves the queue.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "cgmath/Point.h"
#include "mcp/InputEvent.h"
#include "mcp/ToolCall.h"

namespace mcp {

struct SyntheticInput {
    std::deque<InputEvent> queue;  // not yet handed out, first in first out
    cgmath::Point2<float> pointer;  // of the last event handed out
    ModifierBits held = 0;
    bool pointer_known = false;  // a pointer move has been handed out

    // Appends the call's events, or gives the reason it cannot run and appends nothing:
    // "coordinates are outside the framebuffer" (a point outside [0, width) x [0, height)),
    // "unsupported key: <name as sent>", "text is not valid UTF-8". Screenshot and quit
    // make no events.
    std::optional<std::string> Translate(const ToolCall& call, std::int32_t width, std::int32_t height);
    // Appends the releases of everything held: left, middle, right button, then shift,
    // control, alt, super, at the pointer. The bits clear as the releases are handed out.
    void QueueReleases();
    // Takes the first event out (the queue must not be empty), applies it to the held
    // bits and the pointer, and fills its delta and modifiers.
    InputEvent HandOut();
};

}  // namespace mcp
