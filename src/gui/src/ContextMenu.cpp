// The viewport context menu (filled in next).
#include "gui/ContextMenu.h"

#include <utility>

namespace gui {

void ContextMenu::Draw(const InterfaceState&, bool&, std::vector<UiCommand>&) {}

bool ContextMenu::TakePropertiesRequest() { return std::exchange(properties_requested_, false); }

}  // namespace gui
