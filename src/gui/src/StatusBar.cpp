// The status bar (filled in next).
#include "gui/StatusBar.h"

namespace gui {

void DrawStatusBar(const InterfaceState&) {}
float MeasureKeyHint(const tools::KeyHint&) { return 0; }
void DrawKeyHint(const tools::KeyHint&, ImVec2) {}

}  // namespace gui
