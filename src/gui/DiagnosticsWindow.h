// The Diagnostics window: the open document's name (or the file being loaded), the
// rendered scene's counts, the notes an import left, and the frame rate. It only
// shows; it appends no commands.
#pragma once

#include "gui/InterfaceState.h"

namespace gui {

// Everything inside the window, which the panel layout hosts.
void DrawDiagnosticsContents(const InterfaceState& state);

// The window label: the Diagnostics glyph, "  Diagnostics", identity "Model viewer".
const char* DiagnosticsWindowLabel();

}  // namespace gui
