// The Diagnostics window: the open document's name (or the file being loaded), the
// rendered scene's counts, the notes an import left, and the frame rate. It only
// shows; it appends no commands.
#pragma once

#include "gui/InterfaceState.h"

namespace gui {

// Draws the window while `open` (its close button clears it).
void DrawDiagnostics(const InterfaceState& state, bool& open);
// Everything inside the window (for a host that draws the window itself).
void DrawDiagnosticsContents(const InterfaceState& state);

// The window label: the Diagnostics glyph, "  Diagnostics", identity "Model viewer".
const char* DiagnosticsWindowLabel();

}  // namespace gui
