// The tool bar (filled in next).
#include "gui/ToolBar.h"

namespace gui {

void DrawToolBar(const InterfaceState&, const ToolIcons&, float, std::vector<UiCommand>&) {}

}  // namespace gui
