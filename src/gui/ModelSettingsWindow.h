// The Model Settings window: the model's length unit, display precision and unit
// suffix. It keeps no copy of the settings; every frame starts from the frame
// state, and a change becomes one ChangeModelUnitsCommand.
#pragma once

#include <vector>

#include "application/UiCommand.h"
#include "gui/InterfaceState.h"

namespace gui {

// Draws the window while `open` (its close button clears it). The controls are
// disabled unless the document is ready; any change in a frame appends one command
// with all three values as they now stand.
void DrawModelSettings(const InterfaceState& state, bool& open, std::vector<UiCommand>& commands);

// The window label: the Model Settings glyph, "  Model Settings", identity "Model Settings".
const char* ModelSettingsWindowLabel();

}  // namespace gui
