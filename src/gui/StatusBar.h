// The 34-unit strip at the bottom of the window: a chip with the active tool's name
// ("Ready" without one), the tool's hint with key caps, and at the right the tool's
// value or the model's unit. It shows; it never emits a command.
#pragma once

#include <imgui.h>

#include "gui/InterfaceState.h"
#include "tools/Tool.h"

namespace gui {

inline constexpr float kStatusBarStripHeight = 34.0f;

// The window "Status bar" along the bottom of the display.
void DrawStatusBar(const InterfaceState& state);

// Key caps joined by "+" and the action text after them, at `top_left` in the current
// window's draw list; the width DrawKeyHint advances (display units).
float MeasureKeyHint(const tools::KeyHint& hint);
void DrawKeyHint(const tools::KeyHint& hint, ImVec2 top_left);

}  // namespace gui
