// The 60-unit strip under the menu bar: one button per tool with its icon, separators
// between tool groups, "More" for the tools that do not fit, the active tool's name and
// shortcut, and the logo at the right end. A pressed button asks for its tool.
#pragma once

#include <vector>

#include "application/UiCommand.h"
#include "gui/InterfaceState.h"
#include "gui/ToolIcons.h"

namespace gui {

inline constexpr float kToolBarStripHeight = 60.0f;

// The window "Tool bar" at (0, `top`) across the display; appends ActivateToolCommand
// for a pressed button or a "More tools" entry.
void DrawToolBar(const InterfaceState& state, const ToolIcons& icons, float top, std::vector<UiCommand>& commands);

}  // namespace gui
